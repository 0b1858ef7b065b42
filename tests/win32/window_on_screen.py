#!/usr/bin/env python3
"""orbelin.exe under Wine on a screen too small for its stored place (192, 117 with a client
area of 400 x 450): it opens moved so that the whole window is on the screen.

    window_on_screen.py --orbelin EXE --prefix WINEPREFIX

Run by ctest through tests/support/with-xvfb.sh with a small screen (ORBELIN_XVFB_SCREEN).
"""

import argparse
import subprocess

import harness
import wine
from harness import Failed, stop
from xvfb import find_window, window_origin, xdotool


def run(args):
    width, height = (int(v) for v in xdotool("getdisplaygeometry").split())
    wine.prepare(args.prefix)
    app = wine.start(args.prefix, args.orbelin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = find_window("Orbelin", 90)
        x, y = window_origin(window)  # Wine maps the client area as the X window
        print(f"screen {width} x {height}: client area at {x},{y}, 400 x 450")
        if x < 0 or y < 0 or x + 400 > width or y + 450 > height:
            raise Failed("the window is not wholly on the screen")
        if x != 196:
            raise Failed(f"the window moved sideways to {x} though it fitted across")
        return 0
    finally:
        stop(app)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--orbelin", required=True)
    parser.add_argument("--prefix", required=True)
    harness.main(parser, run)
