#!/usr/bin/env python3
"""The real window against the real game server on an X display (run it under with-xvfb.sh).

    window_vs_server_xvfb.py --orbelin build/orbelin --server build/orbelin-server --out DIR
        [--wine-prefix PREFIX]   (--orbelin is orbelin.exe, run under Wine in PREFIX)

The server runs with a step clock and a fixed seed, strong gravity and a low start, so a game
ends within seconds. xdotool types the server's address and starts the game, then holds the Up
arrow with the focus in the host field: the server must see the main engine in the state
requests and the window must draw the lander with its flame. Let go, the lander falls: the
server ends the game with "Krach!", the window shows the maroon "Moon!!" banner and sends no
more requests. Pressing the start button again starts a second game and takes the banner away.
Screenshots and both programs' logs are kept in DIR.
"""

import argparse
import os
import re
import subprocess
import time
from urllib.parse import parse_qs

import harness
import wine
from harness import LISTENING, Failed, fresh_dir, stop, wait_for
from xvfb import (GREEN, MAROON, WHITE, Screen, find_window, lander_picture, window_origin,
                  xdotool)

SEED = "7"
# Gravity 3 from Y 60: about six seconds of free fall. The main engine beats gravity by 1, so
# while Up is held the lander slows its fall and cannot reach the ground, however long the
# checks take; once let go it hits the ground far too fast to land.
FLIGHT = ["--gravity", "3", "--main-thrust", "4", "--start-y", "60"]
# Generous: the sanitizer build on a loaded machine is several times slower.
WAIT = 90
# The play area's place in the window, and the banner's two lines in the play area.
AREA_TOP = 50
FIRST_LINE, SECOND_LINE = range(168, 200), range(200, 232)

START = re.compile(r"^game (\d+) start x=(\S+) y=(\S+) vx=(\S+) pad=(\S+)$")
END = re.compile(r"^game (\d+) end (\S+) ticks=(\d+) (.*)$")
STATE = re.compile(r"^request GET /stav\?(\S+) -> (\d+)$")


class ServerLog:
    """The server's standard error: game starts and ends, and one line per request."""

    def __init__(self, path):
        self.path = path

    def lines(self):
        if not os.path.exists(self.path):
            return []
        with open(self.path, encoding="utf-8", errors="replace") as f:
            return [line[:-1] for line in f if line.endswith("\n")]

    def starts(self):
        return [{"id": m[1], "x": float(m[2]), "vx": float(m[4])}
                for m in map(START.match, self.lines()) if m]

    def ends(self):
        return [{"id": m[1], "outcome": m[2], "ticks": int(m[3]), "why": m[4]}
                for m in map(END.match, self.lines()) if m]

    def states(self, game_id=None):
        """(flags, status) of the state requests, "100" meaning only the main engine held."""
        found = []
        for m in map(STATE.match, self.lines()):
            if not m:
                continue
            q = {k: v[0] for k, v in parse_qs(m[1]).items()}
            if game_id is None or q.get("id") == game_id:
                flags = q.get("nahoru", "?") + q.get("doleva", "?") + q.get("doprava", "?")
                found.append((flags, m[2]))
        return found


def banner_pixels(screen, origin, rows, colour):
    ax, ay = origin[0], origin[1] + AREA_TOP
    return sum(screen.at(ax + x, ay + y) == colour for y in rows for x in range(400))


def glyph_columns(screen, origin, rows):
    """Runs of neighbouring play-area columns with ink (anything but the white ground) in the
    given rows: one per letter, as long as the letters do not touch."""
    ax, ay = origin[0], origin[1] + AREA_TOP
    inked = [any(screen.at(ax + x, ay + y) != WHITE for y in rows) for x in range(400)]
    runs, start = [], None
    for x, ink in enumerate(inked + [False]):
        if ink and start is None:
            start = x
        elif not ink and start is not None:
            runs.append((start, x - 1))
            start = None
    return runs


