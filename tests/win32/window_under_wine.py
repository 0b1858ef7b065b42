#!/usr/bin/env python3
"""orbelin.exe under Wine on Xvfb against the scripted loopback server.

xdotool types the host and the port (a letter refused, then a step up with the Up key and one
with a click on the upper arrow) and presses the start button. The server must see the start request byte for byte as the Linux
client writes it, then state requests every 50 ms; screenshots (kept in --out) must show the
pad, the lander and the gauge where the replies put them (also in an enlarged window), the green
banner after "Zdar!" and the maroon one after "Krach!", with the server's reason under the
banner when it gives one, and the lander over the read-outs covering all but the fuel's, which
lies over it. Then the failure-report scenario both windows go through
(tests/support/window_scenarios.py): nothing listens, the report opens, and while it stays open a new port and a click start a game there, and the window
closes on its close request. Then the decimal separator of the regional settings, and last an
arrow held down for a second, which steps as its repeat timings say. Run by ctest
through tests/support/with-xvfb.sh, which provides DISPLAY.
"""

import argparse
import os
import random
import select
import socket
import statistics
import subprocess
import time

import harness
import wine
from harness import Failed, fresh_dir, stop, wait_for
from scripted_game_server import ScriptedServer, start_reply, state_reply
from window_scenarios import START_BUTTON, failure_report
from xvfb import (BLACK, GREEN, MAROON, OLIVE, WHITE, Screen, click, find_window, lander_picture,
                  window_origin, windows_named, xdotool)

