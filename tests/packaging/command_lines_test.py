#!/usr/bin/env python3
"""The three programs' --help and --version, and their man pages.

Each program answers --help with its usage and --version with "NAME VERSION", exit status 0;
the window does so without a display. A man page renders without warnings and names every
option the usage names.
"""

import argparse
import os
import re
import subprocess
import sys

PROGRAMS = ["orbelin", "orbelin-server", "orbelin-bot"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True, help="folder of the programs")
    ap.add_argument("--man", required=True, help="folder of the man pages (NAME.6)")
    ap.add_argument("--version", required=True)
    args = ap.parse_args()

    # No display at all: the window must answer before it would need one.
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env["LC_ALL"] = "C.UTF-8"
    problems = []

    def run(*cmd):
        return subprocess.run(cmd, capture_output=True, text=True, timeout=30, env=env)

    for name in PROGRAMS:
        program = os.path.join(args.bin, name)
        # (arguments, exit status, what standard output starts with)
        cases = [(["--version"], 0, f"{name} {args.version}\n"),
                 (["--help"], 0, f"usage: {name} "),
                 (["-h"], 0, f"usage: {name} ")]
        if name != "orbelin":  # the window hands options it does not know to Qt
            cases.append((["--no-such-option"], 2, ""))
        for argv, status, start in cases:
            r = run(program, *argv)
            if r.returncode != status or not r.stdout.startswith(start):
                problems.append(f"{name} {' '.join(argv)}: status {r.returncode}, output "
                                f"{r.stdout[:80]!r}, stderr {r.stderr[:200]!r}")

        usage = run(program, "--help").stdout
        page = os.path.join(args.man, name + ".6")
        with open(page, encoding="utf-8") as f:
            roff = f.read()
        lint = run("groff", "-man", "-ww", "-z", "-K", "utf8", page)
        if lint.returncode != 0 or lint.stderr.strip():
            problems.append(f"{page}: groff: {lint.stderr.strip()}")
        text = roff.replace("\\-", "-")
        for option in sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", usage))):
            if not re.search(re.escape(option) + r"(?![a-z-])", text):
                problems.append(f"{page} does not describe {option}")

    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
