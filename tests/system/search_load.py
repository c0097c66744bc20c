#!/usr/bin/env python3
"""A bounded load of catalogue searches through nginx, with one instance
stopped part-way, for nginx_recipe_test.sh.

search_load.py URL SECONDS THREADS STOP_AT PID ACCESS_LOG PORT_A PORT_B

THREADS clients send searches to URL (nginx) for SECONDS; at STOP_AT
seconds the instance PID (listening on PORT_A) gets SIGTERM. nginx's access
log (format: msec request_time status upstream_addr) tells which instance
answered each search. Prints the figures; exits 1 when any search failed
(a stopping instance finishes what it accepted and takes no new connection,
so a rolling restart loses nothing), or when nginx still used the stopped
instance for a search begun after it had ended.
"""
import http.client
import os
import signal
import sys
import threading
import time
import urllib.parse


def ended(pid):
    """The process has exited (gone, or a zombie its parent has not reaped)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except (FileNotFoundError, ProcessLookupError):
        # Gone before the open, or reaped between the open and the read.
        return True


def main():
    url, seconds, threads, stop_at, pid, access_log, port_a, port_b = sys.argv[1:9]
    seconds, threads, stop_at, pid = float(seconds), int(threads), float(stop_at), int(pid)
    target = urllib.parse.urlsplit(url)
    path = target.path + ("?" + target.query if target.query else "")
    start = time.time()
    deadline = start + seconds
    results = []  # (began, finished, status or None, error text)
    lock = threading.Lock()

    def client():
        while time.time() < deadline:
            began = time.time()
            status, error = None, ""
            try:
                conn = http.client.HTTPConnection(target.hostname, target.port, timeout=30)
                conn.request("GET", path)
                reply = conn.getresponse()
                reply.read()
                status = reply.status
                conn.close()
            except OSError as e:
                error = repr(e)
            with lock:
                results.append((began, time.time(), status, error))

    workers = [threading.Thread(target=client) for _ in range(threads)]
    for w in workers:
        w.start()
    time.sleep(max(0.0, start + stop_at - time.time()))
    stop_sent = time.time()
    os.kill(pid, signal.SIGTERM)
    while not ended(pid) and time.time() < stop_sent + 30:
        time.sleep(0.01)
    stop_done = time.time()
    for w in workers:
        w.join()

    failed = [r for r in results if r[2] != 200]
    # In flight at some moment between the stop signal and the end.
    in_flight = [r for r in results if r[0] < stop_done and r[1] > stop_sent]
    late_failures = [r for r in failed if r[0] >= stop_done]
    print(f"searches sent: {len(results)} in {seconds:.0f} s by {threads} clients;"
          f" answered (200): {len(results) - len(failed)}; failed: {len(failed)}")
    print(f"instance on port {port_a} stopped {stop_sent - start:.1f} s in;"
          f" it took {stop_done - stop_sent:.2f} s to end;"
          f" searches in flight meanwhile: {len(in_flight)}")
    for r in failed[:5]:
        print(f"  failed search: began {r[0] - start:.2f} s, ended {r[1] - start:.2f} s:"
              f" {r[2] if r[2] else r[3]}")

    # nginx's view: who answered, and what it did after the stop.
    by = {port_a: [0, 0], port_b: [0, 0]}  # answered before / after the stop ended
    retried_after, late_on_a = 0, 0
    with open(access_log) as log:
        for line in log:
            msec, request_time, status, upstreams = line.split(" ", 3)
            finished = float(msec)
            if finished < start:
                continue
            began = finished - float(request_time)
            tried = [u.strip() for u in upstreams.split(",")]
            last = tried[-1].rsplit(":", 1)[-1].strip()
            after = began >= stop_done
            if status == "200" and last in by:
                by[last][after] += 1
            if after and len(tried) > 1:
                retried_after += 1
            if after and last == port_a:
                late_on_a += 1
    print(f"answered by the instance on port {port_a}: {by[port_a][0]} before its stop,"
          f" {by[port_a][1]} after")
    print(f"answered by the instance on port {port_b}: {by[port_b][0]} before,"
          f" {by[port_b][1]} after")
    print(f"searches begun after the stop that nginx first tried on the stopped"
          f" instance and then sent on: {retried_after}")

    ok = True
    if late_failures:
        print(f"FAIL: {len(late_failures)} searches begun after the stop failed")
        ok = False
    if failed:
        print(f"FAIL: {len(failed)} searches failed ({len(in_flight)} were in flight while it stopped)")
        ok = False
    if late_on_a:
        print(f"FAIL: nginx answered {late_on_a} searches begun after the stop from the stopped instance")
        ok = False
    if by[port_a][0] == 0 or by[port_b][0] == 0:
        print("FAIL: both instances should have answered before the stop")
        ok = False
    if by[port_b][1] == 0:
        print("FAIL: no search reached the remaining instance after the stop")
        ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
