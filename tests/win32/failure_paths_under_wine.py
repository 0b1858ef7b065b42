#!/usr/bin/env python3
"""orbelin.exe under Wine on Xvfb when things go wrong, by the same scenarios as the Qt window's
(tests/support/failure_path_scenarios.py): the failure report drawn while failures update it,
with and without a window manager; a start that fails, retried after growing waits while every
key reaches the fields; a game the server no longer knows; the arrow keys during a game; the
minimum size, by the window's own keyboard sizing and by a window manager's (Wine gives a window
manager no minimum size of a sizeable window, so the window grows back to it); the report
growing with a text that wraps. Run by ctest through tests/support/with-xvfb.sh, which provides
DISPLAY.
"""

import argparse
import subprocess

import failure_path_scenarios
import harness
import wine
from harness import fresh_dir


def run(args):
    fresh_dir(args.out)
    def start_window(env):
        return wine.start(args.prefix, args.orbelin, env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    failure_path_scenarios.all_scenarios(args.out, start_window,
                                         failure_path_scenarios.shrink_by_keyboard)
    failure_path_scenarios.minimum_size(args.out, start_window,
                                        failure_path_scenarios.shrink_by_window_manager)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--orbelin", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--out", required=True)
    harness.main(parser, run)
