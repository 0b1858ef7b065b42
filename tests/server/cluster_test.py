#!/usr/bin/env python3
"""Autopilot games through HAProxy in front of three servers started by server/cluster/run.

    cluster_test.py --run server/cluster/run --server build/orbelin-server
                    --bot build/orbelin-bot --out DIR

1. 300 games at once: all end, each server has opened about a third of them, and each game's
   requests stayed on the server that opened it (its log has both the start and the end); the
   connections stay open on both sides of HAProxy (HAProxy's counters).
2. 150 games at once, and one server killed (SIGKILL) while they are in flight: at once, a
   request pinned to it gets 404 from another server and /start works; the games that server
   still held are lost to their players (the bot reports them "lost"), every other game ends, and HAProxy takes the server
   out within 2 s.
3. Then 60 new games: all end, all on the two live servers.
4. SIGTERM to the script: it stops HAProxy and the servers and exits with status 0.

Before that, the script's refusals: what is missing, and bad arguments (exit status 1).
The servers' logs, HAProxy's and the bot's reports are kept in DIR.
"""

import argparse
import http.client
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import time

import harness
from harness import Failed, check, fresh_dir

START = re.compile(r"^game (\d+) start ")
END = re.compile(r"^game (\d+) end ")
# Games end within a few hundred requests: a step clock, and more game time per request.
SERVER_OPTIONS = ["--clock", "step", "--tick", "0.1", "--threads", "2"]
ENDED = ("Zdar!", "Krach!")
# A game lost with its server: the bot ends it after three 404 replies in a row.
LOST = "lost"


BEGAN = time.monotonic()


def elapsed():
    return f"{time.monotonic() - BEGAN:5.1f} s"


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie is gone for our purposes, but only its parent reaps it.
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def log_ids(path, pattern):
    with open(path, errors="replace") as f:
        return [int(m.group(1)) for m in map(pattern.match, f) if m]


class Cluster:
    def __init__(self, args, out, server_options=SERVER_OPTIONS, run_options=()):
        self.out = out
        self.stdout = open(os.path.join(out, "run.out"), "w+")
        self.stderr = open(os.path.join(out, "run.err"), "w+")
        self.proc = subprocess.Popen(
            [args.run, "--backends", "3", "--port", "0", "--dir", out, "--server", args.server,
             "--haproxy-threads", "2", *run_options, "--"] + server_options,
            stdout=self.stdout, stderr=self.stderr, start_new_session=True)
        deadline = time.monotonic() + 60
        self.port = None
        while self.port is None:
            check(self.proc.poll() is None, f"run ended with {self.proc.returncode}: {self.err()}")
            check(time.monotonic() < deadline, "the cluster did not come up in 60 s")
            self.stdout.seek(0)
            m = re.search(r"^cluster listening on 127\.0\.0\.1:(\d+) with 3 backends$",
                          self.stdout.read(), re.M)
            if m:
                self.port = int(m.group(1))
            else:
                time.sleep(0.05)
        with open(os.path.join(out, "backends")) as f:
            self.backends = [tuple(map(int, line.split())) for line in f]
        check(len(self.backends) == 3, f"backends: {self.backends}")
        with open(os.path.join(out, "haproxy.pid")) as f:
            self.haproxy_pid = int(f.read())

    def err(self):
        self.stderr.seek(0)
        return self.stderr.read()

    def starts(self, i):
        return log_ids(os.path.join(self.out, f"backend-{i + 1}.log"), START)

    def ends(self, i):
        return log_ids(os.path.join(self.out, f"backend-{i + 1}.log"), END)

    def stat(self, proxy, name, field):
        """One counter of HAProxy's "show stat" for a proxy's FRONTEND, BACKEND or server."""
        with socket.socket(socket.AF_UNIX) as s:
            s.settimeout(5)
            s.connect(os.path.join(self.out, "haproxy.sock"))
            s.sendall(b"show stat\n")
            data = b""
            while chunk := s.recv(65536):
                data += chunk
        lines = data.decode().splitlines()
        header = lines[0].lstrip("# ").split(",")
        for line in lines[1:]:
            row = dict(zip(header, line.split(",")))
            if row.get("pxname") == proxy and row.get("svname") == name:
                return int(row[field] or 0)
        raise Failed(f"no {proxy}/{name} in show stat")

    def server_states(self):
        """{name: operational state} from HAProxy's stats socket (0 down, 2 up)."""
        with socket.socket(socket.AF_UNIX) as s:
            s.settimeout(5)
            s.connect(os.path.join(self.out, "haproxy.sock"))
            s.sendall(b"show servers state orbelin-servers\n")
            data = b""
            while chunk := s.recv(65536):
                data += chunk
        states = {}
        for line in data.decode().splitlines():
            f = line.split()
            if len(f) > 5 and f[0].isdigit():
                states[f[3]] = int(f[5])
        return states

    def check_stopped(self, status):
        """That run, given SIGTERM, exited with status 0 and left nothing of it running."""
        check(status == 0, f"run exited {status} on SIGTERM: {self.err()}")
        strays = [p for p in [self.haproxy_pid] + [b[0] for b in self.backends] if alive(p)]
        check(not strays, f"still running after SIGTERM: {strays}")

    def stop(self):
        if self.proc.poll() is None:
            os.kill(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(15)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
                raise Failed("run did not stop within 15 s of SIGTERM")
        return self.proc.returncode


def bot(args, port, out, name, games, *extra):
    """Runs the bot; returns its games ({id: outcome}) and its exit status."""
    path = os.path.join(out, name + ".jsonl")
    with open(path, "w") as f:
        proc = subprocess.Popen(
            [args.bot, "--port", str(port), "--games", str(games), "--autopilot", "--json",
             *extra], stdout=f, stderr=subprocess.DEVNULL)
    return proc, path


def bot_games(proc, path, timeout=120):
    proc.wait(timeout)
    with open(path) as f:
        games = [json.loads(line) for line in f]
    return {g["id"]: g for g in games}, proc.returncode


def refuses(port):
    """Whether a connection to the port on 127.0.0.1 is refused."""
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        return False
    except ConnectionRefusedError:
        return True


def timed_get(port, target, cookie):
    """(seconds, status) of one request on a connection of its own."""
    began = time.monotonic()
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    c.request("GET", target, headers={"Cookie": cookie} if cookie else {})
    status = c.getresponse().status
    c.close()
    return time.monotonic() - began, status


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


def run(args):
    if not shutil.which("haproxy"):
        print("haproxy is not installed (scripts/deps.sh installs it)")
        return 77
    fresh_dir(args.out)

    refusals(args, args.out)

    cluster = Cluster(args, args.out)
    try:
        # 1. 300 games, spread over the three servers, on kept-open connections on both sides
        # of HAProxy.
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
    print(f"{elapsed()}: ok")
    return 0


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--run", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--bot", required=True)
    parser.add_argument("--out", required=True)
    harness.main(parser, run)
