#!/usr/bin/env python3
"""The outside anchor of the UDP benchmark: a sender and a receiver on
127.0.0.1 doing the transport's exchange with bare sockets and nothing
else: 1,440-byte datagrams (27-byte header and payload), a 27-byte
acknowledgement for each, one datagram in flight. Prints the seconds.

usage: raw_udp.py TOTAL_BYTES MESSAGE_BYTES
"""
import socket
import struct
import sys
import time

HEADER = 27
PAYLOAD = 1413


def main():
    total, message = int(sys.argv[1]), int(sys.argv[2])
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sender.bind(("127.0.0.1", 0))
    receiver.bind(("127.0.0.1", 0))
    sender.settimeout(5)
    receiver.settimeout(5)
    target = receiver.getsockname()
    back = sender.getsockname()
    guid = bytes(range(16))
    data = bytes(message)
    received = 0
    sequence = 0
    started = time.perf_counter()
    for _ in range(total // message):
        position = 0
        parts = []
        while position < message:
            chunk = data[position:position + PAYLOAD]
            sequence += 1
            sender.sendto(guid + struct.pack("<IIHB", sequence, message, len(chunk), 0) + chunk, target)
            datagram, _ = receiver.recvfrom(2048)
            receiver.sendto(datagram[:16] + struct.pack("<IIHB", sequence, 0, 0, 1), back)
            parts.append(datagram[HEADER:])
            ack, _ = sender.recvfrom(64)
            position += len(chunk)
        received += len(b"".join(parts))
    elapsed = time.perf_counter() - started
    if received != total:
        sys.exit("received %d of %d bytes" % (received, total))
    print("%.6f" % elapsed)


if __name__ == "__main__":
    main()
