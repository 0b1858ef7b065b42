#!/usr/bin/env python3
"""The window's command line on a display (Xvfb), with no XDG_RUNTIME_DIR: a usage error is its
two lines and nothing before them (Qt's warning about the runtime folder included), also for one
of Qt's options without its value; --help is the usage alone; -display naming a display that
does not answer names it, exit status 1. Run by ctest through tests/support/with-xvfb.sh, which
provides DISPLAY.
"""

import argparse
import os
import subprocess

import harness
from harness import check


def run(args):
    env = {k: v for k, v in os.environ.items() if k not in ("XDG_RUNTIME_DIR", "QT_QPA_PLATFORM")}
    env["LC_ALL"] = "C.UTF-8"
    try_help = "Try 'orbelin --help'.\n"
    for argv, error in [(["--bogus"], "unknown option '--bogus'"),
                        (["-platform"], "option '-platform' needs a value"),
                        (["-style", "Fusion", "-platform"], "option '-platform' needs a value"),
                        (["-style", "Fusion", "--nope"], "unknown option '--nope'"),
                        (["-platform", "xcb", "stray"], "unexpected argument 'stray'")]:
        r = subprocess.run([args.orbelin, *argv], capture_output=True, text=True, timeout=30,
                           env=env)
        print(f"orbelin {' '.join(argv)}: status {r.returncode}, stderr {r.stderr!r}")
        check(r.returncode == 2 and not r.stdout and r.stderr == f"orbelin: {error}\n{try_help}",
              f"orbelin {' '.join(argv)}: status {r.returncode}, stderr {r.stderr[:300]!r}")
    r = subprocess.run([args.orbelin, "-style", "Fusion", "--help"], capture_output=True,
                       text=True, timeout=30, env=env)
    check(r.returncode == 0 and r.stdout.startswith("usage: orbelin ") and not r.stderr,
          f"orbelin --help: status {r.returncode}, stderr {r.stderr[:300]!r}")
    free = next(n for n in range(79, 200) if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
    r = subprocess.run([args.orbelin, "-display", f":{free}"], capture_output=True, text=True,
                       timeout=30, env=env)
    check(r.returncode == 1 and r.stderr == f"orbelin: cannot open display :{free}\n",
          f"orbelin -display :{free}: status {r.returncode}, stderr {r.stderr[:300]!r}")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--orbelin", required=True)
    harness.main(parser, run)
