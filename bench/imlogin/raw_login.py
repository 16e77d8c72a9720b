#!/usr/bin/env python3
"""The anchor of bench/imlogin: the same exchange as the client's login, over
plain sockets with no XML parsing: stream header, the jabber:iq:auth query,
the plain-password login, unavailable presence, close. Repeats it COUNT
times and prints the seconds taken."""

import socket
import sys
import time

host, port, domain, user, password, count = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5], int(sys.argv[6])


def read_until(sock, marker, buf=b""):
    while marker not in buf:
        data = sock.recv(65536)
        if not data:
            raise SystemExit("connection closed while waiting for %r" % marker)
        buf += data
    return buf[buf.index(marker) + len(marker):]


start = time.perf_counter()
for i in range(count):
    s = socket.create_connection((host, port))
    s.settimeout(10)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    s.sendall(('<stream:stream to="%s" xmlns="jabber:client" xmlns:stream="http://etherx.jabber.org/streams" version="1.0" >'
               % domain).encode())
    rest = read_until(s, b"</stream:features>")
    s.sendall(('<iq id="q%d" type="get"><query xmlns="jabber:iq:auth"><username>%s</username></query></iq>' % (i, user)).encode())
    rest = read_until(s, b"</iq>", rest)
    s.sendall(('<iq id="l%d" type="set"><query xmlns="jabber:iq:auth"><username>%s</username><resource>Zarn</resource>'
               '<password>%s</password></query></iq>' % (i, user, password)).encode())
    rest = read_until(s, b"type='result'", rest)
    s.sendall(b'<presence type="unavailable"/></stream:stream>')
    s.close()
print("%.6f" % (time.perf_counter() - start))
