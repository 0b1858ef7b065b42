#!/usr/bin/env python3
"""Opens N games on an orbelin-server over a few kept-open connections, keeps them alive, and
prints the server's resident memory before and after (from /proc/PID/status)."""
import http.client
import sys
import time


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


def main():
    port, pid, count = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    before = rss_kib(pid)
    conns = [http.client.HTTPConnection("127.0.0.1", port, timeout=10) for _ in range(4)]
    started = 0
    deadline = time.monotonic() + 120
    for i in range(count):
        if time.monotonic() > deadline:
            break
        c = conns[i % len(conns)]
        c.request("GET", "/start")
        r = c.getresponse()
        r.read()
        if r.status != 200:
            print(f"/start answered {r.status} after {started} games", file=sys.stderr)
            break
        started += 1
    time.sleep(0.5)
    after = rss_kib(pid)
    print(f"live games: {started}")
    print(f"server RSS: {before} KiB before, {after} KiB with the games "
          f"({(after - before) * 1024 / max(started, 1):.0f} bytes per game)")
    for c in conns:
        c.close()


if __name__ == "__main__":
    main()
