#!/usr/bin/env python3
"""The anchor of bench/contactexport: packs COUNT roster records of the
client's layout (FF FF, length + 1, status, GBK text) into a shared-memory
mmap of 65,536 bytes grown as the client grows it, REPEAT times.

  raw_export.py COUNT REPEAT
      Prints the seconds of the fastest packing."""

import mmap
import os
import struct
import sys
import time


def main():
    count, repeat = int(sys.argv[1]), int(sys.argv[2])
    texts = [("user%05d@example.org\r\n联系人 %d" % (i, i)).encode("gbk") for i in range(count)]
    statuses = [i % 5 for i in range(count)]
    name = "/dev/shm/bench_raw_export_%d" % os.getpid()
    size = 65536
    fd = os.open(name, os.O_RDWR | os.O_CREAT, 0o600)
    try:
        os.ftruncate(fd, size)
        view = mmap.mmap(fd, size)
        best = None
        for _ in range(repeat):
            start = time.perf_counter()
            buf = bytearray(size)
            pos = 4
            for text, status in zip(texts, statuses):
                need = pos + 5 + len(text)
                while need > len(buf):
                    buf.extend(bytes(32768))
                struct.pack_into("<HHB", buf, pos, 0xFFFF, len(text) + 1, status)
                buf[pos + 5:need] = text
                pos = need
            struct.pack_into("<i", buf, 0, count)
            if len(buf) > size:
                size = len(buf) + size
                os.ftruncate(fd, size)
                view.close()
                view = mmap.mmap(fd, size)
            view[0:pos] = buf[0:pos]
            took = time.perf_counter() - start
            best = took if best is None else min(best, took)
        elapsed = best
        view.close()
    finally:
        os.close(fd)
        os.unlink(name)
    print("%.9f" % elapsed)


if __name__ == "__main__":
    main()
