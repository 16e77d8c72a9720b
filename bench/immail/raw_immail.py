#!/usr/bin/env python3
"""The anchor of bench/immail: the same in-band exchange between two raw
sockets through Prosody, without XML parsing.

  raw_immail.py HOST PORT DOMAIN SENDER RECEIVER PASSWORD MAILFILE OUTFILE
      Both users log in; the sender offers the mail, the receiver accepts,
      the sender sends ceil(size / 3072) pieces, each the deflated next 4,096
      bytes (one zlib stream, sync flushes, finished in the last piece) in
      Base64, the last with <close/>; the receiver inflates every piece and
      writes the file. Prints the seconds from the offer to the written file."""

import base64
import os
import re
import sys
import threading
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from raw_xmpp import login, read_until  # noqa: E402

host, port, domain, sender, receiver, password, mailfile, outfile = sys.argv[1:9]
port = int(port)
NS = "http://jabber.org/protocol/ibb"
SID = "{BENCH-SID}"

sa, rest_a = login(host, port, domain, sender, password, True, 0)
sb, rest_b = login(host, port, domain, receiver, password, True, 1)
sa.sendall(b"<presence/>")
sb.sendall(b"<presence/>")
to_b = "%s@%s/Zarn" % (receiver, domain)
to_a = "%s@%s/Zarn" % (sender, domain)


def receive(rest):
    rest = read_until(sb, b"sendinstantmail", rest)
    sb.sendall(("<iq type='result' id='offer' to='%s'><query xmlns='%s' sid='%s'/></iq>" % (to_a, NS, SID)).encode())
    inflater = zlib.decompressobj()
    piece = re.compile(rb"<data>([^<]*)</data>(<close/>)?")
    with open(outfile, "wb") as out:
        buf = rest
        done = False
        while not done:
            end = buf.rfind(b"</iq>")
            if end < 0:
                buf += sb.recv(1 << 20)
                continue
            ready, buf = buf[: end + 5], buf[end + 5:]
            for m in piece.finditer(ready):
                out.write(inflater.decompress(base64.b64decode(m.group(1))))
                done |= m.group(2) is not None


start = time.perf_counter()
worker = threading.Thread(target=receive, args=(rest_b,))
worker.start()
sa.sendall(("<iq type='set' id='offer' to='%s'><query xmlns='%s' sid='%s'><taskinfo tasktype='sendinstantmail'>"
            "<filename>bench.inm</filename></taskinfo></query></iq>" % (to_b, NS, SID)).encode())
read_until(sa, b"result", rest_a)
size = os.path.getsize(mailfile)
total = (size + 3071) // 3072
deflater = zlib.compressobj()
with open(mailfile, "rb") as f:
    for seq in range(total):
        data = deflater.compress(f.read(4096)) + deflater.flush(zlib.Z_SYNC_FLUSH)
        last = seq + 1 == total
        if last:
            data += deflater.flush(zlib.Z_FINISH)
        sa.sendall(("<iq type='set' id='p%d' to='%s'><query xmlns='%s' sid='%s' seq='%d' totalseq='%d'><data>%s</data>%s</query></iq>"
                    % (seq, to_b, NS, SID, seq, total, base64.b64encode(data).decode(), "<close/>" if last else "")).encode())
worker.join()
print("%.6f" % (time.perf_counter() - start))
sa.close()
sb.close()
