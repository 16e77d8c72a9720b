"""What the raw-socket anchors of the messaging benchmarks share: reading a
stream up to a marker, and the client's non-SASL plain login, both without
XML parsing."""

import socket


def read_until(sock, marker, buf=b""):
    """Reads until the marker has come; returns what follows it."""
    while marker not in buf:
        data = sock.recv(1 << 20)
        if not data:
            raise SystemExit("connection closed while waiting for %r" % marker)
        buf += data
    return buf[buf.index(marker) + len(marker):]


def login(host, port, domain, user, password, features=True, i=0, timeout=30):
    """Opens the stream, asks for the jabber:iq:auth fields and logs in with
    the plain password and resource "Zarn", as the client does. `features`:
    the server sends stream features (Prosody), else only its header.
    Returns the socket and what was read past the login's result."""
    s = socket.create_connection((host, port))
    s.settimeout(timeout)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    s.sendall(('<stream:stream to="%s" xmlns="jabber:client" xmlns:stream="http://etherx.jabber.org/streams" version="1.0" >'
               % domain).encode())
    rest = read_until(s, b"</stream:features>" if features else b"<stream:stream")
    rest = read_until(s, b">", rest) if not features else rest
    s.sendall(('<iq id="q%d" type="get"><query xmlns="jabber:iq:auth"><username>%s</username></query></iq>' % (i, user)).encode())
    rest = read_until(s, b"</iq>", rest)
    s.sendall(('<iq id="l%d" type="set"><query xmlns="jabber:iq:auth"><username>%s</username><resource>Zarn</resource>'
               '<password>%s</password></query></iq>' % (i, user, password)).encode())
    rest = read_until(s, b"type='result'", rest)
    return s, rest
