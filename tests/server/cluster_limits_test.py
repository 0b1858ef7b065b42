#!/usr/bin/env python3
"""The limits per client address through HAProxy (server/cluster/run): HAProxy gives the server
each client's address with the PROXY protocol, so a client past its live games is answered 429
while another client, through the same HAProxy, plays on; HAProxy's health checks pass, and a
connection from HAProxy's address without the header is refused.

    cluster_limits_test.py --run server/cluster/run --server build/orbelin-server --out DIR
"""

import argparse
import http.client
import os
import shutil
import socket
import time

import harness
from cluster import Cluster
from harness import check, fresh_dir

OPTIONS = ["--clock", "step", "--threads", "1", "--max-games-per-address", "3",
           "--start-rate-per-address", "0"]


def start_from(port, source):
    """(status, Retry-After, body) of a /start to HAProxy from the source address."""
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=10, source_address=(source, 0))
    c.request("GET", "/start")
    r = c.getresponse()
    body = r.read().decode()
    c.close()
    return r.status, r.getheader("Retry-After"), body


def run(args):
    if not shutil.which("haproxy"):
        print("haproxy is not installed (scripts/deps.sh installs it)")
        return 77
    fresh_dir(args.out)
    cluster = Cluster(args, args.out, OPTIONS, backends=1)
    try:
        # A server starts up in HAProxy's eyes; two failed checks, half a second apart, would
        # take it out.
        time.sleep(1.5)
        check(cluster.server_states().get("s1") == 2,
              f"HAProxy's health checks failed: {cluster.server_states()}")
        got = [start_from(cluster.port, "127.0.0.2") for _ in range(5)]
        print("127.0.0.2:", [g[0] for g in got])
        check([g[0] for g in got] == [200, 200, 200, 429, 429], f"127.0.0.2 got {got}")
        status, retry, body = got[3]
        check(retry and int(retry) >= 1, f"Retry-After: {retry}")
        check(body == "too many live games from this address: end one, or wait\r\n", body)
        for source in ("127.0.0.3", "127.0.0.4"):
            got = [start_from(cluster.port, source)[0] for _ in range(3)]
            print(f"{source}:", got)
            check(got == [200, 200, 200], f"{source} got {got}")
        with open(os.path.join(args.out, "backend-1.log"), errors="replace") as f:
            limits = [line.strip() for line in f if line.startswith("limit:")]
        print("the server's log:", limits)
        check(limits == ["limit: 127.0.0.2 is past its 3 live games; its further refusals "
                         "this minute are not logged"], f"limit lines {limits}")

        # HAProxy's address over TCP (127.0.0.2, where it connects from when DIR is too long a
        # path for the servers' unix sockets) without the header is refused; another address,
        # such as Prometheus' 127.0.0.1, is served.
        port = cluster.backends[0][1]
        for source, expected in (("127.0.0.2", b"HTTP/1.1 400 "), ("127.0.0.1", b"HTTP/1.1 200 ")):
            with socket.create_connection(("127.0.0.1", port), timeout=5,
                                          source_address=(source, 0)) as s:
                s.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n")
                reply = s.recv(4096)
            check(reply.startswith(expected), f"straight from {source}: {reply[:60]!r}")
    finally:
        status = cluster.stop()
    cluster.check_stopped(status)
    print("ok")
    return 0


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--run", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--out", required=True)
    harness.main(parser, run)
