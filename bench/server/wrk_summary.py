#!/usr/bin/env python3
"""The summary of run-wrk.sh: for each target its requests/s and p99 in every round, their
medians, the server's CPU time per request (user and system, which a busy machine disturbs less
than the throughput) and wrk's own (with how many cores it kept busy), and orbelin-server (and the baseline) against nginx's fixed body, as the
median of the rounds' ratios.
    wrk_summary.py DIR ROUNDS NAME...   (reads DIR/NAME.ROUND.txt, wrk --latency output)"""
import re
import statistics
import sys

UNITS = {"us": 1e-6, "ms": 1e-3, "s": 1.0}


def read(path):
    text = open(path).read()
    rps = float(re.search(r"^Requests/sec:\s*([0-9.]+)", text, re.M).group(1))
    value, unit = re.search(r"^\s*99%\s+([0-9.]+)(us|ms|s)\s*$", text, re.M).groups()
    return rps, float(value) * UNITS[unit] * 1e6


def cpu(path):
    """(user, system) CPU microseconds per request of the server during the run."""
    text = open(path).read()
    requests = int(re.search(r"^\s*(\d+) requests in", text, re.M).group(1))
    u0, s0, u1, s1, tick = map(int, re.search(r"^cpu ticks: (.*)$", text, re.M).group(1).split())
    return (u1 - u0) / tick / requests * 1e6, (s1 - s0) / tick / requests * 1e6


def wrk_cpu(path):
    """(CPU microseconds per request, cores busy) of wrk itself during the run, or None."""
    text = open(path).read()
    found = re.search(r"^wrk cpu seconds: ([0-9.]+) ([0-9.]+) ([0-9.]+)$", text, re.M)
    if not found:
        return None
    requests = int(re.search(r"^\s*(\d+) requests in", text, re.M).group(1))
    user, system, real = map(float, found.groups())
    return (user + system) / requests * 1e6, (user + system) / real


def main():
    folder, rounds, names = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    runs = {n: [read(f"{folder}/{n}.{r}.txt") for r in range(1, rounds + 1)] for n in names}
    print(f"{'target':<16} {'req/s (median)':>15} {'p99 us (median)':>16}   rounds (req/s, p99 us)")
    for n in names:
        rps = statistics.median(r for r, _ in runs[n])
        p99 = statistics.median(p for _, p in runs[n])
        each = ", ".join(f"{r:,.0f}/{p:.0f}" for r, p in runs[n])
        print(f"{n:<16} {rps:>15,.0f} {p99:>16.0f}   {each}")
    print(f"{'target':<16} {'CPU us per request, user + system (median of the rounds)':>58}")
    for n in names:
        each = [cpu(f"{folder}/{n}.{r}.txt") for r in range(1, rounds + 1)]
        user = statistics.median(u for u, _ in each)
        system = statistics.median(s for _, s in each)
        line = f"{n:<16} {user:>8.2f} + {system:.2f} = {statistics.median(u + s for u, s in each):.2f}"
        client = [c for c in (wrk_cpu(f"{folder}/{n}.{r}.txt") for r in range(1, rounds + 1)) if c]
        if client:
            line += (f"   wrk: {statistics.median(c for c, _ in client):.2f} us, "
                     f"{statistics.median(b for _, b in client):.2f} cores busy")
        print(line)
    for n in [n for n in names if n in ("orbelin-server", "baseline")]:
        ratios = [a[0] / b[0] for a, b in zip(runs[n], runs["nginx"])]
        p99s = [a[1] / b[1] for a, b in zip(runs[n], runs["nginx"])]
        print(f"{n} / nginx fixed body: throughput {statistics.median(ratios):.2f} "
              f"(rounds {', '.join(f'{x:.2f}' for x in ratios)}), "
              f"p99 {statistics.median(p99s):.2f} (rounds {', '.join(f'{x:.2f}' for x in p99s)})")


if __name__ == "__main__":
    main()
