#!/usr/bin/env python3
"""orbelin-bot.exe under Wine against the Linux server: its --version; autopilot games on the
eager timer and on the message loop's timer that all end; against a port where nothing listens,
a game that ends as failed after --start-tries; Ctrl+C (Wine hands the console the
SIGINT it gets) stops the run with the report of the games so far and exit status 130. Every run
has its standard input at /dev/null, and the longest (150 games without pause, some twenty
seconds) must end by itself: nothing but a real Ctrl+C stops the bot.

    bot_under_wine.py --bot EXE --prefix WINEPREFIX --server LINUX_SERVER
"""

import argparse
import json
import re
import subprocess
import time

import harness
import wine
from harness import Failed, listening_port, stop

ENDS = ("Zdar!", "Krach!")


def bot(args, port, *options, timeout=120):
    """A finished run of the bot: exit status and its JSON lines."""
    run = wine.start(args.prefix, args.bot, "--port", str(port), "--json", *options,
                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                     text=True)
    out, err = run.communicate(timeout=timeout)
    return run.returncode, [json.loads(x) for x in out.splitlines() if x.strip()], err


def check_version(args):
    run = wine.start(args.prefix, args.bot, "--version", stdin=subprocess.DEVNULL,
                     stdout=subprocess.PIPE, text=True)
    out, _ = run.communicate(timeout=60)
    if run.returncode != 0 or not re.fullmatch(r"orbelin-bot \d+\.\d+(\.\d+)?\n", out):
        raise Failed(f"--version gave {run.returncode} {out!r}")
    print(f"--version: {out.strip()}")


def check_games(args, port):
    # --interval 0 ticks from posted calls, --interval 5 from the message loop's timer.
    for interval, games in (("0", 5), ("5", 2), ("0", 150)):
        began = time.monotonic()
        status, played, err = bot(args, port, "--games", str(games), "--autopilot",
                                  "--interval", interval, timeout=240)
        outcomes = [g.get("outcome") for g in played]
        print(f"--interval {interval}, {games} games: exit {status} after "
              f"{time.monotonic() - began:.1f} s, outcomes {set(outcomes)}, stderr {err!r}")
        if "stopped by" in err:
            raise Failed(f"stopped with nobody asking: {err!r}")
        if status != 0 or len(played) != games or any(o not in ENDS for o in outcomes):
            raise Failed(f"not every game ended: {played} {err}")
        if any(g["failure_count"] for g in played):
            raise Failed(f"failures in a game: {played}")


def check_failed_start(args, _port):
    """A port where nothing listens: the start is tried three times, 50 and 100 ms apart on the
    message loop's timers, and the game ends as failed."""
    refused = harness.free_port()
    for interval in ("0", "20"):
        status, played, err = bot(args, refused, "--start-tries", "3", "--interval", interval)
        print(f"nothing listening, --interval {interval}: exit {status}, {played}")
        if status != 1 or len(played) != 1 or played[0]["outcome"] != "failed" or \
                played[0]["failure_count"] != 3:
            raise Failed(f"a start that fails gave {status} {played} {err!r}")


def check_ctrl_c(args, port):
    run = wine.start(args.prefix, args.bot, "--port", str(port), "--json", "--games", "2",
                     "--autopilot", "--interval", "200", stdin=subprocess.DEVNULL,
                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        time.sleep(4)  # Wine's start, and a few ticks
        run.send_signal(2)
        out, err = run.communicate(timeout=30)
    finally:
        stop(run)
    played = [json.loads(x) for x in out.splitlines() if x.strip()]
    print(f"Ctrl+C: exit {run.returncode}, {err.strip()!r}, ticks {[g['ticks'] for g in played]}")
    if run.returncode != 130 or "orbelin-bot: stopped by Ctrl+C" not in err:
        raise Failed(f"Ctrl+C gave {run.returncode} {err!r}")
    if len(played) != 2 or any(g["outcome"] is not None or g["ticks"] < 1 for g in played):
        raise Failed(f"the report of the games so far is not {played}")


def run(args):
    # Up to 150 games at once from one address: past the limits per address, taken off.
    server = subprocess.Popen([args.server, "--port", "0", "--clock", "step", "--seed", "7",
                               "--max-games-per-address", "0", "--start-rate-per-address", "0",
                               "--max-connections-per-address", "0"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        port = listening_port(server, 30)
        check_version(args)
        check_games(args, port)
        check_failed_start(args, port)
        check_ctrl_c(args, port)
        return 0
    finally:
        stop(server)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--bot", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--server", required=True)
    harness.main(parser, run)
