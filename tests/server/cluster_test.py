#!/usr/bin/env python3
"""Autopilot games through HAProxy in front of three servers started by server/cluster/run.

    cluster_test.py --run server/cluster/run --server build/orbelin-server
                    --bot build/orbelin-bot --out DIR

1. 300 games at once: all end, each server has opened about a third of them, and each game's
   requests stayed on the server that opened it (its log has both the start and the end); the
   connections stay open on both sides of HAProxy (HAProxy's counters), the servers' side on
   each server's unix socket in DIR (this user's alone).
2. 150 games at once, and one server killed (SIGKILL) while they are in flight: at once, a
   request pinned to it gets 404 from another server and /start works; the games that server
   still held are lost to their players (the bot reports them "lost"), every other game ends, and HAProxy takes the server
   out within 2 s.
3. Then 60 new games: all end, all on the two live servers.
4. SIGTERM to the script: it stops HAProxy and the servers and exits with status 0; the
   servers that stopped took their socket files with them, the killed one's is left.

Before that, HAProxy on ::1 at a free port (where there is an IPv6 loopback), and the
script's refusals: what is missing, and bad arguments (exit status 1).
The servers' logs, HAProxy's and the bot's reports are kept in DIR.
"""

import argparse
import http.client
import os
import re
import shutil
import signal
import socket
import stat
import subprocess
import time

import harness
from cluster import ENDED, Cluster, alive, bot, bot_games, refuses, timed_get
from harness import check, fresh_dir

# A game lost with its server: the bot ends it after three 404 replies in a row.
LOST = "lost"


BEGAN = time.monotonic()


def elapsed():
    return f"{time.monotonic() - BEGAN:5.1f} s"


def refusals(args, out):
    """What run says, and its status, when something is missing or an argument is wrong."""
    empty = os.path.join(out, "empty-path")
    os.makedirs(empty, exist_ok=True)
    for tool in ("bash", "dirname", "sed", "seq", "mkdir", "python3"):
        if not os.path.exists(os.path.join(empty, tool)):
            os.symlink(shutil.which(tool), os.path.join(empty, tool))
    d = os.path.join(out, "refused")
    base = ["--port", "0", "--dir", d]
    taken = socket.socket()
    taken.bind(("127.0.0.1", 0))
    taken.listen()
    cases = [
        # arguments, PATH (None: as is), what the message must say
        (["--backends", "2"] + base, empty, "missing: haproxy"),
        (["--backends", "2", "--server", "/nonexistent/orbelin-server"] + base, None,
         "missing: the server program /nonexistent/orbelin-server"),
        (["--backends", "2", "--server", "/nonexistent/orbelin-server"] + base, empty,
         "missing: haproxy (Debian package haproxy: apt-get install haproxy); the server"),
        (["--backends", "x"] + base, None, "--backends must be a number"),
        (["--backends", "0"] + base, None, "no backends"),
        (["--backends", "1", "--port", "70000", "--dir", d], None, "--port must be a port"),
        (["--backends", "1", "--dir", d], None, "--backends, --port and --dir are needed"),
        (["--backends", "0", "--remote", "host-without-port"] + base, None,
         "--remote takes HOST:PORT"),
        (["--backends", "1", "--frobnicate"] + base, None, "unknown argument '--frobnicate'"),
        (["--backends", "1", "--balance", "connections"] + base, None,
         "the games in memory need their own server: --balance games"),
        (["--backends", "1", "--balance", "sideways"] + base, None,
         "--balance takes connections, games or requests, not 'sideways'"),
        (["--backends", "0", "--store", "redis://127.0.0.1:1", "--balance", "connections",
          "--remote", "10.0.0.1:8000"] + base, None,
         "--balance connections sends no --remote server the client's address"),
        (["--backends", "1", "--server", args.server, "--port", str(taken.getsockname()[1]),
          "--dir", d], None, f"something already answers on 127.0.0.1:{taken.getsockname()[1]}"),
    ]
    for argv, path, expected in cases:
        env = dict(os.environ)
        if path:
            env["PATH"] = path
        r = subprocess.run([args.run] + argv, env=env, capture_output=True, text=True, timeout=30)
        check(r.returncode == 1 and expected in r.stderr,
              f"run {' '.join(argv)}: status {r.returncode}, expected '{expected}' in:\n{r.stderr}")
        check(r.stdout == "", f"run {' '.join(argv)} said it was ready: {r.stdout}")
        if os.path.exists(os.path.join(d, "backends")):
            with open(os.path.join(d, "backends")) as f:
                left = [int(line.split()[0]) for line in f if alive(int(line.split()[0]))]
            check(not left, f"run {' '.join(argv)} left servers running: {left}")
    taken.close()


