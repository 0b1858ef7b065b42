#!/usr/bin/env python3
"""The Qt window under Xvfb when things go wrong (tests/support/failure_path_scenarios.py): the
failure report drawn while failures update it, with and without a window manager; a start that
fails, retried after growing waits while every key reaches the fields; a game the server no
longer knows; the arrow keys during a game; the minimum size; the report growing with a text
that wraps. Run by ctest through tests/support/with-xvfb.sh, which provides DISPLAY.
"""

import argparse
import subprocess

import failure_path_scenarios
import harness
from harness import fresh_dir


def run(args):
    fresh_dir(args.out)
    failure_path_scenarios.all_scenarios(
        args.out, lambda env: subprocess.Popen([args.orbelin], env=env),
        failure_path_scenarios.shrink_by_window_manager)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--orbelin", required=True)
    parser.add_argument("--out", required=True)
    harness.main(parser, run)
