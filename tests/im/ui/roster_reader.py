#!/usr/bin/env python3
"""Reads the messaging client's roster section the way another program
would: maps the user's object of the section, /dev/shm/<name>.<uid>, unpacks
the count and the records with struct, prints "jid|name|status" per record."""
import mmap
import os
import struct
import sys


def main():
    name = sys.argv[1] if len(sys.argv) > 1 else "Mivo_ROSTER"
    with open("/dev/shm/%s.%d" % (name, os.geteuid()), "rb") as f:
        view = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
        (count,) = struct.unpack_from("<i", view, 0)
        pos = 4
        out = []
        for _ in range(count):
            marker, length, status = struct.unpack_from("<HHB", view, pos)
            if marker != 0xFFFF:
                sys.exit("bad marker at %d" % pos)
            text = bytes(view[pos + 5 : pos + 4 + length]).decode("gbk")
            jid, nick = text.split("\r\n", 1)
            out.append("%s|%s|%d\n" % (jid, nick, status))
            pos += 4 + length
        sys.stdout.write("".join(out))


if __name__ == "__main__":
    main()