def ipv6_bind(args, out):
    """HAProxy on ::1 at a free port (--bind ::1 --port 0): it comes up, answers there, and
    stops on SIGTERM."""
    try:
        with socket.socket(socket.AF_INET6) as s:
            s.bind(("::1", 0))
    except OSError:
        print("no IPv6 loopback here: --bind ::1 not tried")
        return
    d = fresh_dir(os.path.join(out, "bind-ipv6"))
    with open(os.path.join(d, "run.out"), "w+") as stdout, \
            open(os.path.join(d, "run.err"), "w+") as stderr:
        proc = subprocess.Popen([args.run, "--backends", "1", "--port", "0", "--bind", "::1",
                                 "--dir", d, "--server", args.server, "--haproxy-threads", "1"],
                                stdout=stdout, stderr=stderr, start_new_session=True)
        try:
            deadline = time.monotonic() + 60
            port = None
            while port is None:
                stderr.seek(0)
                check(proc.poll() is None, f"run --bind ::1 ended with {proc.returncode}: "
                      f"{stderr.read()}")
                check(time.monotonic() < deadline, "run --bind ::1 did not come up in 60 s")
                stdout.seek(0)
                m = re.search(r"^cluster listening on \[::1\]:(\d+) with 1 backends$",
                              stdout.read(), re.M)
                if m:
                    port = int(m.group(1))
                else:
                    time.sleep(0.05)
            conn = http.client.HTTPConnection("::1", port, timeout=5)
            conn.request("GET", "/start")
            status = conn.getresponse().status
            conn.close()
            check(status == 200, f"/start through HAProxy on [::1]:{port}: {status}")
        finally:
            if proc.poll() is None:
                os.kill(proc.pid, signal.SIGTERM)
            code = proc.wait(timeout=30)
    check(code == 0, f"run --bind ::1 exited {code} on SIGTERM")


