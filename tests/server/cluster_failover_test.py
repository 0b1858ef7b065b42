#!/usr/bin/env python3
"""Autopilot games through HAProxy in front of three servers that keep their games on a Redis
Cluster of three masters and three replicas, all started by server/cluster/run --store
redis-cluster; one master killed mid-game.

    cluster_failover_test.py --run server/cluster/run --server build/orbelin-server
                             --bot build/orbelin-bot --out DIR

1. The script says the cluster is ready only once every replica is in sync, and DIR/redis has
   the six nodes' "PID PORT" lines.
2. 100 games at once, each answered once a replica has it (WAIT on its master). While they are
   in flight, one master gets SIGKILL. Its replica takes over
   within 10 s; meanwhile a server asked directly says 503 on /healthz, and 200 again once the
   replica has taken over. No game is lost or failed: every one lands or crashes. The failures
   that the players saw on the way are counted and printed.
3. The killed master, started again on its own configuration, comes back as a replica of the
   one that took its place, in sync.
4. SIGTERM to the script: it stops HAProxy, the servers and the cluster, and exits with status 0.

The servers' logs, HAProxy's, the nodes' and the bot's reports are kept in DIR.
"""

import argparse
import collections
import os
import shutil
import signal
import subprocess
import time

import harness
from harness import check, fresh_dir
from cluster import ENDED, SERVER_OPTIONS, Cluster, alive, bot, bot_games, timed_get

# Games of a few hundred requests (SERVER_OPTIONS: a step clock and 0.1 s of flight each), at
# 30 ms between requests: each lasts some 15 s, longer than a failover takes.
INTERVAL = ["--interval", "30"]
TAKE_OVER_S = 10

BEGAN = time.monotonic()


def elapsed():
    return f"{time.monotonic() - BEGAN:5.1f} s"


def info(port, section="replication"):
    """A node's INFO section as {field: value}; {} when it does not answer."""
    try:
        out = subprocess.run(["redis-cli", "-h", "127.0.0.1", "-p", str(port), "info", section],
                             capture_output=True, text=True, timeout=2).stdout
    except subprocess.TimeoutExpired:
        return {}
    return dict(line.split(":", 1) for line in out.replace("\r", "").splitlines()
                if ":" in line)


def nodes(out):
    with open(os.path.join(out, "redis")) as f:
        return [tuple(map(int, line.split())) for line in f]


def ready_cluster(args, cluster):
    listed = nodes(args.out)
    check(len(listed) == 6, f"DIR/redis: {listed}")
    roles = {port: info(port) for _, port in listed}
    masters = [p for p, i in roles.items() if i.get("role") == "master"]
    replicas = [p for p, i in roles.items() if i.get("role") == "slave"]
    check(len(masters) == 3 and len(replicas) == 3, f"roles: {roles}")
    check(all(roles[p].get("master_link_status") == "up" for p in replicas),
          "a replica was not in sync when the cluster said it was ready")
    print(f"{elapsed()}: masters {masters}, replicas {replicas}, all in sync")
    return listed, roles


def failover(args, cluster, listed, roles):
    victim_index, (victim_pid, victim_port) = next(
        (i, n) for i, n in enumerate(listed) if roles[n[1]].get("role") == "master")
    heir = next(p for p, i in roles.items()
                if i.get("role") == "slave" and int(i.get("master_port", 0)) == victim_port)
    backend_port = cluster.backends[0][1]

    proc, path = bot(args, cluster.port, args.out, "games-failover", 100, *INTERVAL)
    harness.wait_for("the 100 games to start",
                     lambda: sum(len(cluster.starts(i)) for i in range(3)) >= 100)
    time.sleep(1.5)
    # Each new game was answered once a replica had it.
    waits = sum(int(info(p, "commandstats").get("cmdstat_wait", "calls=0").split(",")[0][6:])
                for p, i in roles.items() if i.get("role") == "master")
    check(waits >= 100, f"{waits} WAIT for the 100 games started")
    os.kill(victim_pid, signal.SIGKILL)
    killed_at = time.monotonic()
    print(f"{elapsed()}: SIGKILL to the master on port {victim_port}; its replica is {heir}")

    # Until its replica is master: /healthz of a server asked directly, every 0.1 s.
    health = collections.Counter()
    took = None
    while time.monotonic() - killed_at < TAKE_OVER_S + 5:
        health[timed_get(backend_port, "/healthz", "")[1]] += 1
        if info(heir).get("role") == "master":
            took = time.monotonic() - killed_at
            break
        time.sleep(0.1)
    check(took is not None and took <= TAKE_OVER_S,
          f"the replica did not take over within {TAKE_OVER_S} s")
    print(f"{elapsed()}: the replica on {heir} took over {took:.1f} s after the kill; "
          f"/healthz meanwhile {dict(health)}")
    check(health[503] > 0, "/healthz never said 503 while a master was gone")
    harness.wait_for("/healthz to say 200 again",
                     lambda: timed_get(backend_port, "/healthz", "")[1] == 200, seconds=5)
    print(f"{elapsed()}: /healthz 200 again, {time.monotonic() - killed_at:.1f} s after the kill")

    check(proc.poll() is None, "the games ended before the failover was over: make them longer")
    games, status = bot_games(proc, path)
    outcomes = collections.Counter(g["outcome"] for g in games.values())
    failures = collections.Counter()
    for g in games.values():
        failures.update(g["failures"])
    print(f"{elapsed()}: {len(games)} games: {dict(outcomes)}; "
          f"{sum(g['failure_count'] for g in games.values())} requests failed on the way "
          f"({dict(failures.most_common(4))})")
    check(len(games) == 100, f"{len(games)} games")
    check(set(outcomes) <= set(ENDED), f"outcomes {dict(outcomes)}")
    check(status == 0, f"bot status {status}")
    return victim_index, victim_port, heir


def comes_back(args, victim_index, victim_port, heir):
    conf = os.path.join(args.out, "redis-cluster", f"node-{victim_index + 1}", "redis.conf")
    node = subprocess.Popen(["redis-server", conf], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    print(f"{elapsed()}: the killed master started again on {conf}")

    def replica_in_sync():
        i = info(victim_port)
        return (i.get("role") == "slave" and int(i.get("master_port", 0)) == heir
                and i.get("master_link_status") == "up")

    harness.wait_for("the killed master to come back as a replica in sync", replica_in_sync,
                     seconds=20, pause=0.1)
    print(f"{elapsed()}: it is a replica of {heir} again, in sync")
    return node


def run(args):
    if not shutil.which("haproxy") or not shutil.which("redis-server"):
        print("haproxy or redis-server is not installed (scripts/deps.sh installs them)")
        return 77
    fresh_dir(args.out)
    cluster = Cluster(args, args.out, SERVER_OPTIONS, ["--store", "redis-cluster"])
    restarted = None
    try:
        listed, roles = ready_cluster(args, cluster)
        victim_index, victim_port, heir = failover(args, cluster, listed, roles)
        restarted = comes_back(args, victim_index, victim_port, heir)
    finally:
        status = cluster.stop()
        if restarted:
            restarted.terminate()
            restarted.wait(10)
    cluster.check_stopped(status)
    strays = [pid for pid, _ in nodes(args.out) if alive(pid)]
    check(not strays, f"Redis nodes still running after SIGTERM: {strays}")
    print(f"{elapsed()}: ok")
    return 0


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--run", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--bot", required=True)
    parser.add_argument("--out", required=True)
    harness.main(parser, run)
