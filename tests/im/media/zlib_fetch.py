#!/usr/bin/env python3
"""Fetches one document from the file server the way a contact does: the
request and the answer each travel in one zlib stream. Prints the status
line and writes the body to the output file.

usage: zlib_fetch.py PORT DOCUMENT OUTPUT [--raw BYTES_HEX]
"""
import socket
import sys
import zlib


def main():
    port, document, output = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    sock = socket.create_connection(("127.0.0.1", port), timeout=20)
    packer = zlib.compressobj(9)
    request = ("GET /%s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n" % document).encode("utf-8")
    sock.sendall(packer.compress(request) + packer.flush(zlib.Z_SYNC_FLUSH))
    unpacker = zlib.decompressobj()
    plain = b""
    while True:
        data = sock.recv(65536)
        if not data:
            break
        plain += unpacker.decompress(data)
    plain += unpacker.flush()
    head, _, body = plain.partition(b"\r\n\r\n")
    status = head.split(b"\r\n")[0].decode("ascii", "replace")
    with open(output, "wb") as out:
        out.write(body)
    print(status, flush=True)


if __name__ == "__main__":
    main()
