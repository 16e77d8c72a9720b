#!/usr/bin/env python3
"""The anchor of bench/imroster: the client's exchanges over plain sockets
without XML parsing.

  raw_roster.py roster HOST PORT DOMAIN USER PASSWORD COUNT
      COUNT times: stream header, jabber:iq:auth query and plain login, the
      roster and room-list requests with the roster read to its end,
      unavailable presence and the stream's end, as the client sends them,
      and the server's end of the stream awaited. Prints the seconds taken.
  raw_roster.py flood HOST PORT DOMAIN USER
      One login to the scripted server, then the first presence and every
      byte the server floods back up to its closing message. Prints the
      seconds from the presence to that message."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from raw_xmpp import login, read_until  # noqa: E402


mode = sys.argv[1]
if mode == "roster":
    host, port, domain, user, password, count = sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5], sys.argv[6], int(sys.argv[7])
    start = time.perf_counter()
    for i in range(count):
        s, rest = login(host, port, domain, user, password, True, i)
        # As the client: the roster and the server's room list asked together,
        # the roster read to its end, then the stream closed and its end awaited.
        s.sendall(('<iq id="r%d" type="get"><query xmlns="jabber:iq:roster"/></iq>'
                   '<iq id="m%d" type="get"><query xmlns="zarn:iq:room"/></iq>' % (i, i)).encode())
        rest = read_until(s, b"</query></iq>", rest)
        s.sendall(b'<presence type="unavailable"/></stream:stream>')
        read_until(s, b"</stream:stream>", rest)
        s.close()
    print("%.6f" % (time.perf_counter() - start))
else:
    host, port, domain, user = sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
    s, rest = login(host, port, domain, user, "secret", False)
    start = time.perf_counter()
    s.sendall(b"<presence><priority>1</priority></presence>")
    read_until(s, b"done</body>", rest)
    print("%.6f" % (time.perf_counter() - start))
    s.close()
