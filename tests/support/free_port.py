#!/usr/bin/env python3
"""Prints a loopback port that was free a moment ago, for a server that
takes its port from its settings. It lies below the system's range of
ephemeral ports, so no client connection or port-0 server of a test running
beside this one can take it before the server binds it; the port is drawn
at random so that two scripts calling this rarely pick the same one, and
ports given in the arguments (already handed out) are skipped."""
import random
import socket
import sys

FIRST = 10000
try:
    with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
        ephemeral = int(f.read().split()[0])
except (OSError, ValueError, IndexError):
    ephemeral = 32768
taken = {int(a) for a in sys.argv[1:]}
for _ in range(200):
    port = random.randrange(FIRST, max(FIRST + 1, ephemeral))
    if port in taken:
        continue
    with socket.socket() as s:
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            continue
    print(port)
    sys.exit(0)
sys.exit("no free port below the ephemeral range")
