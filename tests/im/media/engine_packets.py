#!/usr/bin/env python3
"""Rebuilds the multi-file engine's packets from their fields, independently
of the client, and compares them with the bytes the client wrote.

Each input line: kind (FS or FR), then the fields as the client was given
them, then the packet in hex, separated by "|". The CRC comes from crcmod's
"crc-16-buypass" (CRC-16/UMTS under another name). Prints "<n> packets OK".
"""
import struct
import sys
import uuid

import crcmod.predefined

crc16 = crcmod.predefined.mkCrcFun("crc-16-buypass")


def command(name):
    return name.encode("ascii") + b"\0"


def fs_packet(name, index, guid, length, offset, flag, block, data):
    packet = bytearray(command(name) + b"\0\0" + struct.pack("<H16siiBi", index, uuid.UUID(guid).bytes_le, length, offset,
                                                             flag, block))
    packet += data + b"\0" * (4096 - len(data))
    assert len(packet) == 4136, len(packet)
    struct.pack_into("<H", packet, 7, crc16(bytes(packet)))
    return bytes(packet)


def fr_packet(name, index, guid, partial, written, mask, flag):
    packet = bytearray(command(name) + b"\0\0" + struct.pack("<H16siiHHB", index, uuid.UUID(guid).bytes_le, 4096, partial,
                                                           written, mask, flag))
    assert len(packet) == 40, len(packet)
    struct.pack_into("<H", packet, 7, crc16(bytes(packet)))
    return bytes(packet)


def main():
    assert crc16(b"123456789") == 0xFEE8
    golden = fr_packet("FRFile", 0, "00112233-4455-6677-8899-aabbccddeeff", 40960, 10, 0, 0)
    assert struct.unpack_from("<H", golden, 7)[0] == 0x757F, hex(struct.unpack_from("<H", golden, 7)[0])
    count = 0
    for line in open(sys.argv[1], encoding="ascii"):
        fields = line.strip().split("|")
        if not fields[0]:
            continue
        kind, got = fields[0], bytes.fromhex(fields[-1])
        if kind == "FS":
            name, index, guid, length, offset, flag, block, data = fields[1:9]
            want = fs_packet(name, int(index), guid, int(length), int(offset), int(flag), int(block), bytes.fromhex(data))
        else:
            name, index, guid, partial, written, mask, flag = fields[1:8]
            want = fr_packet(name, int(index), guid, int(partial), int(written), int(mask), int(flag))
        if got != want:
            print("MISMATCH %s\n got  %s\n want %s" % (line.strip()[:80], got.hex(), want.hex()))
            return 1
        count += 1
    print("%d packets OK" % count)
    return 0


if __name__ == "__main__":
    sys.exit(main())
