#!/usr/bin/env python3
"""Autopilot games through HAProxy in front of three servers that keep their games in one Redis,
all started by server/cluster/run --store redis.

    cluster_redis_test.py --run server/cluster/run --server build/orbelin-server
                          --bot build/orbelin-bot --out DIR

0. HAProxy balances whole connections: the games started over one kept-open connection are
   all on one server, and three connections in a row reach the three servers.
1. 200 games at once. While they are in flight, one server gets SIGKILL and another SIGSTOP
   for 10 s, then SIGCONT. No game is lost: every one lands or crashes, and many of them were
   ended by another server than the one that opened them. The failures that the players saw
   on the way (HAProxy's 502, 503, 504 for a request in flight) and HAProxy's retries are
   counted and printed.
2. 100 games at once, and Redis stopped mid-game (SIGTERM), then started again on its
   append-only file 2 s later. Meanwhile a state request sent to a server directly gets 503
   with the store's reason within a second, /healthz says the store does not answer, and the
   players' failures are all 503. Once Redis is back, every game goes on and ends.
3. SIGTERM to the script: it stops HAProxy, the servers and its Redis, and exits with status 0.

The servers' logs, HAProxy's, Redis' and the bot's reports are kept in DIR.
"""

import argparse
import collections
import http.client
import os
import re
import shutil
import signal
import subprocess
import time

import harness
from harness import Failed, check, fresh_dir
from cluster import END, ENDED, START, Cluster, alive, bot, bot_games, log_ids, timed_get

# Games of a few hundred requests (a step clock and 0.1 s of flight each), at 30 ms between
# requests: each lasts some 15 s, long enough for a server to be paused for 10 s within it.
SERVER_OPTIONS = ["--clock", "step", "--tick", "0.1", "--threads", "2",
                  # the bot plays hundreds of games at once from one address
                  "--max-games-per-address", "0", "--start-rate-per-address", "0",
                  "--max-connections-per-address", "0"]
INTERVAL = ["--interval", "30"]

BEGAN = time.monotonic()


def elapsed():
    return f"{time.monotonic() - BEGAN:5.1f} s"


def failures(games):
    """The failure texts of all games, counted."""
    counts = collections.Counter()
    for g in games.values():
        counts.update(g["failures"])
    total = sum(g["failure_count"] for g in games.values())
    return total, counts


def http_statuses(counts):
    """{status: count} of the failures that were replies with an HTTP status."""
    statuses = collections.Counter()
    for text, n in counts.items():
        m = re.search(r"\b([45]\d\d)\b", text)
        statuses[int(m.group(1)) if m else text] += n
    return statuses


def wait_started(cluster, before, n, seconds=30):
    deadline = time.monotonic() + seconds
    while sum(len(cluster.starts(i)) for i in range(3)) < before + n:
        check(time.monotonic() < deadline, f"the {n} games did not all start")
        time.sleep(0.02)


def one_connection_one_server(cluster):
    opened = []
    for _ in range(3):
        c = http.client.HTTPConnection("127.0.0.1", cluster.port, timeout=10)
        mine = []
        for _ in range(6):
            c.request("GET", "/start")
            r = c.getresponse()
            body = r.read().decode()
            check(r.status == 200, f"/start: {r.status} {body.strip()}")
            mine.append(int(body.split()[0]))
        c.close()
        opened.append(mine)
    deadline = time.monotonic() + 5
    while True:
        started = [set(cluster.starts(i)) for i in range(3)]
        where = [{i for i in range(3) if g in started[i]} for mine in opened for g in mine]
        if all(len(w) == 1 for w in where) or time.monotonic() > deadline:
            break
        time.sleep(0.05)
    servers = [{i for g in mine for i in range(3) if g in started[i]} for mine in opened]
    print(f"{elapsed()}: the games of three connections, six each, on servers "
          f"{[sorted(s) for s in servers]}")
    check(all(len(s) == 1 for s in servers), "a connection's games on more than one server")
    check(len(set.union(*servers)) == 3, "three connections did not reach the three servers")


