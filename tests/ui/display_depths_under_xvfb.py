#!/usr/bin/env python3
"""The Qt window on X displays of every depth a player's X server may have, each an Xvfb of its
own: Xvfb's default screen and 16, 24 and 30 bits draw the failure report while failures update
it (as tests/support/failure_path_scenarios.py checks it); on an 8-bit screen, where Qt has no
pixel format for the window, orbelin says so and exits with status 1 instead of crashing. Under
a scale factor (QT_SCALE_FACTOR, as a display at 144 or 192 dpi gives one) the window opens,
scaled, and is drawn.
"""

import argparse
import os
import subprocess
import time

import failure_path_scenarios
import harness
from harness import Failed, check, fresh_dir, stop
from xvfb import Display, Screen, find_window, xdotool

UNDRAWABLE = ("orbelin: the display has no visual Qt can draw on (its screen is 8 bits deep; "
              "Qt draws at 16, 24 or 30 bits)\n")


def on_display(depth, step):
    display = Display(depth)
    saved = dict(os.environ)
    os.environ["DISPLAY"] = display.name
    # As tests/support/with-xvfb.sh has it: libxkbcommon-x11's strings without their NUL, which
    # ASan's strict string checks call an overflow, are not ours.
    if "ASAN_OPTIONS" in os.environ:
        os.environ["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"].replace(
            "strict_string_checks=1", "strict_string_checks=0")
    try:
        step()
    finally:
        os.environ.clear()
        os.environ.update(saved)
        display.stop()


def scaled(out, orbelin, factor):
    """The window at QT_SCALE_FACTOR factor: open, factor times its 400 x 450, mostly light."""
    app = subprocess.Popen([orbelin], env=dict(os.environ, QT_SCALE_FACTOR=str(factor)),
                           stderr=subprocess.PIPE, text=True)
    try:
        try:
            window = find_window("Orbelin", 15)
        except Failed:
            stop(app)
            raise Failed(f"no window at scale {factor}: status {app.returncode}, stderr "
                         f"{app.stderr.read()!r}")
        time.sleep(0.5)
        text = xdotool("getwindowgeometry", window)
        x, y = (int(v) for v in text.split("Position: ")[1].split(" ")[0].split(","))
        w, h = (int(v) for v in text.split("Geometry: ")[1].split()[0].split("x"))
        print(f"scale {factor}: window {w} x {h} at {x}, {y}")
        check(w >= int(400 * factor) and h >= int(450 * factor),
              f"at scale {factor} the window is {w} x {h}")
        shot = Screen(os.path.join(out, f"scale-{factor}.png"),
                      os.path.join(out, f"scale-{factor}.ppm"))
        light = sum(1 for yy in range(y, min(y + h, shot.height), 4)
                    for xx in range(x, min(x + w, shot.width), 4) if min(shot.at(xx, yy)) >= 200)
        cells = len(range(y, min(y + h, shot.height), 4)) * len(range(x, min(x + w, shot.width), 4))
        check(light > cells // 2, f"at scale {factor} the window is not drawn: {light} of "
              f"{cells} sampled pixels light")
        check(app.poll() is None, f"at scale {factor} orbelin ended with {app.returncode}")
    finally:
        stop(app)


def run(args):
    fresh_dir(args.out)

    def undrawable():
        r = subprocess.run([args.orbelin], capture_output=True, text=True, timeout=30)
        print(f"8 bits: status {r.returncode}, {r.stderr.strip()!r}")
        if r.returncode != 1 or not r.stderr.endswith(UNDRAWABLE):
            raise Failed(f"on an 8-bit screen: status {r.returncode}, stderr {r.stderr!r}")

    on_display(8, undrawable)
    for depth in (None, 16, 24, 30):
        out = fresh_dir(os.path.join(args.out, f"depth-{depth or 'default'}"))
        on_display(depth, lambda: failure_path_scenarios.report_is_drawn(
            out, lambda env: subprocess.Popen([args.orbelin], env=env), False))
    for factor in (2, 1.5):
        on_display(None, lambda: scaled(args.out, args.orbelin, factor))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--orbelin", required=True)
    parser.add_argument("--out", required=True)
    harness.main(parser, run)
