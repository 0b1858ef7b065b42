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
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xvfb_window import (BLACK, GREEN, MAROON, OLIVE, WHITE, Failed, Screen,  # noqa: E402
                         close_request, find_window, lander_picture, stop, wait_for,
                         window_origin, windows_named, xdotool)
from xvfb_window import ScriptedServer as Server  # noqa: E402


def fail(message):
    raise Failed(message)


def state(x, y, vx, vy, fuel):
    return f"0\r\n{x} {y}\r\n{vx} {vy}\r\n{fuel}"


def run(args):
    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)

    # First game: the lander hangs at X 100, Y 80 (pixels 200, 160: picture at 180, 220) over
    # the pad from 50 to 70 (pixels 100 to 139), with half its fuel left.
    first = Server(args.server, args.out, "first", {
        "start": "17\r\n100 80\r\n0 0\r\n500\r\n50 70",
        "states": [state(100, 80, 0, -1, 250)]})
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
        xdotool("mousemove", "--window", window, "341", "24", "click", "1")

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
        # port field, then Space on the start button.
        second = Server(args.server, args.out, "second", {
            "start": "18\r\n60 100\r\n0 0\r\n300\r\n40 80",
            "states": [state(60, 90, 0, -2, 290), state(60, 80, 0, -2, 280),
                       "Zdar!\r\nvy -1.5 within 2 at touchdown\r\n"]})
        xdotool("key", "Tab")
        xdotool("type", "--delay", "30", str(second.port))
        xdotool("key", "--delay", "50", "shift+Tab", "space")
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


def free_port():
    """A loopback port with nothing listening on it."""
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run_report(args, start_app=lambda args, env: subprocess.Popen([args.orbelin], env=env)):
    """Nothing listens: the report opens, and the window stays usable while it is open.
    start_app(args, env) starts the program (the Windows window's test starts it under Wine)."""
    out = os.path.join(args.out, "report")
    os.makedirs(out)
    server = None
    app = None
    # This run lets the program end by itself. Under LeakSanitizer, libdbus (which Qt loads for
    # the desktop's services) keeps a buffer to the end: not ours, and suppressed.
    suppressions = os.path.join(out, "lsan.supp")
    with open(suppressions, "w", encoding="utf-8") as f:
        f.write("leak:libdbus-1.so\n")
    env = dict(os.environ)
    env["LSAN_OPTIONS"] = ":".join(filter(None, [env.get("LSAN_OPTIONS"),
                                                 "suppressions=" + suppressions]))
    try:
        app = start_app(args, env)
        window = find_window("Orbelin")
        xdotool("windowfocus", "--sync", window)
        time.sleep(0.5)
        xdotool("type", "--delay", "30", "127.0.0.1")
        xdotool("key", "--delay", "50", "Tab", "Tab")
        nothing = free_port()
        xdotool("type", "--delay", "30", str(nothing))
        xdotool("mousemove", "--window", window, "341", "24", "click", "1")
        report = wait_for("the failure report",
                          lambda: [w for w in windows_named("Orbelin") if w != window], 15)[0]
        print(f"report {report} open over window {window}")

        # While it stays open: a new port typed into the port field, then a click on the start
        # button, start a game on the server there.
        server = Server(args.server, out, "after-report", {
            "start": "19\r\n100 80\r\n0 0\r\n500\r\n50 70",
            "states": [state(100, 80, 0, -1, 250)]})
        xdotool("windowfocus", "--sync", window)
        xdotool("mousemove", "--window", window, "200", "35", "click", "1")  # the port field
        xdotool("key", "ctrl+a")
        xdotool("type", "--delay", "30", str(server.port))
        xdotool("mousemove", "--window", window, "341", "24", "click", "1")
        reqs = wait_for("the start on the new port", lambda: server.requests(), 15)
        if reqs[0]["path"] != "/start":
            fail(f"the new port's first request was {reqs[0]}")
        shown = windows_named("Orbelin")
        if report not in shown or len(shown) != 2:
            fail(f"expected the window and its one report, saw windows {shown}")
        print(f"the new port {server.port} saw the start with the report still open")

        # The window closes on its close request while the report is open.
        close_request(window)
        try:
            status = app.wait(10)
        except subprocess.TimeoutExpired:
            fail("the window did not close on its close request while a report was open")
        if status != 0:
            fail(f"the program ended with {status}")
        print("the window closed on its close request")
        return 0
    finally:
        stop(app)
        if server:
            server.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--orbelin", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--out", required=True)
    try:
        args = parser.parse_args()
        return run(args) or run_report(args)
    except Failed as failure:
        print("FAIL: " + str(failure), file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
