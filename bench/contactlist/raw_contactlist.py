#!/usr/bin/env python3
"""The anchor of bench/contactlist: the contact list's exchange over plain
sockets without XML parsing.

  raw_contactlist.py HOST PORT DOMAIN USER PASSWORD CONTACTS COUNT
      COUNT times: stream header, jabber:iq:auth query and plain login; the
      roster, room-list and recent-contacts requests and the first presence,
      as the client sends them after login; the roster read to its end and
      the presences of all CONTACTS contacts received; then unavailable
      presence and the stream's end, and the server's end awaited. Prints
      the seconds taken."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from raw_xmpp import login, read_until  # noqa: E402


def settle(s, buf, contacts):
    """Reads until the roster has ended and every contact's presence came,
    counting markers in each new piece together with the tail of the last
    one, so that a marker split between reads counts once."""
    marker = b"/here'"
    presences = buf.count(marker)
    roster_done = b"</query></iq>" in buf
    tail = buf[-16:]
    while not (roster_done and presences >= contacts):
        data = s.recv(1 << 20)
        if not data:
            raise SystemExit("connection closed after %d presences" % presences)
        window = tail + data
        presences += window.count(marker) - tail.count(marker)
        roster_done = roster_done or b"</query></iq>" in window
        tail = window[-16:]


host, port, domain, user, password, contacts, count = (sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5],
                                                        int(sys.argv[6]), int(sys.argv[7]))
start = time.perf_counter()
for i in range(count):
    s, rest = login(host, port, domain, user, password, True, i)
    s.sendall(('<iq id="r%d" type="get"><query xmlns="jabber:iq:roster"/></iq>'
               '<iq id="m%d" type="get"><query xmlns="zarn:iq:room"/></iq>'
               '<iq id="t%d" type="get"><query xmlns="zarn:iq:recentroster"/></iq>'
               '<presence><priority>1</priority></presence>' % (i, i, i)).encode())
    settle(s, rest, contacts)
    s.sendall(b'<presence type="unavailable"/></stream:stream>')
    read_until(s, b"</stream:stream>")
    s.close()
print("%.6f" % (time.perf_counter() - start))
