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

import socket
import sys
import time


def read_until(sock, marker, buf=b""):
    while marker not in buf:
        data = sock.recv(1 << 20)
        if not data:
            raise SystemExit("connection closed while waiting for %r" % marker)
        buf += data
    return buf[buf.index(marker) + len(marker):]


def login(host, port, domain, user, password, i):
    s = socket.create_connection((host, port))
    s.settimeout(30)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    s.sendall(('<stream:stream to="%s" xmlns="jabber:client" xmlns:stream="http://etherx.jabber.org/streams" version="1.0" >'
               % domain).encode())
    rest = read_until(s, b"</stream:features>")
    s.sendall(('<iq id="q%d" type="get"><query xmlns="jabber:iq:auth"><username>%s</username></query></iq>' % (i, user)).encode())
    rest = read_until(s, b"</iq>", rest)
    s.sendall(('<iq id="l%d" type="set"><query xmlns="jabber:iq:auth"><username>%s</username><resource>Zarn</resource>'
               '<password>%s</password></query></iq>' % (i, user, password)).encode())
    rest = read_until(s, b"type='result'", rest)
    return s, rest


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
    s, rest = login(host, port, domain, user, password, i)
    s.sendall(('<iq id="r%d" type="get"><query xmlns="jabber:iq:roster"/></iq>'
               '<iq id="m%d" type="get"><query xmlns="zarn:iq:room"/></iq>'
               '<iq id="t%d" type="get"><query xmlns="zarn:iq:recentroster"/></iq>'
               '<presence><priority>1</priority></presence>' % (i, i, i)).encode())
    settle(s, rest, contacts)
    s.sendall(b'<presence type="unavailable"/></stream:stream>')
    read_until(s, b"</stream:stream>")
    s.close()
print("%.6f" % (time.perf_counter() - start))
