#!/usr/bin/env python3
"""Prometheus started by server/cluster/run --prometheus, scraping three servers and HAProxy.

    cluster_prometheus_test.py --run server/cluster/run --server build/orbelin-server
                               --bot build/orbelin-bot --out DIR

1. The script's refusals: a --prometheus that is no port, and no prometheus program.
2. Three servers behind HAProxy with --prometheus 0: the script says where Prometheus listens,
   and its configuration in DIR scrapes every server and HAProxy's exporter each second.
3. 40 autopilot games through HAProxy: the servers' own /metrics (read directly) count them
   started and ended, and /metrics through HAProxy is refused. HAProxy reaches the servers
   on their unix sockets (or from 127.0.0.2 over TCP) with the PROXY protocol, so that
   Prometheus on 127.0.0.1 needs no header.
4. Prometheus' HTTP API on loopback has every target up, the servers' series (the games, the
   requests, the histograms) summing to what the servers say, and HAProxy's.
5. SIGTERM to the script stops Prometheus with the rest (exit status 0).
"""

import argparse
import http.client
import json
import os
import shutil
import socket
import subprocess
import time
import urllib.parse

import harness
from cluster import ENDED, SERVER_OPTIONS, Cluster, alive, bot, bot_games
from harness import check, fresh_dir, wait_for

GAMES = 40


def get(port, target):
    """(status, body) of one GET on 127.0.0.1:port."""
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    c.request("GET", target)
    r = c.getresponse()
    body = r.read().decode(errors="replace")
    c.close()
    return r.status, body


def samples(text):
    """{'name{labels}': value} of an exposition."""
    out = {}
    for line in text.splitlines():
        if line and not line.startswith("#"):
            key, value = line.rsplit(" ", 1)
            out[key] = float(value)
    return out


def query(port, expr):
    """The result vector of an instant query of Prometheus' HTTP API."""
    status, body = get(port, "/api/v1/query?" + urllib.parse.urlencode({"query": expr}))
    check(status == 200, f"query {expr}: status {status}: {body}")
    reply = json.loads(body)
    check(reply.get("status") == "success", f"query {expr}: {body}")
    return reply["data"]["result"]


def scalar(port, expr):
    """The one value of a query, or None while it has none."""
    result = query(port, expr)
    return float(result[0]["value"][1]) if len(result) == 1 else None


def refusals(args, out):
    d = os.path.join(out, "refused")
    r = subprocess.run([args.run, "--backends", "1", "--port", "0", "--dir", d, "--server",
                        args.server, "--prometheus", "x"], capture_output=True, text=True,
                       timeout=30)
    check(r.returncode == 1 and "--prometheus must be a port number (0 to 65535), not 'x'"
          in r.stderr, f"--prometheus x: status {r.returncode}: {r.stderr}")
    # Everything but prometheus on the PATH.
    path = os.path.join(out, "no-prometheus-path")
    os.makedirs(path, exist_ok=True)
    for tool in ("bash", "dirname", "sed", "seq", "mkdir", "python3", "haproxy"):
        if not os.path.exists(os.path.join(path, tool)):
            os.symlink(shutil.which(tool), os.path.join(path, tool))
    r = subprocess.run([args.run, "--backends", "1", "--port", "0", "--dir", d, "--server",
                        args.server, "--prometheus", "0"], capture_output=True, text=True,
                       timeout=30, env=dict(os.environ, PATH=path))
    check(r.returncode == 1 and
          "missing: prometheus (Debian package prometheus: apt-get install prometheus)"
          in r.stderr, f"without prometheus: status {r.returncode}: {r.stderr}")
    check(r.stdout == "", f"without prometheus it said it was ready: {r.stdout}")


