#!/usr/bin/env python3
"""Requests of uncertain length, sent to one orbelin-server directly and through HAProxy.

    smuggling_test.py --run server/cluster/run --server build/orbelin-server --out DIR

server/cluster/run starts one server behind HAProxy. Each request below is followed on the same
connection by a /start. Directly, every one gets the server's refusal and a closed connection,
and the /start is never read. Through HAProxy, the Transfer-Encodings that do not end in chunked
get 400 and a close; where HAProxy itself reads the /start as a request of its own (it merges
two equal Content-Lengths, and goes on after a refused body), the client gets its reply. Either
way the server opens a game only for a /start reply the client sees: none hides in a body.
Exit status 77 when HAProxy is not installed.
"""

import argparse
import os
import re
import shutil
import socket
import subprocess
import time

from harness import Failed, check, fresh_dir, main, stop, wait_for

SMUGGLED = b"GET /start HTTP/1.1\r\nHost: x\r\n\r\n"
HEAD = b"GET /healthz HTTP/1.1\r\nHost: x\r\n"

# (headers, body, the server's status); the first group also gets 400 and a close from HAProxy.
NOT_CHUNKED_LAST = [
    (b"Transfer-Encoding: xchunked\r\n", b"", 400),
    (b"Transfer-Encoding: chunked, identity\r\n", b"", 400),
    (b"Transfer-Encoding: gzip\r\n", b"", 400),
    (b"Transfer-Encoding: identity\r\n", b"", 400),
    (b"Transfer-Encoding: chunked, chunked\r\n", b"", 400),
    (b"Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n", b"", 400),
]
OTHER_CORNERS = [
    (b"Transfer-Encoding: gzip, chunked\r\n", b"0\r\n\r\n", 501),
    (b"Transfer-Encoding: chunked\r\nContent-Length: 0\r\n", b"0\r\n\r\n", 400),
    (b"Content-Length: 0\r\nTransfer-Encoding: identity\r\n", b"", 400),
    (b"Content-Length: 0\r\nContent-Length: 0\r\n", b"", 400),
    (b"Content-Length: 0\r\nContent-Length: 5\r\n", b"", 400),
    (b"Content-Length: +0\r\n", b"", 400),
    (b"Transfer-Encoding: chunked\r\n", b"5\r\nhello\r\n0\r\n\r\n", 413),
]


def exchange(port, data, wait=3.0):
    """Sends data, then reads until the peer closes or wait passes. Returns (bytes, closed)."""
    s = socket.create_connection(("127.0.0.1", port), timeout=wait)
    s.sendall(data)
    got = b""
    closed = False
    deadline = time.monotonic() + wait
    try:
        while time.monotonic() < deadline:
            s.settimeout(max(0.01, deadline - time.monotonic()))
            try:
                chunk = s.recv(65536)
            except socket.timeout:
                break
            except ConnectionResetError:
                closed = True
                break
            if not chunk:
                closed = True
                break
            got += chunk
    finally:
        s.close()
    return got, closed


def statuses(data):
    return [int(m) for m in re.findall(rb"^HTTP/1\.[01] (\d{3}) ", data, re.M)]


def run_cases(args):
    if not shutil.which("haproxy"):
        print("haproxy is not installed: skipped")
        return 77
    fresh_dir(args.out)
    out = open(os.path.join(args.out, "run.out"), "w+")
    run = subprocess.Popen(
        [args.run, "--backends", "1", "--port", "0", "--dir", args.out,
         "--server", args.server, "--", "--clock", "step", "--threads", "1"],
        stdout=out, stderr=subprocess.STDOUT)
    try:
        def listening():
            check(run.poll() is None, "server/cluster/run ended; see " + out.name)
            out.seek(0)
            return re.search(r"cluster listening on 127\.0\.0\.1:(\d+)", out.read())

        front = int(wait_for("the cluster's line", listening).group(1))
        with open(os.path.join(args.out, "backends")) as f:
            back = int(f.read().split()[1])

        def games_started():
            lines = []
            for name in ("backend-1.out", "backend-1.log"):
                with open(os.path.join(args.out, name), errors="replace") as f:
                    lines += [line for line in f if re.match(r"game \d+ start", line)]
            return len(lines)

        failures = []
        for headers, body, status in NOT_CHUNKED_LAST + OTHER_CORNERS:
            request = HEAD + headers + b"\r\n" + body + SMUGGLED
            before = games_started()
            got, closed = exchange(back, request)
            if statuses(got) != [status] or not closed or b"Connection: close\r\n" not in got:
                failures.append(f"direct {headers!r}: {statuses(got)}, closed={closed}")
            if games_started() != before:
                failures.append(f"direct {headers!r}: the /start in its body opened a game")
            before = games_started()
            got, closed = exchange(front, request)
            seen = statuses(got)
            strict = (headers, body, status) in NOT_CHUNKED_LAST
            if strict and (seen != [400] or not closed):
                failures.append(f"HAProxy {headers!r}: {seen}, closed={closed}")
            opened = games_started() - before
            shown = got.lower().count(b"set-cookie: orbelin=")  # HAProxy writes lower case
            if opened != shown:
                failures.append(f"HAProxy {headers!r}: {opened} games opened, {shown} shown")
            print(f"{headers.decode().strip()!r:66} direct {status}, HAProxy {seen} "
                  f"{'closed' if closed else 'open'}")
        # A sound request still works both ways.
        for port in (back, front):
            got, _ = exchange(port, HEAD + b"Connection: close\r\n\r\n")
            check(statuses(got) == [200], f"/healthz on {port}: {got[:80]!r}")
        for f in failures:
            print("FAILED:", f)
        check(not failures, f"{len(failures)} cases failed")
    finally:
        stop(run)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--run", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--out", required=True)
    main(parser, run_cases)
