#!/usr/bin/env python3
"""orbelin.exe under Wine at 96 DPI and at 192 DPI (the LogPixels of a prefix of its own): at
192 DPI the window opens at twice the size with the same layout. Both screenshots (kept in
--out) are compared: the client area is 800 x 900 instead of 400 x 450, the lander at rest is
its picture enlarged pixel for pixel at twice its place, the pad and the dotted ground line at
twice theirs, and every control's text and the gauge stand where the 96-DPI picture has them,
twice as far and twice as large (text drawn at the larger size, not enlarged). Shrunk by a
window manager (openbox), the window keeps its least size at either DPI: 400 x 450 or 800 x 900.

    window_at_dpi.py --orbelin EXE --prefix PREFIX --prefix-192 PREFIX --out DIR

Run by ctest through tests/support/with-xvfb.sh, on a screen large enough for both windows.
"""

import argparse
import os
import subprocess
import time

import failure_path_scenarios
import harness
import wine
from harness import Failed, check, fresh_dir, stop, wait_for
from xvfb import BLACK, WHITE, Screen, find_window, lander_picture, window_origin, xdotool

WAIT = 90
AREA_TOP = 50  # the play area under the top bar, at 96 DPI
# Regions of the client area at 96 DPI (left, top, width, height) whose ink must scale: the
# labels, the fields' text, the button's text, the gauge.
REGIONS = {
    "host label": (4, 4, 140, 19),
    "port label": (148, 4, 40, 19),
    "host field's text": (11, 27, 115, 15),
    "port field's text": (155, 27, 100, 16),
    "button's text": (292, 12, 99, 25),
    "gauge": (346, AREA_TOP + 2, 54, 112),
}


def client_size(window):
    geometry = xdotool("getwindowgeometry", window)
    width, height = geometry.split("Geometry: ")[1].split()[0].split("x")
    return int(width), int(height)


def ink_box(screen, origin, region, scale):
    """The bounding box (left, top, right, bottom) of the pixels in the region (96-DPI place,
    scaled) that differ from its top left pixel, relative to the client area."""
    ox, oy = origin
    left, top, width, height = (v * scale for v in region)
    ground = screen.at(ox + left, oy + top)
    xs, ys = [], []
    for y in range(top, top + height):
        for x in range(left, left + width):
            if screen.at(ox + x, oy + y) != ground:
                xs.append(x)
                ys.append(y)
    check(xs, f"nothing drawn in {region} at scale {scale}")
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def enlarged(picture, scale):
    return [[p for p in row for _ in range(scale)] for row in picture for _ in range(scale)]


def shoot(args, prefix, name):
    app = wine.start(prefix, args.orbelin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = find_window("Orbelin", WAIT)
        size = client_size(window)
        origin = window_origin(window)  # Wine maps the client area as the X window

        scale = size[0] // 400
        picture = enlarged(lander_picture("Modul"), max(1, scale))

        def drawn():  # the lander at rest is painted: the window is complete
            s = Screen(os.path.join(args.out, name + ".png"), os.path.join(args.out, name + ".ppm"))
            return s if s.find(picture, origin[0], origin[1], size[0], size[1]) else None

        screen = wait_for("the window's picture", drawn, WAIT, 0.5)
        print(f"{name}: client area {size[0]} x {size[1]} at {origin}", flush=True)
        return screen, origin, size
    finally:
        stop(app)
        subprocess.run(["wineserver", "--wait"], env=dict(os.environ, WINEPREFIX=prefix),
                       timeout=WAIT)


def least_size(args, prefix, scale):
    """openbox asked to make the window 200 x 200: it keeps 400 x 450 times the scale."""
    app = wine.start(prefix, args.orbelin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wm = None
    try:
        window = find_window("Orbelin", WAIT)
        wm = failure_path_scenarios.shrink_by_window_manager(window)
        least = (400 * scale, 450 * scale)
        # The window manager's size comes first; the window's own follows it.
        time.sleep(1.0)
        size = client_size(window)
        print(f"at {96 * scale} DPI, shrunk by openbox: {size}", flush=True)
        check(size[0] >= least[0] and size[1] >= least[1],
              f"at {96 * scale} DPI openbox shrank the window to {size}, below {least}")
    finally:
        stop(app)
        if wm:
            wm.stop()
        subprocess.run(["wineserver", "--wait"], env=dict(os.environ, WINEPREFIX=prefix),
                       timeout=WAIT)


def check_play_area(screen, origin, scale):
    ox, oy = origin
    top = AREA_TOP * scale
    found = screen.find(enlarged(lander_picture("Modul"), scale), ox, oy, 400 * scale,
                        450 * scale)
    want = (ox + 160 * scale, oy + top + 72 * scale)
    check(found == [want], f"scale {scale}: the lander at rest at {found}, not {[want]}")
    for y in range(398 * scale, 400 * scale):
        for x in range(0, 400 * scale):
            on_pad = 100 * scale <= x < 200 * scale
            dot = (x // scale) % 2 == 0
            want = BLACK if on_pad or dot else WHITE
            got = screen.at(ox + x, oy + top + y)
            check(got == want, f"scale {scale}: the ground at {x},{y} is {got}, not {want}")
    check(screen.at(ox + 300 * scale, oy + top) == WHITE and
          screen.at(ox + 300 * scale, oy + top - 1) != WHITE,
          f"scale {scale}: the play area does not begin {top} pixels down")


def run(args):
    fresh_dir(args.out)
    # The 192-DPI prefix: made once, with the display's DPI as winecfg sets it.
    subprocess.run([wine.WINE_RUN, args.prefix_192, "reg", "add", r"HKCU\Control Panel\Desktop",
                    "/v", "LogPixels", "/t", "REG_DWORD", "/d", "192", "/f"], check=True,
                   capture_output=True, timeout=WAIT)
    subprocess.run(["wineserver", "--wait"], env=dict(os.environ, WINEPREFIX=args.prefix_192),
                   timeout=WAIT)

    small, small_origin, small_size = shoot(args, args.prefix, "96dpi")
    large, large_origin, large_size = shoot(args, args.prefix_192, "192dpi")
    check(small_size == (400, 450), f"at 96 DPI the client area is {small_size}")
    check(large_size == (800, 900), f"at 192 DPI the client area is {large_size}, not 800 x 900")
    check_play_area(small, small_origin, 1)
    check_play_area(large, large_origin, 2)
    for name, region in REGIONS.items():
        a = ink_box(small, small_origin, region, 1)
        b = ink_box(large, large_origin, region, 2)
        tolerance = max(3, (a[2] - a[0]) // 10)
        off = [abs(2 * u - v) for u, v in zip(a, b)]
        print(f"{name}: {a} at 96 DPI, {b} at 192 DPI", flush=True)
        if max(off) > 2 * tolerance:
            raise Failed(f"{name} is at {b} at 192 DPI, not about twice {a}")
    least_size(args, args.prefix, 1)
    least_size(args, args.prefix_192, 2)
    return 0


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--orbelin", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--prefix-192", required=True)
    parser.add_argument("--out", required=True)
    harness.main(parser, run)
