#!/usr/bin/env python3
"""The summary of run-scaling.sh: for each target the medians of its rounds (requests/s, p99,
the busy cores of every piece, HAProxy's CPU time per request), the failed replies of all
rounds, then the goals checked on those medians.
    scaling_summary.py DIR ROUNDS HZ NAME...   (reads DIR/NAME.ROUND.txt: wrk --latency output,
                                                then "cpu ROLE PID TICKS" lines and "wrk U S R")
"""
import re
import statistics
import sys

UNITS = {"us": 1e-6, "ms": 1e-3, "s": 1.0}


def read(path, hz):
    text = open(path).read()
    run = {"rps": float(re.search(r"^Requests/sec:\s*([0-9.]+)", text, re.M).group(1))}
    run["requests"] = int(re.search(r"^\s*(\d+) requests in", text, re.M).group(1))
    value, unit = re.search(r"^\s*99%\s+([0-9.]+)(us|ms|s)\s*$", text, re.M).groups()
    run["p99"] = float(value) * UNITS[unit] * 1e3
    failed = re.search(r"(\d+) failures", text)
    matched = re.search(r"replies matched: (\d+) of (\d+)", text)
    run["failed"] = int(failed.group(1)) if failed else int(matched.group(2)) - int(matched.group(1))
    non2xx = re.search(r"Non-2xx or 3xx responses: (\d+)", text)
    run["failed"] = max(run["failed"], int(non2xx.group(1)) if non2xx else 0)
    user, system, real = map(float, re.search(r"^wrk ([0-9.]+) ([0-9.]+) ([0-9.]+)$", text, re.M).groups())
    run["wall"] = real
    commands = re.search(r"^redis-commands (\d+)$", text, re.M)
    run["commands"] = int(commands.group(1)) / run["requests"] if commands else 0.0
    run["wrk"] = (user + system) / real
    run["cpu"] = [(role, int(ticks) / hz / real) for role, _, ticks in
                  re.findall(r"^cpu (\S+) (\d+) (\d+)$", text, re.M)]
    return run


def median(values):
    return statistics.median(values) if values else 0.0


def main():
    folder, rounds, hz, names = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
    runs = {n: [read(f"{folder}/{n}.{r}.txt", hz) for r in range(1, rounds + 1)] for n in names}
    summary = {}
    print(f"{'target':<17} {'req/s':>9} {'p99 ms':>7} {'failed':>6} {'wrk':>5} {'HAProxy':>7} "
          f"{'us/req':>6}  {'servers (cores each)':<24} {'Redis (cores each)':<26} {'cmd/req':>7}  "
          "rounds (req/s)")
    for n in names:
        rs = runs[n]
        s = {k: median([r[k] for r in rs]) for k in ("rps", "p99", "wrk", "commands")}
        s["failed"] = sum(r["failed"] for r in rs)

        def each(role):  # the median busy cores of each process of a role, in its order
            count = len([c for c in rs[0]["cpu"] if c[0] == role])
            return [median([[c[1] for c in r["cpu"] if c[0] == role][i] for r in rs])
                    for i in range(count)]

        s["haproxy"] = each("haproxy")
        s["servers"] = each("server")
        s["redis"] = each("redis") + each("master")
        s["replicas"] = each("replica")
        us = [r["cpu"][0][1] * r["wall"] / r["requests"] * 1e6 for r in rs
              if r["cpu"] and r["cpu"][0][0] == "haproxy"]
        s["us"] = median(us)
        summary[n] = s
        cores = lambda xs: " ".join(f"{x:.2f}" for x in xs) or "-"
        redis = cores(s["redis"]) + (f" +{sum(s['replicas']):.2f} repl." if s["replicas"] else "")
        print(f"{n:<17} {s['rps']:>9,.0f} {s['p99']:>7.2f} {s['failed']:>6} {s['wrk']:>5.2f} "
              f"{cores(s['haproxy']):>7} {s['us'] if s['us'] else 0:>6.1f}  "
              f"{cores(s['servers']):<24} {redis:<26} {s['commands']:>7.2f}  "
              + ", ".join(f"{r['rps']:,.0f}" for r in rs))

    def ratio(a, b):
        return summary[a]["rps"] / summary[b]["rps"] if a in summary and b in summary else None

    def each_round(a, b):  # the same ratio within each round: the rounds measured side by side
        if a not in runs or b not in runs:
            return ""
        return " (rounds: " + ", ".join(f"{x['rps'] / y['rps']:.2f}"
                                        for x, y in zip(runs[a], runs[b])) + ")"

    print()
    goals = []
    if "rcluster-4" in summary:
        busiest = max(summary["rcluster-4"]["redis"])
        rounds_busiest = ", ".join(
            f"{max(c[1] for c in r['cpu'] if c[0] == 'master'):.2f}" for r in runs["rcluster-4"])
        goals.append(("Redis Cluster, 4 servers: no master above 0.7 of a core",
                      f"busiest {busiest:.2f} (rounds: {rounds_busiest})", busiest <= 0.7))
    for one in ("redis-4", "redis-2"):
        r = ratio("rcluster-4", one)
        if r is not None:
            goals.append((f"Redis Cluster, 4 servers: at least 1.5 x one Redis ({one})",
                          f"{r:.2f} x{each_round('rcluster-4', one)}", r >= 1.5))
            break
    # HAProxy's ceilings as measured with a wrk thread per core, and (-t64) under the cluster
    # rows' own load, a wrk thread per connection: the goal is checked against both.
    shapes = (("", "wrk -t4"), ("-t64", "wrk -t64, the cluster rows' load"))
    for n in ("memory-4", "rcluster-4", "redis-4", "rcluster-4-cookie"):
        for suffix, shape in shapes:
            r = ratio(n, "haproxy-alone" + suffix)
            if r is not None:
                goals.append((f"{n}: at least 0.85 of HAProxy alone ({shape})",
                              f"{r:.2f}{each_round(n, 'haproxy-alone' + suffix)}", r >= 0.85))
    for n in ("memory-4", "rcluster-4", "redis-4"):
        for suffix, shape in shapes:
            r = ratio(n, "haproxy-proxy" + suffix)
            if r is not None:
                goals.append((f"{n}: of HAProxy as a proxy in front of servers that cost nothing "
                               f"({shape})",
                               f"{r:.2f}{each_round(n, 'haproxy-proxy' + suffix)}", r >= 0.85))
    for text, value, met in goals:
        print(f"{'met    ' if met else 'MISSED '} {text}: {value}")

if __name__ == "__main__":
    main()
