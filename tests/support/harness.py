"""What every Python test of the tree shares: the failure and the check, waiting for something,
stopping a started program, the port a server says it listens on, and the script's main.

The tests import this folder's modules by name: ctest puts tests/support on PYTHONPATH
(cmake/PythonTests.cmake). By hand: PYTHONPATH=tests/support python3 tests/ui/....py ...
"""

import os
import re
import shutil
import socket
import subprocess
import sys
import time


class Failed(Exception):
    """What a test found wrong; main prints it and exits with 1."""


def check(cond, message):
    if not cond:
        raise Failed(message)


def wait_for(what, pred, seconds=30.0, pause=0.05):
    """pred() until it gives something true, at most for the given seconds."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = pred()
        if value:
            return value
        time.sleep(pause)
    raise Failed("timed out waiting for " + what)


def stop(process, seconds=10):
    """SIGTERM, then SIGKILL if it does not end in time; returns the exit status."""
    if process is None:
        return None
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(seconds)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(seconds)
    return process.returncode


def fresh_dir(path):
    """The folder emptied of an earlier run's files."""
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def free_port():
    """A loopback port with nothing listening on it."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# The first line of orbelin-server, whole: its end tells that the port is all there. With the
# page, it goes on to name where a browser plays.
LISTENING = re.compile(r"listening on 127\.0\.0\.1:(\d+)(?:; play in a browser at http://127\.0\.0\.1:\1/)?\n")


def listening_port(server, seconds):
    """The port of an orbelin-server started with stdout=PIPE, text=True, from the line it
    prints first."""
    line = wait_for("the server's first line", server.stdout.readline, seconds)
    found = LISTENING.match(line)
    if not found:
        raise Failed(f"unexpected first line {line!r}")
    return int(found.group(1))


def main(parser, *steps):
    """The script's main: parses the arguments and runs the steps in turn, each given them,
    until one returns a nonzero status. A Failed is printed and gives 1. Exits with the status."""
    args = parser.parse_args()
    status = 0
    try:
        for step in steps:
            status = step(args) or 0
            if status:
                break
    except Failed as failure:
        print(f"FAIL: {failure}", file=sys.stderr, flush=True)
        status = 1
    sys.exit(status)
