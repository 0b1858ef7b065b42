"""A cluster of orbelin-servers behind HAProxy started by server/cluster/run, for the cluster
tests: the script's state and HAProxy's counters, the servers' logs, the bot's runs, and single
requests."""

import http.client
import json
import os
import re
import signal
import socket
import subprocess
import time

from harness import Failed, check, wait_for

START = re.compile(r"^game (\d+) start ")
END = re.compile(r"^game (\d+) end ")
# Games end within a few hundred requests: a step clock, and more game time per request.
SERVER_OPTIONS = ["--clock", "step", "--tick", "0.1", "--threads", "2",
                  # the bot plays hundreds of games at once from one address
                  "--max-games-per-address", "0", "--start-rate-per-address", "0",
                  "--max-connections-per-address", "0"]
ENDED = ("Zdar!", "Krach!")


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
    def __init__(self, args, out, server_options=SERVER_OPTIONS, run_options=(), backends=3):
        self.out = out
        self.stdout = open(os.path.join(out, "run.out"), "w+")
        self.stderr = open(os.path.join(out, "run.err"), "w+")
        self.proc = subprocess.Popen(
            [args.run, "--backends", str(backends), "--port", "0", "--dir", out, "--server", args.server,
             "--haproxy-threads", "2", *run_options, "--"] + server_options,
            stdout=self.stdout, stderr=self.stderr, start_new_session=True)
        deadline = time.monotonic() + 60
        self.port = None
        while self.port is None:
            check(self.proc.poll() is None, f"run ended with {self.proc.returncode}: {self.err()}")
            check(time.monotonic() < deadline, "the cluster did not come up in 60 s")
            self.stdout.seek(0)
            m = re.search(rf"^cluster listening on 127\.0\.0\.1:(\d+) with {backends} backends$",
                          self.stdout.read(), re.M)
            if m:
                self.port = int(m.group(1))
            else:
                time.sleep(0.05)
        with open(os.path.join(out, "backends")) as f:
            self.backends = [tuple(map(int, line.split())) for line in f]
        check(len(self.backends) == backends, f"backends: {self.backends}")
        with open(os.path.join(out, "haproxy.pid")) as f:
            self.haproxy_pid = int(f.read())

    def err(self):
        self.stderr.seek(0)
        return self.stderr.read()

    def prometheus_port(self):
        """The port of the Prometheus that --prometheus started, once the script says it is up."""
        def line():
            self.stdout.seek(0)
            m = re.search(r"^prometheus listening on 127\.0\.0\.1:(\d+)$", self.stdout.read(),
                          re.M)
            check(self.proc.poll() is None, f"run ended: {self.err()}")
            return m and int(m.group(1))
        return wait_for("the script's Prometheus line", line, 60)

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
    except ConnectionResetError:
        return False  # taken into a dying process's backlog, then reset: not closed yet


def timed_get(port, target, cookie):
    """(seconds, status) of one request on a connection of its own."""
    began = time.monotonic()
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    c.request("GET", target, headers={"Cookie": cookie} if cookie else {})
    status = c.getresponse().status
    c.close()
    return time.monotonic() - began, status
