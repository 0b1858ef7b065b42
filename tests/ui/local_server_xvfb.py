#!/usr/bin/env python3
"""The window with --local-server, as the desktop entry starts it, on an X display of its own with
openbox, in a network namespace of its own (tests/support/local_server_scenarios.py).

    local_server_xvfb.py --exec "build/orbelin --local-server" --server build/orbelin-server
        --out DIR

--exec is the command that starts the window (the desktop entry's Exec line, for the installed
game); --server the game server that plays the player's own.
"""

import argparse
import os
import shlex
import shutil
import subprocess

import local_server_scenarios as scenarios
from failure_path_scenarios import WindowManager
from harness import fresh_dir
from xvfb import Display


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exec", required=True, help="the command that starts the window")
    ap.add_argument("--server", required=True, help="orbelin-server, for the player's own")
    ap.add_argument("--out", required=True, help="folder for the logs")
    args = ap.parse_args()
    scenarios.in_own_network()
    fresh_dir(args.out)
    command = shlex.split(args.exec)
    window_program = shutil.which(command[0])
    runtime = os.path.join(args.out, "runtime")
    os.makedirs(runtime, mode=0o700)

    # Copies of the window with no server program beside it, and with one that cannot run.
    programs = []
    for what, mode in (("missing", None), ("not executable", 0o644)):
        folder = os.path.join(args.out, what.replace(" ", "-"))
        os.makedirs(folder)
        copy = os.path.join(folder, os.path.basename(window_program))
        shutil.copy2(window_program, copy)
        if mode is not None:
            server = os.path.join(folder, "orbelin-server")
            shutil.copy2(args.server, server)
            os.chmod(server, mode)
        programs.append((what, copy))

    display = Display(24)
    os.environ["DISPLAY"] = display.name
    os.environ.pop("QT_QPA_PLATFORM", None)
    manager = WindowManager()

    # As tests/support/with-xvfb.sh has it: libxkbcommon-x11 hands Qt strings that are not
    # NUL-terminated, which ASan's strict string checks call an overflow. The windows end by
    # themselves here, and libdbus (which Qt loads) keeps a buffer to the end: not ours either.
    suppressions = os.path.join(args.out, "lsan.supp")
    with open(suppressions, "w", encoding="utf-8") as f:
        f.write("leak:libdbus-1.so\n")
    if os.environ.get("ASAN_OPTIONS"):
        os.environ["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"].replace(
            "strict_string_checks=1", "strict_string_checks=0")
    os.environ["LSAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("LSAN_OPTIONS"),
                                                        "suppressions=" + suppressions]))

    def start_window(log, program):
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
        argv = [program or window_program, *command[1:]]
        return subprocess.Popen(argv, env=env, stdout=log, stderr=log)

    def servers():
        return scenarios.processes_here("orbelin-server --listen 127.0.0.1 --port 8000")

    try:
        scenarios.all_scenarios(args.out, start_window, servers, [args.server, "--port", "8000"],
                                programs)
    finally:
        manager.stop()
        display.stop()


if __name__ == "__main__":
    try:
        main()
    except scenarios.Failed as e:
        print(f"FAILED: {e}")
        raise SystemExit(1)
