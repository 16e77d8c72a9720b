#!/usr/bin/env python3
"""The anchor of bench/imlogin: the same exchange as the client's login, over
plain sockets with no XML parsing: stream header, the jabber:iq:auth query,
the plain-password login, unavailable presence, close. Repeats it COUNT
times and prints the seconds taken."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from raw_xmpp import login  # noqa: E402

host, port, domain, user, password, count = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5], int(sys.argv[6])

start = time.perf_counter()
for i in range(count):
    s, rest = login(host, port, domain, user, password, True, i, timeout=10)
    s.sendall(b'<presence type="unavailable"/></stream:stream>')
    s.close()
print("%.6f" % (time.perf_counter() - start))