def run(args):
    for tool in ("haproxy", "prometheus"):
        if not shutil.which(tool):
            print(f"{tool} is not installed: skipped")
            return 77
    out = fresh_dir(args.out)
    refusals(args, out)

    # SERVER_OPTIONS turn the limits per address off: every game comes from one address.
    cluster = Cluster(args, out, SERVER_OPTIONS, ("--prometheus", "0"))
    prom_pid = None
    try:
        port = cluster.prometheus_port()
        with open(os.path.join(out, "prometheus")) as f:
            prom_pid, prom_port = map(int, f.read().split())
        check(prom_port == port, f"DIR/prometheus names port {prom_port}, the script {port}")
        with open(os.path.join(out, "haproxy-stats")) as f:
            stats_port = int(f.read())
        with open(os.path.join(out, "prometheus.yml")) as f:
            config = f.read()
        for _, bport in cluster.backends:
            check(f"'127.0.0.1:{bport}'" in config, f"server :{bport} not scraped:\n{config}")
        check(f"'127.0.0.1:{stats_port}'" in config, f"HAProxy not scraped:\n{config}")
        check("scrape_interval: 1s" in config, f"not every second:\n{config}")

        # 3. Games through HAProxy, counted by the servers themselves.
        games, status = bot_games(*bot(args, cluster.port, out, "games", GAMES,
                                       "--interval", "0"))
        check(status == 0 and len(games) == GAMES, f"bot: status {status}, {len(games)} games")
        check({g["outcome"] for g in games.values()} <= set(ENDED), "a game did not end")
        started = ended = 0
        for _, bport in cluster.backends:
            status, body = get(bport, "/metrics")
            check(status == 200, f"server :{bport} /metrics: {status}")
            s = samples(body)
            started += s["orbelin_games_started_total"]
            ended += (s['orbelin_games_ended_total{outcome="landed"}'] +
                      s['orbelin_games_ended_total{outcome="crashed"}'])
        check(started == GAMES and ended == GAMES,
              f"the servers count {started} started and {ended} ended of {GAMES}")
        status, _ = get(cluster.port, "/metrics")
        check(status == 403, f"/metrics through HAProxy: {status}, not refused")
        # HAProxy's address over TCP, 127.0.0.2 (when DIR is too long a path for the servers'
        # unix sockets), with the PROXY protocol's header: from there a connection without it
        # is refused.
        with socket.create_connection(("127.0.0.1", cluster.backends[0][1]), timeout=5,
                                      source_address=("127.0.0.2", 0)) as s:
            s.sendall(b"GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n")
            reply = s.recv(4096)
        check(reply.startswith(b"HTTP/1.1 400 "), f"from 127.0.0.2 without the header: {reply!r}")
        status, body = get(stats_port, "/metrics")
        check(status == 200 and "haproxy_frontend_http_requests_total" in body,
              f"HAProxy's exporter: {status}")

        # 4. The same in Prometheus, scraped every second.
        def all_up():
            up = {r["metric"]["job"] + " " + r["metric"]["instance"]: r["value"][1]
                  for r in query(port, "up")}
            return len(up) == 4 and set(up.values()) == {"1"} and up
        up = wait_for("every target up in Prometheus", all_up, 30, 0.25)
        check(sum(k.startswith("orbelin ") for k in up) == 3, f"targets: {up}")
        wait_for("the games in Prometheus", lambda: scalar(
            port, "sum(orbelin_games_started_total)") == GAMES, 30, 0.25)
        ended = scalar(port, 'sum(orbelin_games_ended_total{outcome=~"landed|crashed"})')
        check(ended == GAMES, f"Prometheus: {ended} games ended")
        requests = scalar(port, 'sum(orbelin_requests_total{route="stav",code="200"})')
        count = scalar(port, 'sum(orbelin_request_duration_seconds_count{route="stav"})')
        check(requests and requests == count, f"state requests {requests}, timed {count}")
        quantile = scalar(port, "histogram_quantile(0.99, sum by (le) "
                          "(orbelin_request_duration_seconds_bucket{route=\"stav\"}))")
        check(quantile is not None and 0 < quantile <= 1, f"p99 of state requests: {quantile}")
        check(len(query(port, "orbelin_live_games")) == 3, "orbelin_live_games of 3 servers")
        frontend = scalar(port, 'haproxy_frontend_http_requests_total{proxy="orbelin"}')
        check(frontend and frontend >= requests, f"HAProxy's requests: {frontend}")
        servers = query(port, 'haproxy_server_status{proxy="orbelin-servers",state="UP"}')
        check(len(servers) == 3 and all(r["value"][1] == "1" for r in servers),
              f"HAProxy's servers up: {servers}")
    finally:
        status = cluster.stop()
    cluster.check_stopped(status)
    check(prom_pid is None or not alive(prom_pid), "Prometheus still running after SIGTERM")
    print("ok")
    return 0


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--run", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--bot", required=True)
    parser.add_argument("--out", required=True)
    harness.main(parser, run)