def find_lander(screen, origin, name):
    """Where the picture stands in the play area, in play-area pixels."""
    ax, ay = origin[0], origin[1] + AREA_TOP
    return [(x - ax, y - ay) for x, y in screen.find(lander_picture(name), ax - 40, ay - 50,
                                                     440, 450)]


def run(args):
    fresh_dir(args.out)
    shot = lambda name: Screen(os.path.join(args.out, name + ".png"),
                               os.path.join(args.out, name + ".ppm"))
    log = ServerLog(os.path.join(args.out, "server.log"))
    listening = os.path.join(args.out, "server.out")
    server = app = None
    up_held = False
    try:
        with open(listening, "w") as out, open(log.path, "w") as err:
            server = subprocess.Popen([args.server, "--port", "0", "--clock", "step", "--seed",
                                       SEED, "-v", *FLIGHT], stdout=out, stderr=err)

        def read_port():
            if server.poll() is not None:
                raise Failed(f"the server ended at once with {server.returncode}")
            with open(listening, encoding="utf-8") as f:
                m = LISTENING.match(f.read())
            return m and m[1]

        port = wait_for("the server's port", read_port, WAIT)
        with open(os.path.join(args.out, "orbelin.log"), "w") as app_log:
            command = [args.orbelin]
            if args.wine_prefix:  # orbelin.exe under Wine, in that prefix
                command = [wine.WINE_RUN, args.wine_prefix, args.orbelin]
            app = subprocess.Popen(command, stdout=app_log, stderr=subprocess.STDOUT)
        window = find_window("Orbelin", WAIT)
        xdotool("windowfocus", "--sync", window)
        origin = window_origin(window)
        print(f"server on port {port}; window {window} at {origin}", flush=True)

        # Host field (focused, text selected), Tab twice to the port field, back to the start
        # button, Space; then back to the host field, where the arrow keys only move the cursor.
        xdotool("key", "ctrl+a")
        xdotool("type", "--delay", "20", "127.0.0.1")
        xdotool("key", "Tab", "Tab")
        xdotool("key", "ctrl+a")
        xdotool("type", "--delay", "20", port)
        xdotool("key", "shift+Tab")
        xdotool("key", "space")
        xdotool("key", "shift+Tab")
        game = wait_for("the game's start", lambda: log.starts(), WAIT)[0]
        gid = game["id"]
        print(f"game {gid} started at X {game['x']}, Vx {game['vx']}", flush=True)

        # Up held: the state requests carry the main engine, the window shows the flame.
        xdotool("keydown", "Up")
        up_held = True
        wait_for("four state requests with the main engine",
                 lambda: sum(f == "100" for f, _ in log.states(gid)) >= 4, WAIT)

        def flame_shown():
            s = shot("flame")
            found = find_lander(s, origin, "ModulNahoru")
            return (s, found) if found else None

        screen, where = wait_for("the lander with its flame", flame_shown, WAIT, 0.2)
        requests_so_far = len(log.states(gid))
        if log.ends():
            raise Failed(f"the game ended while Up was held: {log.ends()}")
        xdotool("keyup", "Up")
        up_held = False
        if len(where) != 1:
            raise Failed(f"the flame picture is drawn {len(where)} times: {where}")
        (left, top), = where
        # The picture's left edge is 20 pixels left of 2 X; X has moved by Vx per second since.
        drift = 2 * abs(game["vx"]) * 0.05 * requests_so_far + 2
        if abs(left + 20 - 2 * game["x"]) > drift:
            raise Failed(f"the lander is drawn at {left},{top}, the server has it near "
                         f"X {game['x']} (pixel {2 * game['x']:.0f} +- {drift:.0f})")
        if find_lander(screen, origin, "Modul"):
            raise Failed("the lander without flame is drawn beside the one with it")
        if banner_pixels(screen, origin, FIRST_LINE, MAROON):
            raise Failed("the banner shows during the game")
        print(f"flame drawn at {left},{top} after {requests_so_far} state requests", flush=True)

        # Let go: the lander falls and crashes; the window shows the maroon banner.
        end = wait_for("the game's end", lambda: log.ends(), WAIT)[0]
        if end["id"] != gid or end["outcome"] != "Krach!":
            raise Failed(f"the game ended otherwise: {end}")
        print(f"game {gid} ended: {end['outcome']} ticks={end['ticks']} {end['why']}", flush=True)

        def banner_shown():
            s = shot("crashed")
            return s if banner_pixels(s, origin, SECOND_LINE, MAROON) > 50 else None

        screen = wait_for("the maroon banner", banner_shown, WAIT, 0.2)
        first_line = glyph_columns(screen, origin, FIRST_LINE)
        second_line = glyph_columns(screen, origin, SECOND_LINE)
        print(f"banner letters: first line {len(first_line)}, second line {second_line}",
              flush=True)
        if banner_pixels(screen, origin, range(168, 232), GREEN):
            raise Failed("green pixels in the crash banner")
        # "Moon!!": six letters, centred, far narrower than "We have a winner!!" above it.
        if len(second_line) != 6:
            raise Failed(f"the second banner line has {len(second_line)} letters, not Moon!!'s 6")
        width2 = second_line[-1][1] - second_line[0][0]
        middle2 = (second_line[-1][1] + second_line[0][0]) / 2
        if not first_line or width2 * 2 > first_line[-1][1] - first_line[0][0]:
            raise Failed(f"banner lines {first_line} and {second_line}: not Moon!! under a "
                         "longer first line")
        if abs(middle2 - 199.5) > 8:
            raise Failed(f"the second banner line is not centred: {second_line}")
        if find_lander(screen, origin, "ModulNahoru"):
            raise Failed("the flame still shows after the crash")
        landed_at = find_lander(screen, origin, "Modul")
        if len(landed_at) != 1 or landed_at[0][1] < 300:
            raise Failed(f"the falling lander is not drawn near the ground: {landed_at}")

        # The game is over: the state requests it answered and not one more.
        states = log.states(gid)
        if len(states) != end["ticks"] or any(status != "200" for _, status in states):
            raise Failed(f"{len(states)} state requests for {end['ticks']} ticks: {states}")
        flags = "".join(f[0] for f, _ in states)
        if not re.fullmatch(r"0*1+0+", flags):
            raise Failed(f"main engine flags over the game: {flags}")
        time.sleep(1.0)  # a second of silence: the timer would have sent 20 requests
        if len(log.states()) != len(states) or len(log.starts()) != 1:
            raise Failed(f"requests after the end: {log.lines()[-5:]}")
        print(f"{len(states)} state requests, main engine {flags.count('1')} of them",
              flush=True)

        # The start button again (Tab from the host field, Space): a second game, no banner.
        xdotool("key", "Tab")
        xdotool("key", "space")
        second = wait_for("the second game's start",
                          lambda: (lambda s: s[1] if len(s) > 1 else None)(log.starts()), WAIT)
        if second["id"] == gid:
            raise Failed(f"the second game has the first one's id {gid}")
        wait_for("the second game's state requests", lambda: len(log.states(second["id"])) >= 3,
                 WAIT)

        def banner_gone():
            s = shot("second-game")
            return s if not banner_pixels(s, origin, range(168, 232), MAROON) and find_lander(
                s, origin, "Modul") else None

        wait_for("the second game's drawing without the banner", banner_gone, WAIT, 0.2)
        print(f"second game {second['id']} started at X {second['x']}", flush=True)
        if app.poll() is not None:
            raise Failed(f"the window ended early with {app.returncode}")
        status = stop(server)
        server = None
        if status != 0:
            raise Failed(f"the server ended with {status} on SIGTERM")
        print("screenshots in " + args.out)
        return 0
    finally:
        if up_held:
            subprocess.run(["xdotool", "keyup", "Up"], capture_output=True, timeout=30)
        stop(app)
        stop(server)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--orbelin", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--wine-prefix", help="run --orbelin (a Windows program) under Wine")
    harness.main(parser, run)
