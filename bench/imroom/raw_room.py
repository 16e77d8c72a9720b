#!/usr/bin/env python3
"""The anchor of bench/imroom: room occupants over plain sockets without XML
parsing.

  raw_room.py occupant HOST PORT DOMAIN USER PASSWORD ROOM COUNT
      Logs in, joins ROOM as USER and prints "ready"; after a line on its
      standard input sends COUNT group-chat messages and a last "done", and
      waits for the room's echo of it. The sender of the client's run.
  raw_room.py pair HOST PORT DOMAIN SENDER RECEIVER PASSWORD ROOM COUNT
      The receiver joins (making and unlocking the room), then the sender;
      the sender sends COUNT messages and "done" while the receiver reads
      the room's stream up to "done". Prints the seconds from the first
      message sent to "done" read."""

import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from raw_xmpp import login, read_until  # noqa: E402


def join(host, port, domain, user, password, room):
    s, rest = login(host, port, domain, user, password, True)
    s.sendall(('<presence to="%s/%s"><x xmlns="http://jabber.org/protocol/muc"/></presence>' % (room, user)).encode())
    # The room ends a join with its subject.
    rest = read_until(s, b"<subject", rest)
    return s, rest


def messages(room, count):
    out = []
    for i in range(count):
        out.append('<message to="%s" type="groupchat" id="m%d"><body>第 %d 条: the quick brown fox jumps over the lazy dog</body></message>'
                   % (room, i, i))
    out.append('<message to="%s" type="groupchat" id="done"><body>done</body></message>' % room)
    return "".join(out).encode()


mode = sys.argv[1]
if mode == "occupant":
    host, port, domain, user, password, room, count = sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5], sys.argv[6], sys.argv[7], int(sys.argv[8])
    s, rest = join(host, port, domain, user, password, room)
    data = messages(room, count)
    print("ready", flush=True)
    sys.stdin.readline()
    s.sendall(data)
    read_until(s, b">done</body>", rest)
    s.close()
else:
    host, port, domain, sender, receiver, password, room, count = (sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5], sys.argv[6],
                                                                   sys.argv[7], sys.argv[8], int(sys.argv[9]))
    r, rrest = login(host, port, domain, receiver, password, True)
    r.sendall(('<presence to="%s/%s"><x xmlns="http://jabber.org/protocol/muc"/></presence>' % (room, receiver)).encode())
    rrest = read_until(r, b"status code='201'", rrest)
    # A room made by the join stays locked until it is configured.
    r.sendall(('<iq type="set" id="cfg" to="%s"><query xmlns="http://jabber.org/protocol/muc#owner">'
               '<x xmlns="jabber:x:data" type="submit"><field var="FORM_TYPE"><value>http://jabber.org/protocol/muc#roomconfig</value>'
               '</field></x></query></iq>' % room).encode())
    rrest = read_until(r, b"id='cfg'", rrest)
    s, srest = join(host, port, domain, sender, password, room)
    rrest = read_until(r, ("/%s'" % sender).encode(), rrest)
    data = messages(room, count)
    done = {}

    def receive():
        read_until(r, b">done</body>", rrest)
        done["at"] = time.perf_counter()

    reader = threading.Thread(target=receive)
    reader.start()
    start = time.perf_counter()
    s.sendall(data)
    reader.join()
    print("%.6f" % (done["at"] - start))
    s.close()
    r.close()
