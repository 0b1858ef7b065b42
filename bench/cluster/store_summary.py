#!/usr/bin/env python3
"""The summary of run-store.sh: for each target its requests/s, p50 and p99 (medians of the
rounds) and the failed replies (all rounds together).
    store_summary.py DIR ROUNDS NAME...   (reads DIR/NAME.ROUND.txt, wrk --latency output with
                                           stav.lua's line of games)"""
import re
import statistics
import sys

UNITS = {"us": 1e-6, "ms": 1e-3, "s": 1.0}


def latency(text, percent):
    value, unit = re.search(rf"^\s*{percent}%\s+([0-9.]+)(us|ms|s)\s*$", text, re.M).groups()
    return float(value) * UNITS[unit] * 1e6


def read(path):
    text = open(path).read()
    rps = float(re.search(r"^Requests/sec:\s*([0-9.]+)", text, re.M).group(1))
    failures = int(re.search(r"(\d+) failures", text).group(1))
    return rps, latency(text, 50), latency(text, 99), failures


def main():
    folder, rounds, names = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    runs = {n: [read(f"{folder}/{n}.{r}.txt") for r in range(1, rounds + 1)] for n in names}
    print(f"{'target':<22} {'req/s':>9} {'p50 us':>8} {'p99 us':>8} {'failed':>7}   "
          "rounds (req/s)")
    for n in names:
        med = [statistics.median(r[i] for r in runs[n]) for i in range(3)]
        failed = sum(r[3] for r in runs[n])
        each = ", ".join(f"{r[0]:,.0f}" for r in runs[n])
        print(f"{n:<22} {med[0]:>9,.0f} {med[1]:>8.0f} {med[2]:>8.0f} {failed:>7}   {each}")


if __name__ == "__main__":
    main()