START_REQUEST = ("GET /start HTTP/1.1\r\nContent-Type: text/html\r\nHost: 127.0.0.1:{port}\r\n"
                 "Accept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                 "\r\n")
# The middle of the port field's upper arrow button, in the window's client area.
UPPER_ARROW = ("263", "30")


def run(args):
    fresh_dir(args.out)
    servers = []

    def server(name, script):
        servers.append(ScriptedServer(args.out, name, script))
        return servers[-1]

    # First game: the lander hangs at X 100, Y 80 (pixels 200, 160: picture at 180, 220) over
    # the pad from 50 to 70 (pixels 100 to 139), with half its fuel left.
    first = server("first", {"start": start_reply(17, 100, 80, 0, 0, 500, 50, 70),
                             "states": [state_reply(100, 80, 0, -1, 250)]})
    app = None
    try:
        app = wine.start(args.prefix, args.orbelin, stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
        window = find_window("Orbelin", 90)  # a fresh prefix takes a while
        xdotool("windowfocus", "--sync", window)
        time.sleep(0.5)
        wx, wy = window_origin(window)
        print(f"window {window}, client area at {wx},{wy}")

        # The host replaces the selected "localhost"; Tab twice reaches the port field, whose
        # text is selected as it gets the focus. There the letter is refused, and Up and a click
        # on the upper arrow step the port by one each (an arrow pressed and released away from
        # it does not step): only then does the start reach the server.
        xdotool("type", "--delay", "30", "127.0.0.1")
        xdotool("key", "--delay", "50", "Tab", "Tab")
        xdotool("type", "--delay", "30", f"{first.port - 2}x")
        xdotool("key", "Up")
        xdotool("mousemove", "--window", window, *UPPER_ARROW, "mousedown", "1")
        xdotool("mousemove", "--window", window, "200", "200", "mouseup", "1")
        xdotool("mousemove", "--window", window, *UPPER_ARROW, "click", "1")
        click(window, *START_BUTTON)

        reqs = first.wait_requests("a start and 21 state requests", 22)
        if reqs[0]["raw"] != START_REQUEST.format(port=first.port):
            raise Failed(f"start request was {reqs[0]['raw']!r}")
        if args.linux_client and os.path.exists(args.linux_client):
            # The same bytes as the Linux client's start request (the bot plays through the same
            # core and the POSIX connection), but for the port in the Host header.
            linux = server("linux", {"start": start_reply(5, 1, 1, 0, 0, 1, 0, 1),
                                     "states": ["Zdar!"]})
            subprocess.run([args.linux_client, "--host", "127.0.0.1", "--port", str(linux.port),
                            "--ticks", "2"], capture_output=True, timeout=60)
            theirs = linux.wait_requests("the Linux client's start", 1)[0]["raw"]
            ours = reqs[0]["raw"].replace(f":{first.port}\r\n", f":{linux.port}\r\n")
            if ours != theirs:
                raise Failed(f"start request {ours!r} differs from the Linux client's {theirs!r}")
            print("the start request is byte for byte the Linux client's")
        if any(r["path"] != "/stav" or r["query"].get("id") != "17" for r in reqs[1:]):
            raise Failed(f"state requests wrong: {reqs[1:]}")
        gaps = [1000 * (b["t"] - a["t"]) for a, b in zip(reqs[1:], reqs[2:22])]
        median = statistics.median(gaps)
        print(f"state requests: {reqs[1]['raw'].splitlines()[0]}; median gap {median:.1f} ms")
        if not 40 <= median <= 70:
            raise Failed(f"state requests are not 50 ms apart: {gaps}")

        area = (wx, wy + 50)

        def shot(name, ready):
            def take():
                s = Screen(os.path.join(args.out, name + ".png"),
                           os.path.join(args.out, name + ".ppm"))
                return s if ready(lambda x, y: s.at(area[0] + x, area[1] + y)) else None
            screen = wait_for(name, take, 15)
            return lambda x, y: screen.at(area[0] + x, area[1] + y)

        # The gauge at 50%: an olive bar over its lower half.
        px = shot("playing", lambda px: px(353, 8 + 97) == OLIVE)
        for x in range(100, 140):
            for y in (398, 399):
                if px(x, y) != BLACK:
                    raise Failed(f"pad pixel {x},{y} is {px(x, y)}")
        if px(141, 398) != WHITE or px(99, 398) != WHITE:
            raise Failed("the pad reaches beyond 100..139")
        if [px(x, 398) for x in (300, 301, 302)] != [BLACK, WHITE, BLACK]:
            raise Failed("the ground line is not dotted")
        modul = lander_picture("Modul")
        for y in range(40):
            for x in range(40):
                if px(180 + x, 220 + y) != modul[y][x]:
                    raise Failed(f"lander pixel {x},{y} at 180,220 is {px(180 + x, 220 + y)}")
        gauge = [px(352 + x, 8 + y) for y in range(100) for x in range(41)]
        if px(352, 8) != BLACK or px(353, 18) != BLACK or px(353, 8 + 50) != OLIVE:
            raise Failed("the gauge's frame, background or bar is not where it belongs")
        white, inverse = gauge.count(WHITE), gauge.count((127, 127, 255))
        if white < 5 or inverse < 5:
            raise Failed(f"the gauge's text is not laid over by exclusive-or: {white} white, "
                         f"{inverse} inverse olive pixels")
        if px(50, 185) != WHITE:
            raise Failed("the banner shows during the game")
        print(f"pad, lander and gauge drawn (text: {white} white, {inverse} inverse pixels)")
        # The port field's arrows are still drawn once the field has lost the focus to the start
        # button: the field's repaint then covered them up to the next click on them.
        arrows = [px(x, y - 50) for y in (31, 37) for x in range(261, 266)]
        if arrows != [BLACK] * len(arrows):
            raise Failed(f"the port field's arrows are not drawn after the start: {arrows}")
        playing = px

        # A larger window: the top bar follows the width, the play area grows white to the right
        # and below, and nothing in it moves or stretches.
        xdotool("windowsize", "--sync", window, "520", "560")
        px = shot("enlarged", lambda px: px(519, 509) == WHITE)
        if px(450, -25) == BLACK:
            raise Failed("the top bar does not follow the window's width")
        if px(398, 398) != BLACK or any(px(x, 398) != WHITE for x in range(400, 520)):
            raise Failed("the ground line is not 400 long at its place")
        if any(px(180 + x, 220 + y) != modul[y][x] for y in range(40) for x in range(40)):
            raise Failed("the lander moved when the window grew")
        print("enlarged to 520 x 560: the play area grew, nothing in it moved")

        # Two more games, each on a new server typed into the port field and started with a click
        # on the start button (Space on it starts no game while one is played): one lands, one
        # crashes.
        # The landing's reply carries the server's reason, shown under the banner.
        for name, word, colour, other in (("landed", "Zdar!\r\nvy -1.5 within 2", GREEN, MAROON),
                                          ("crashed", "Krach!", MAROON, GREEN)):
            s = server(name, {"start": start_reply(18, 60, 100, 0, 0, 300, 40, 80),
                              "states": [state_reply(60, 90, 0, -2, 290), word]})
            xdotool("key", "Tab")
            xdotool("type", "--delay", "30", str(s.port))
            click(window, *START_BUTTON)
            s.wait_requests(f"the {name} game's end", 3)

            def banner(px):
                return sum(px(x, y) == colour for y in range(168, 232) for x in range(400)) > 200

            px = shot(name, banner)
            stray = sum(px(x, y) == other for y in range(168, 248) for x in range(400))
            if stray:
                raise Failed(f"{stray} pixels of the other banner's colour after {word!r}")
            reason = sum(px(x, y) == colour for y in range(232, 248) for x in range(400))
            if (reason >= 20) != ("\r\n" in word):
                raise Failed(f"{reason} pixels of the banner's colour in the reason's line "
                             f"after {word!r}")
            settled = len(s.requests())
            time.sleep(0.5)
            if len(s.requests()) != settled or settled != 3:
                raise Failed(f"requests after {word!r}: {len(s.requests())}, expected 3")
            print(f"{word!r}: the {name} banner shows, reason line {reason} pixels; no request "
                  "after it")

        # The lander over the read-outs (X 14, Y 160: its picture at 8, 60) covers them, white
        # square and all, but the fuel's (rows 72 to 84), which lies over it; with the first
        # game's fuel, that read-out is the same pixels as there.
        s = server("over", {"start": start_reply(20, 14, 160, 0, 0, 500, 50, 70),
                            "states": [state_reply(14, 160, 0, -1, 250)]})
        xdotool("key", "Tab")
        xdotool("type", "--delay", "30", str(s.port))
        xdotool("key", "--delay", "50", "shift+Tab", "space")
        s.wait_requests("the game over the read-outs", 3)

        def lander_at_read_outs(px):
            return px(353, 8 + 97) == OLIVE and all(
                px(8 + x, 60 + y) == c for y, row in enumerate(modul) if not 12 <= y < 25
                for x, c in enumerate(row))

        px = shot("over-read-outs", lander_at_read_outs)
        ink = [sum(playing(x, y) != WHITE for y in range(*rows) for x in range(8, 48))
               for rows in ((60, 69), (88, 100))]
        if not all(ink):
            raise Failed(f"no read-out text where the lander is put: {ink}")

        # Every pixel of the fuel's text there shows here, where the lander's square would hide it.
        text = [(x, y) for y in range(72, 85) for x in range(8, 48) if playing(x, y) != WHITE]
        hidden = [(x, y) for x, y in text if px(x, y) != playing(x, y)]
        if len(text) < 20 or hidden:
            raise Failed(f"the fuel's read-out is not over the lander: {len(hidden)} of its "
                         f"{len(text)} text pixels hidden")
        print(f"the lander covers the read-outs but the fuel's, whose {len(text)} text pixels "
              "show")
        print("screenshots in " + args.out)
        return 0
    finally:
        stop(app)
        for s in servers:
            s.proc.terminate()
        for s in servers:
            stop(s.proc)


def set_decimal_separator(prefix, separator):
    """The user's decimal separator in the prefix's regional settings."""
    wine.set_registry_value(prefix, r"HKCU\Control Panel\International", "sDecimal", separator)


def run_separator(args):
    """Under settings whose decimal separator is ",", the server's fractional numbers read (its
    points become commas first): the lander stands where they put it and no report opens. Wine
    reads the regional settings once per process, so the setting is made before the start."""
    out = os.path.join(args.out, "separator")
    os.makedirs(out)
    app = server = None
    set_decimal_separator(args.prefix, ",")
    try:
        # X 100.5 and Y 80.25: pixels 201 and 160 (160.5 to the even 160), picture at 181, 220.
        server = ScriptedServer(out, "comma", {
            "start": start_reply(17, 100.5, 80.25, 0.5, -1.75, 92.5, 50.25, 69.75),
            "states": [state_reply(100.5, 80.25, 0.5, -1.75, 92.5)]})
        app = wine.start(args.prefix, args.orbelin, stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
        window = find_window("Orbelin", 60)
        xdotool("windowfocus", "--sync", window)
        time.sleep(0.5)
        wx, wy = window_origin(window)
        xdotool("type", "--delay", "30", "127.0.0.1")
        xdotool("key", "--delay", "50", "Tab", "Tab")
        xdotool("type", "--delay", "30", str(server.port))
        click(window, *START_BUTTON)
        server.wait_requests("a start and five state requests", 6)
        if len(windows_named("Orbelin")) != 1:
            raise Failed("a failure report opened under the separator \",\"")
        modul = lander_picture("Modul")

        def lander_shown():
            s = Screen(os.path.join(out, "comma.png"), os.path.join(out, "comma.ppm"))
            return all(s.at(wx + 181 + x, wy + 50 + 220 + y) == modul[y][x]
                       for y in range(40) for x in range(40))

        wait_for("the lander at 181, 220", lander_shown, 15)
        print("separator \",\": fractional numbers read, lander at 181, 220, no report")
        return 0
    finally:
        stop(app)
        if server:
            server.stop()
        set_decimal_separator(args.prefix, ".")


def listeners(count):
    """Listening sockets on count consecutive loopback ports, the first one's number first."""
    for _ in range(50):
        base = random.randrange(20000, 60000)
        socks = []
        try:
            for port in range(base, base + count):
                s = socket.socket()
                socks.append(s)
                s.bind(("127.0.0.1", port))
                s.listen()
            return base, socks
        except OSError:
            for s in socks:
                s.close()
    raise Failed(f"no {count} consecutive free ports")


def run_held_arrow(args):
    """The upper arrow held down for a second steps after 400 ms, then every 100 ms, and once
    more on release: about 1 + 6 + 1 = 8 steps. The start then goes to the port it reached,
    one of a row of listening ports."""
    base, socks = listeners(16)
    app = None
    try:
        app = wine.start(args.prefix, args.orbelin, stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
        window = find_window("Orbelin", 60)
        xdotool("windowfocus", "--sync", window)
        time.sleep(0.5)
        xdotool("type", "--delay", "30", "127.0.0.1")
        xdotool("key", "--delay", "50", "Tab", "Tab")
        xdotool("type", "--delay", "30", str(base))
        xdotool("mousemove", "--window", window, *UPPER_ARROW, "mousedown", "1")
        time.sleep(1.0)
        xdotool("mouseup", "1")
        click(window, *START_BUTTON)
        ready, _, _ = select.select(socks, [], [], 15)
        if not ready:
            raise Failed("no start request after the arrow was held")
        steps = socks.index(ready[0])
        print(f"the upper arrow held for 1 s stepped {steps} times")
        if not 6 <= steps <= 10:
            raise Failed(f"the upper arrow held for 1 s stepped {steps} times, expected 8 +- 2")
        return 0
    finally:
        stop(app)
        for s in socks:
            s.close()


def report(args):
    failure_report(args.out, lambda env: wine.start(args.prefix, args.orbelin, env=env,
                                                    stdout=subprocess.DEVNULL,
                                                    stderr=subprocess.DEVNULL))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--orbelin", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--linux-client", help="the Linux bot, whose start request is compared")
    harness.main(parser, run, report, run_separator, run_held_arrow)