def killed_and_paused(args, cluster):
    retries = cluster.stat("orbelin-servers", "BACKEND", "wretr")
    before = sum(len(cluster.starts(i)) for i in range(3))
    proc, path = bot(args, cluster.port, args.out, "games-kill-stop", 200, *INTERVAL)
    wait_started(cluster, before, 200)
    time.sleep(1.5)
    killed_pid, paused_pid = cluster.backends[0][0], cluster.backends[1][0]
    os.kill(killed_pid, signal.SIGKILL)
    print(f"{elapsed()}: SIGKILL to server 1")
    time.sleep(1)
    os.kill(paused_pid, signal.SIGSTOP)
    print(f"{elapsed()}: SIGSTOP to server 2")
    time.sleep(10)
    os.kill(paused_pid, signal.SIGCONT)
    print(f"{elapsed()}: SIGCONT to server 2")
    check(proc.poll() is None, "the games ended before server 2 came back: make them longer")
    games, status = bot_games(proc, path)
    print(f"{elapsed()}: {len(games)} games ended")
    check(len(games) == 200, f"{len(games)} games")
    outcomes = collections.Counter(g["outcome"] for g in games.values())
    check(set(outcomes) <= set(ENDED), f"outcomes {dict(outcomes)}")
    check(status == 0, f"bot status {status}")

    # Where the games began and ended: the games of the killed and of the paused server end on
    # another server than the one that opened them (HAProxy's cookie then names that one).
    started_on = {gid: i for i in range(3) for gid in cluster.starts(i) if gid in games}
    ended_on = {gid: i for i in range(3) for gid in log_ids(
        os.path.join(args.out, f"backend-{i + 1}.log"), END)}
    check(set(started_on) == set(games) == set(ended_on), "games and the servers' logs disagree")
    elsewhere = sum(started_on[g] != ended_on[g] for g in games)
    print(f"{elapsed()}: outcomes {dict(outcomes)}; {elapsed_games(started_on, ended_on)}; "
          f"{elsewhere} games ended on another server than the one that opened them")
    check(elsewhere >= 50, f"only {elsewhere} games moved between servers")

    total, counts = failures(games)
    retried = cluster.stat("orbelin-servers", "BACKEND", "wretr") - retries
    redispatched = cluster.stat("orbelin-servers", "BACKEND", "wredis")
    requests = sum(g["ticks"] for g in games.values())
    print(f"{elapsed()}: {requests} requests; {total} failed on the way "
          f"({dict(http_statuses(counts))}); HAProxy retried {retried} "
          f"and redispatched {redispatched}")
    check(alive(paused_pid), "the paused server did not survive")


def elapsed_games(started_on, ended_on):
    per = [sum(1 for s in started_on.values() if s == i) for i in range(3)]
    ends = [sum(1 for s in ended_on.values() if s == i) for i in range(3)]
    return f"opened per server {per}, ended per server {ends}"


def redis_restarted(args, cluster):
    with open(os.path.join(args.out, "redis")) as f:
        redis_pid, redis_port = map(int, f.read().split())
    backend_port = cluster.backends[2][1]
    proc, path = bot(args, cluster.port, args.out, "games-redis-restart", 100, *INTERVAL)
    before = sum(len(cluster.starts(i)) for i in range(3))
    wait_started(cluster, before, 100)
    time.sleep(1)
    os.kill(redis_pid, signal.SIGTERM)
    while alive(redis_pid):
        time.sleep(0.01)
    print(f"{elapsed()}: Redis stopped (SIGTERM)")
    down_at = time.monotonic()
    for target, expected in [("/stav?id=1&nahoru=0&doleva=0&doprava=0", 503),
                             ("/healthz", 503)]:
        took, status = timed_get(backend_port, target, "")
        check(status == expected and took < 1.0,
              f"{target} straight to a server without Redis: {status} in {took:.3f} s")
    while time.monotonic() - down_at < 2:
        time.sleep(0.05)
    redis = subprocess.Popen(
        ["redis-server", "--bind", "127.0.0.1", "--port", str(redis_port), "--save", "",
         "--appendonly", "yes", "--dir", os.path.join(args.out, "redis-data"),
         "--logfile", os.path.join(args.out, "redis-again.log")],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    print(f"{elapsed()}: Redis started again on its append-only file")
    try:
        games, status = bot_games(proc, path)
        outcomes = collections.Counter(g["outcome"] for g in games.values())
        total, counts = failures(games)
        statuses = http_statuses(counts)
        print(f"{elapsed()}: outcomes {dict(outcomes)}; {total} requests failed meanwhile "
              f"({dict(statuses)})")
        check(len(games) == 100 and set(outcomes) <= set(ENDED) and status == 0,
              f"after Redis came back: bot status {status}, outcomes {dict(outcomes)}")
        check(total > 0, "no request failed while Redis was down")
        check(set(statuses) == {503}, f"failures other than 503: {dict(counts)}")
    finally:
        cluster.own_redis = redis


def run(args):
    if not shutil.which("haproxy") or not shutil.which("redis-server"):
        print("haproxy or redis-server is not installed (scripts/deps.sh installs them)")
        return 77
    fresh_dir(args.out)
    cluster = Cluster(args, args.out, SERVER_OPTIONS, ["--store", "redis"])
    try:
        one_connection_one_server(cluster)
        killed_and_paused(args, cluster)
        redis_restarted(args, cluster)
    finally:
        status = cluster.stop()
        if getattr(cluster, "own_redis", None):
            cluster.own_redis.terminate()
            cluster.own_redis.wait(10)
    cluster.check_stopped(status)
    print(f"{elapsed()}: ok")
    return 0


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--run", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--bot", required=True)
    parser.add_argument("--out", required=True)
    harness.main(parser, run)
