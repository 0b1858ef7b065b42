#!/usr/bin/env python3
"""Opens COUNT games on an orbelin-server, or on a cluster through HAProxy, and writes one line
per game to OUT: "ID COOKIE", COOKIE being every cookie of the /start reply as a Cookie header
value (the game's token and, behind HAProxy, the cookie that pins the game to its server).

    open_games.py PORT COUNT OUT
"""
import http.client
import sys


def main():
    port, count, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    conns = [http.client.HTTPConnection("127.0.0.1", port, timeout=10) for _ in range(4)]
    with open(out, "w") as f:
        for i in range(count):
            c = conns[i % len(conns)]
            c.request("GET", "/start")
            r = c.getresponse()
            body = r.read().decode()
            if r.status != 200:
                sys.exit(f"/start answered {r.status} after {i} games: {body.strip()}")
            pairs = [v.split(";", 1)[0].strip() for v in r.msg.get_all("Set-Cookie") or []]
            if not any(p.startswith("orbelin=") for p in pairs):
                sys.exit(f"/start reply without the game's token: {pairs}")
            f.write(f"{body.split()[0]} {'; '.join(pairs)}\n")
    for c in conns:
        c.close()


if __name__ == "__main__":
    main()