def run(args):
    if not shutil.which("haproxy"):
        print("haproxy is not installed (scripts/deps.sh installs it)")
        return 77
    fresh_dir(args.out)

    refusals(args, args.out)
    ipv6_bind(args, args.out)

    cluster = Cluster(args, args.out)
    sockets = [os.path.join(os.path.abspath(args.out), f"backend-{i}.sock") for i in (1, 2, 3)]
    try:
        # 1. 300 games, spread over the three servers, on kept-open connections on both sides
        # of HAProxy; HAProxy reaches each server on its unix socket.
        # (Past a unix socket's 107 bytes of path, the script falls back to loopback TCP.)
        with open(os.path.join(args.out, "haproxy.cfg")) as f:
            lines = [line.split()[2] for line in f if line.strip().startswith("server s")]
        if len(sockets[0]) > 107:
            sockets = []
        check(not sockets or lines == ["unix@" + s for s in sockets], f"HAProxy's servers: {lines}")
        for s in sockets:
            mode = os.lstat(s).st_mode
            check(stat.S_ISSOCK(mode) and stat.S_IMODE(mode) == 0o600, f"{s}: mode {oct(mode)}")
        clients = cluster.stat("orbelin", "FRONTEND", "stot")
        games, status = bot_games(*bot(args, cluster.port, args.out, "games-300", 300,
                                       "--interval", "0"))
        check(status == 0 and len(games) == 300, f"bot status {status}, {len(games)} games")
        clients = cluster.stat("orbelin", "FRONTEND", "stot") - clients
        requests = cluster.stat("orbelin-servers", "BACKEND", "req_tot")
        connects = cluster.stat("orbelin-servers", "BACKEND", "connect")
        print(f"{elapsed()}: {requests} requests on {clients} client connections, "
              f"{connects} connections to the servers")
        check(clients <= 300 + 5, f"{clients} client connections for 300 games")
        check(connects * 20 <= requests, f"{connects} connections for {requests} requests")
        outcomes = {g["outcome"] for g in games.values()}
        check(outcomes <= set(ENDED), f"outcomes {outcomes}")
        per_server = [set(cluster.starts(i)) for i in range(3)]
        print(f"{elapsed()}: games per server:", [len(s) for s in per_server])
        for i, started in enumerate(per_server):
            check(90 <= len(started) <= 110, f"server {i + 1} opened {len(started)} of 300")
            check(started == set(cluster.ends(i)), f"server {i + 1}: a game not ended there")
        check(set().union(*per_server) == set(games), "games and the servers' logs disagree")

        # 2. One server killed while 150 games are in flight.
        before = [len(cluster.starts(i)) for i in range(3)]
        proc, path = bot(args, cluster.port, args.out, "games-killed", 150, "--interval", "0",
                         "--ticks", "800")
        deadline = time.monotonic() + 60
        while sum(len(cluster.starts(i)) for i in range(3)) < sum(before) + 150:
            check(time.monotonic() < deadline, "the 150 games did not all start")
            time.sleep(0.01)
        victim_pid = cluster.backends[1][0]
        os.kill(victim_pid, signal.SIGKILL)
        killed_at = time.monotonic()
        held = set(cluster.starts(1)[before[1]:]) - set(cluster.ends(1))
        # Once the server's port is closed (a dying process may still take a connection or
        # two), and before the health checks notice: a request pinned to the dead server is
        # answered by another at once, and new games open on the live ones.
        while not refuses(cluster.backends[1][1]):
            check(time.monotonic() - killed_at < 2.0, "the killed server's port stayed open")
            time.sleep(0.002)
        for target, cookie, status in [("/stav?id=1&nahoru=0&doleva=0&doprava=0", "SRV=s2", 404),
                                       ("/start", "", 200), ("/start", "", 200)]:
            took, got = timed_get(cluster.port, target, cookie)
            check(got == status and took < 0.5, f"{target} right after the kill: {got} in {took}")
        while cluster.server_states().get("s2") != 0:
            check(time.monotonic() - killed_at < 2.0, "HAProxy kept the dead server for 2 s")
            time.sleep(0.05)
        print(f"{elapsed()}: the dead server was out {time.monotonic() - killed_at:.2f} s after SIGKILL")
        games, status = bot_games(proc, path)
        check(len(games) == 150, f"{len(games)} games")
        lost = {i for i, g in games.items() if g["outcome"] not in ENDED}
        print(f"{elapsed()}: server 2 held {len(held)} games when killed; {len(lost)} lost")
        check(lost, "no game was lost: the server was killed too late")
        check(lost <= held, f"games lost that the dead server did not hold: {lost - held}")
        outcomes = {games[i]["outcome"] for i in lost}
        check(outcomes == {LOST}, f"the lost games' outcomes: {outcomes}")
        check(all(games[i]["ticks"] < 800 for i in lost), "a lost game ran to the tick limit")
        check(status == 1, f"bot status {status} with lost games")

        # 3. New games go to the live servers only.
        before = [len(cluster.starts(i)) for i in (0, 2)]
        games, status = bot_games(*bot(args, cluster.port, args.out, "games-after", 60,
                                       "--interval", "0"))
        check(status == 0 and len(games) == 60, f"after the kill: status {status}, {len(games)}")
        check({g["outcome"] for g in games.values()} <= set(ENDED), "a game after the kill")
        after = [len(cluster.starts(i)) for i in (0, 2)]
        check(sum(after) - sum(before) == 60, "new games not on the live servers")
    finally:
        status = cluster.stop()
    cluster.check_stopped(status)
    left = [os.path.basename(s) for s in sockets if os.path.exists(s)]
    check(left == ["backend-2.sock"][:len(sockets)], f"socket files left after the stop: {left}")
    print(f"{elapsed()}: ok")
    return 0


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--run", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--bot", required=True)
    parser.add_argument("--out", required=True)
    harness.main(parser, run)
