#!/usr/bin/env python3
"""orbelin.exe's command line under Wine on Xvfb: --help, --version and usage errors are
answered instead of opening the window. The answer goes to the program's standard output or
error when they lead somewhere (here pipes), to the console of the program that started it (a
command prompt on a terminal), and into a message box when there is neither.

    command_line_under_wine.py --orbelin EXE --prefix WINEPREFIX --version 0.1
"""

import argparse
import os
import pty
import subprocess
import time

import wine
from harness import Failed, check, main, wait_for
from xvfb import windows_named, xdotool

TITLE = "Orbelin"


def answered(args, *argv):
    """A run with its standard handles on pipes: exit status, stdout and stderr. The window
    would not end by itself: a run that goes on counts as a failure."""
    run = wine.start(args.prefix, args.orbelin, *argv, stdin=subprocess.DEVNULL,
                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        out, err = run.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        run.kill()
        run.communicate()
        raise Failed(f"orbelin.exe {' '.join(argv)} did not end: it opened the window")
    return run.returncode, out, err


def check_standard_handles(args):
    try_help = "Try 'orbelin --help'.\n"
    cases = [
        (["--help"], 0, "usage: orbelin\n", ""),
        (["-h"], 0, "usage: orbelin\n", ""),
        (["--version"], 0, f"orbelin {args.version}\n", ""),
        (["--bogus"], 2, "", f"orbelin: unknown option '--bogus'\n{try_help}"),
        (["--port", "99999"], 2, "", f"orbelin: unknown option '--port'\n{try_help}"),
        (["localhost"], 2, "", f"orbelin: unexpected argument 'localhost'\n{try_help}"),
    ]
    for argv, status, out_start, err in cases:
        got = answered(args, *argv)
        print(f"{' '.join(argv)}: exit {got[0]}, stdout {got[1][:40]!r}, stderr {got[2]!r}")
        check(got[0] == status and got[1].startswith(out_start) and got[2] == err,
              f"orbelin.exe {' '.join(argv)} gave {got}")
        check(out_start or not got[1], f"orbelin.exe {' '.join(argv)} wrote {got[1]!r}")
        wide = [line for line in got[1].splitlines() if len(line) > 80]
        check(not wide, f"orbelin.exe {' '.join(argv)}: lines wider than 80 columns: {wide}")


def check_parent_console(args):
    """From a command prompt on a terminal (Wine gives cmd.exe a console there); start /b runs
    the window program without a console of its own, on the prompt's."""
    leader, follower = pty.openpty()
    run = wine.start(args.prefix, "cmd", "/c", "start", "/wait", "/b", "/unix", args.orbelin,
                     "--version", stdin=follower, stdout=follower, stderr=follower)
    os.close(follower)
    seen = b""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        try:
            chunk = os.read(leader, 4096)
        except OSError:  # the terminal's other side is gone
            break
        if not chunk:
            break
        seen += chunk
    os.close(leader)
    try:
        run.wait(30)
    except subprocess.TimeoutExpired:
        run.kill()
        raise Failed("cmd /c start orbelin.exe --version did not end")
    print(f"on the prompt's console: {seen!r}")
    check(f"orbelin {args.version}".encode() in seen, f"not on the console: {seen!r}")


def check_message_box(args):
    """Started by start.exe, which hands it neither standard handles nor a console."""
    run = wine.start(args.prefix, "start", "/wait", "/unix", args.orbelin, "--version",
                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL)
    try:
        box = wait_for("the message box", lambda: windows_named(TITLE), 60, 0.2)[0]
        geometry = xdotool("getwindowgeometry", box)
        width, height = (int(v) for v in geometry.split("Geometry: ")[1].split()[0].split("x"))
        print(f"message box {width}x{height}")
        # The window's client area is 400 x 450; a box with one line of text is far lower.
        check(height < 300, f"a window of {width}x{height} opened, not a message box")
        xdotool("windowfocus", "--sync", box)
        xdotool("key", "Return")
        check(run.wait(30) == 0, f"start /wait gave {run.returncode}")
        check(not windows_named(TITLE), "a window is still open after OK")
    finally:
        if run.poll() is None:
            run.kill()
            run.wait()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--orbelin", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--version", required=True)
    main(parser, check_standard_handles, check_parent_console, check_message_box)
