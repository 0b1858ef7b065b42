#!/usr/bin/env python3
"""The Qt window on X displays of every depth a player's X server may have, each an Xvfb of its
own: Xvfb's default screen and 16, 24 and 30 bits draw the failure report while failures update
it (as tests/support/failure_path_scenarios.py checks it); on an 8-bit screen, where Qt has no
pixel format for the window, orbelin says so and exits with status 1 instead of crashing.
"""

import argparse
import os
import subprocess

import failure_path_scenarios
import harness
from harness import Failed, fresh_dir
from xvfb import Display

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


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--orbelin", required=True)
    parser.add_argument("--out", required=True)
    harness.main(parser, run)
