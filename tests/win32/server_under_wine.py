#!/usr/bin/env python3
"""orbelin-server.exe under Wine: it starts, answers /start, and the Linux bot plays 20
autopilot games against it that all end; --listen values that are no address are refused.

    server_under_wine.py --server EXE --prefix WINEPREFIX [--bot BOT]

Without --bot (or when the bot is not built) only the start is checked.
"""

import argparse
import json
import os
import re
import socket
import subprocess

import harness
import wine
from harness import Failed, listening_port, stop

GAMES = 20


def get(port, target):
    """One GET on a fresh connection; the status line and the body."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as conn:
        conn.sendall(f"GET {target} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                     "Connection: close\r\n\r\n".encode())
        data = b""
        while chunk := conn.recv(65536):
            data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    return head.split(b"\r\n")[0].decode(), body.decode()


def check_refused_addresses(args):
    """--listen values that are no plain IPv4 or IPv6 address are usage errors, as on Linux,
    although Windows' own address reader takes them (a port after the address, brackets, a
    short IPv4 form)."""
    for text in ["127.0.0.1:9000", "[::1]", "[::1]:9000", "127.1", "localhost"]:
        run = wine.start(args.prefix, args.server, "--listen", text, "--port", "0",
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
        try:
            out, err = run.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            stop(run)
            raise Failed(f"--listen {text}: the server went on running")
        expected = (f"orbelin-server: bad value '{text}' for --listen (an IPv4 or IPv6 address)\n"
                    "Try 'orbelin-server --help'.\n")
        if run.returncode != 2 or out or err != expected:
            raise Failed(f"--listen {text}: exit {run.returncode}, stdout {out!r}, stderr {err!r}")
    print("the --listen values that are no address are refused")


def run(args):
    wine.prepare(args.prefix)
    check_refused_addresses(args)
    # The bot's 20 games at once and the /start before them: past the new games one address may
    # start at once (20), so that limit is taken off.
    server = wine.start(args.prefix, args.server, "--port", "0", "--clock", "step", "--seed",
                        "7", "--start-rate-per-address", "0", stdout=subprocess.PIPE,
                        stderr=subprocess.DEVNULL, text=True)
    try:
        port = listening_port(server, 60)
        status, body = get(port, "/start")
        lines = body.rstrip("\r\n").split("\r\n")
        if status != "HTTP/1.1 200 OK" or len(lines) != 5 or not re.fullmatch(r"-?\d+", lines[0]):
            raise Failed(f"/start gave {status!r} with {body!r}")
        print(f"server on port {port}: /start gave game {lines[0]}")

        if not args.bot or not os.path.exists(args.bot):
            print("no Linux bot built: the games are not played")
            return 0
        bot = subprocess.run([args.bot, "--port", str(port), "--games", str(GAMES), "--autopilot",
                              "--interval", "0", "--json"],
                             capture_output=True, text=True, timeout=240)
        games = [json.loads(x) for x in bot.stdout.splitlines() if x.strip()]
        outcomes = [g.get("outcome") for g in games]
        print(f"bot exit {bot.returncode}; outcomes {outcomes}")
        if bot.returncode != 0 or len(games) != GAMES or None in outcomes:
            raise Failed(f"not every game ended: {bot.stdout} {bot.stderr}")
        return 0
    finally:
        stop(server)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--bot")
    harness.main(parser, run)
