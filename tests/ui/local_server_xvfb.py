#!/usr/bin/env python3
"""The window with --local-server, as the desktop entry starts it, on an X display of its own with
openbox, in a network namespace of its own (tests/support/local_server_scenarios.py).

    local_server_xvfb.py --exec "build/orbelin --local-server" --server build/orbelin-server
        --out DIR [--wine-prefix PREFIX]

--exec is the command that starts the window (the desktop entry's Exec line, for the installed
game; with --wine-prefix, orbelin.exe and its arguments, the Start menu shortcut's, run under
Wine in PREFIX); --server the game server that plays the player's own (a Linux one).
"""

import argparse
import os
import shlex
import shutil
import subprocess

import local_server_scenarios as scenarios
import wine
from failure_path_scenarios import WindowManager
from harness import fresh_dir
from xvfb import Display


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exec", required=True, help="the command that starts the window")
    ap.add_argument("--server", required=True, help="orbelin-server, for the player's own")
    ap.add_argument("--out", required=True, help="folder for the logs")
    ap.add_argument("--wine-prefix", help="run the window (orbelin.exe) under Wine here")
    args = ap.parse_args()
    scenarios.in_own_network()
    fresh_dir(args.out)
    command = shlex.split(args.exec)
    window_program = shutil.which(command[0]) or command[0]
    windows = args.wine_prefix is not None
    server_name = "orbelin-server.exe" if windows else "orbelin-server"
    if windows:
        wine.prepare(args.wine_prefix)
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
            server = os.path.join(folder, server_name)
            if windows:  # a file that is no program
                with open(server, "w", encoding="utf-8") as f:
                    f.write("not a program\n")
            else:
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
        if windows:
            return wine.start(args.wine_prefix, *argv, env=env, stdout=log, stderr=log)
        return subprocess.Popen(argv, env=env, stdout=log, stderr=log)

    def servers():
        return scenarios.processes_here(f"{server_name} --listen 127.0.0.1 --port 8000")

    try:
        scenarios.all_scenarios(args.out, start_window, servers, [args.server, "--port", "8000"],
                                programs, says_on_stderr=not windows)
    finally:
        manager.stop()
        display.stop()


if __name__ == "__main__":
    try:
        main()
    except scenarios.Failed as e:
        print(f"FAILED: {e}")
        raise SystemExit(1)
