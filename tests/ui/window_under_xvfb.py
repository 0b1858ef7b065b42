#!/usr/bin/env python3
"""The real program under Xvfb against the scripted loopback server.

xdotool types the host and the port and presses the start button; the server must see the start
request and state requests; screenshots (kept in --out) must show the pad, the lander and the
gauge where the replies put them, and after "Zdar!" the green banner with the server's reason
under it. A second run starts against a port where nothing listens: the failure report opens,
and while it stays open a new port and a click start a game there, and the window closes on its
close request. Run by ctest through tests/support/with-xvfb.sh, which provides DISPLAY.
"""

import argparse
import os
import subprocess
import time

import harness
from harness import Failed, fresh_dir, stop, wait_for
from scripted_game_server import ScriptedServer, start_reply, state_reply
from window_scenarios import START_BUTTON, failure_report
from xvfb import (BLACK, GREEN, MAROON, OLIVE, WHITE, Screen, click, find_window, lander_picture,
                  window_origin, xdotool)


def fail(message):
    raise Failed(message)


def run(args):
    fresh_dir(args.out)

    # First game: the lander hangs at X 100, Y 80 (pixels 200, 160: picture at 180, 220) over
    # the pad from 50 to 70 (pixels 100 to 139), with half its fuel left.
    first = ScriptedServer(args.out, "first", {
        "start": start_reply(17, 100, 80, 0, 0, 500, 50, 70),
        "states": [state_reply(100, 80, 0, -1, 250)]})
    second = None
    app = None
    try:
        app = subprocess.Popen([args.orbelin])
        window = find_window("Orbelin")
        xdotool("windowfocus", window)
        time.sleep(0.5)  # the window maps and takes the focus; the host field is selected
        wx, wy = window_origin(window)
        print(f"window {window} at {wx},{wy}")

        # Host replaces the selected "localhost"; Tab twice reaches the port field.
        xdotool("type", "--delay", "30", "127.0.0.1")
        xdotool("key", "--delay", "50", "Tab", "Tab")
        xdotool("type", "--delay", "30", str(first.port))
        click(window, *START_BUTTON)

        reqs = wait_for("a start and three state requests",
                        lambda: (lambda r: r if len(r) >= 4 else None)(first.requests()))
        if reqs[0]["path"] != "/start":
            fail(f"first request was {reqs[0]}")
        if any(r["path"] != "/stav" or r["query"].get("id") != "17" for r in reqs[1:]):
            fail(f"state requests wrong: {reqs[1:]}")
        if reqs[0]["headers"].get("Host") != f"127.0.0.1:{first.port}":
            fail(f"typed host and port not used: {reqs[0]['headers']}")
        print(f"first server saw {len(reqs)} requests, e.g. {reqs[1]}")

        # The drawing of the state reply: pad, lander, gauge at 50%.
        area = (wx, wy + 50)

        def playing_shown():
            s = Screen(os.path.join(args.out, "playing.png"), os.path.join(args.out, "playing.ppm"))
            return s if s.at(area[0] + 353, area[1] + 8 + 97) == OLIVE else None

        screen = wait_for("the drawing", playing_shown, 15)
        px = lambda x, y: screen.at(area[0] + x, area[1] + y)
        for x in range(100, 140):
            for y in (398, 399):
                if px(x, y) != BLACK:
                    fail(f"pad pixel {x},{y} is {px(x, y)}")
        if px(141, 398) != WHITE or px(99, 398) != WHITE:
            fail("the pad reaches beyond 100..139")
        modul = lander_picture("Modul")
        for y in range(40):
            for x in range(40):
                if px(180 + x, 220 + y) != modul[y][x]:
                    fail(f"lander pixel {x},{y} at 180,220 is {px(180 + x, 220 + y)}")
        if px(353, 8 + 10) != BLACK:
            fail("the gauge's upper half is not empty")
        if px(50, 185) != WHITE:
            fail("the banner shows during the game")

        # Second game, on a second server that ends it with "Zdar!": a new port typed into the
        # port field, then a click on the start button (Space on it starts no game while one is
        # played).
        second = ScriptedServer(args.out, "second", {
            "start": start_reply(18, 60, 100, 0, 0, 300, 40, 80),
            "states": [state_reply(60, 90, 0, -2, 290), state_reply(60, 80, 0, -2, 280),
                       "Zdar!\r\nvy -1.5 within 2 at touchdown\r\n"]})
        xdotool("key", "Tab")
        xdotool("type", "--delay", "30", str(second.port))
        click(window, *START_BUTTON)
        reqs2 = wait_for("the second game's end",
                         lambda: (lambda r: r if len(r) >= 4 else None)(second.requests()))
        if reqs2[0]["path"] != "/start" or any(r["query"].get("id") != "18" for r in reqs2[1:]):
            fail(f"second game's requests wrong: {reqs2}")

        def banner_shown():
            s = Screen(os.path.join(args.out, "landed.png"), os.path.join(args.out, "landed.ppm"))
            count = sum(s.at(area[0] + x, area[1] + y) == GREEN
                        for y in range(168, 232) for x in range(0, 400))
            return (s, count) if count > 200 else None

        screen, green = wait_for("the green banner", banner_shown, 15)
        maroon = sum(screen.at(area[0] + x, area[1] + y) == MAROON
                     for y in range(168, 232) for x in range(0, 400))
        if maroon:
            fail(f"{maroon} maroon pixels in the banner")
        reason = sum(screen.at(area[0] + x, area[1] + y) == GREEN
                     for y in range(232, 248) for x in range(0, 400))
        if reason < 20:
            fail(f"the reason's line under the banner has {reason} green pixels")
        # The game has ended: no further requests once the timer is off.
        settled = len(second.requests())
        time.sleep(0.5)
        if len(second.requests()) != settled or settled != 4:
            fail(f"requests after Zdar!: {len(second.requests())}, expected 4")
        print(f"banner: {green} green pixels, reason {reason}; second server saw {settled} "
              "requests")
        print("screenshots in " + args.out)
        return 0
    finally:
        stop(app)
        first.stop()
        if second:
            second.stop()


def report(args):
    failure_report(args.out, lambda env: subprocess.Popen([args.orbelin], env=env))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--orbelin", required=True)
    parser.add_argument("--out", required=True)
    harness.main(parser, run, report)
