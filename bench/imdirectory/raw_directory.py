#!/usr/bin/env python3
"""The anchor of bench/imdirectory: the user search's exchange over plain
sockets without XML parsing.

  raw_directory.py HOST PORT DOMAIN USER PASSWORD ROWS COUNT
      Logs in once, then COUNT times sends the user search's data form for
      "many:ROWS" to user.DOMAIN and reads the reply to its end. Prints the
      seconds the searches took."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from raw_xmpp import login, read_until  # noqa: E402

host, port, domain, user, password, rows, count = (sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5],
                                                    int(sys.argv[6]), int(sys.argv[7]))
s, rest = login(host, port, domain, user, password, True, 0)
start = time.perf_counter()
for i in range(count):
    s.sendall(('<iq id="s%d" to="user.%s" type="set"><query xmlns="jabber:iq:search"><x type="submit" xmlns="jabber:x:data">'
               '<field var="Email"><value>1</value></field><field var="Name"><value>1</value></field>'
               '<field var="Username"><value>1</value></field><field var="search"><value>many:%d</value></field>'
               '<field var="FORM_TYPE"><value>jabber:iq:search</value></field></x></query></iq>' % (i, domain, rows)).encode())
    rest = read_until(s, b"</query></iq>", rest)
elapsed = time.perf_counter() - start
s.sendall(b'</stream:stream>')
s.close()
print("%.6f" % elapsed)
