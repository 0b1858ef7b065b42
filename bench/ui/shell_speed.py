#!/usr/bin/env python3
"""The Qt window's costs beside a bare Qt program's, side by side in one run on one X display.

    run-shell-speed.sh [BUILD_DIR] [ROUNDS] [SECONDS]      (starts Xvfb, pins to cores 12-14)
    shell_speed.py --orbelin build/orbelin --bare build/bench_bare_qt_app --out DIR
                   [--rounds 5] [--seconds 10] [--cores 12,13,14]

Each round starts both programs, each on a core of its own (the third core keeps Xvfb, the
scripted servers and this script), in turns that alternate from round to round, and times each
from its start to the X server's MapNotify of its window; the programs started before are
stopped meanwhile (SIGSTOP), and go on once the last is shown, a fraction of a tick apart. The
window then plays a game on the scripted loopback server whose replies move the lander, change
every read-out and burn fuel at every tick; the bare program repaints its 400 x 450 widget
every 50 ms. Over the same SECONDS, the CPU time of each program (all its threads,
/proc/PID/task/*/schedstat) per second of wall time, and at the end its resident memory
(VmRSS). The medians over the rounds and their ratios (window / bare) are printed last.

In the same rounds run the floor programs: the bare program with only what any window that
plays this game must do added (bench_bare_qt_app's options): the state request and its reply at
every tick on a scripted server of its own ("request"), the read-outs' captions drawn ("text"),
both ("request+text"), and both with the address typed into a line edit as into the window
("request+text+edit"; then Return takes the focus off it, as the window's start button does). They share the window's and the bare program's cores, two on each; their
medians and ratios to the bare program are printed after the window's.
"""

import argparse
import ctypes
import os
import select
import signal
import statistics
import subprocess
import time

import harness
from harness import Failed, fresh_dir, stop, wait_for
from scripted_game_server import ScriptedServer, start_reply, state_reply
from window_scenarios import START_BUTTON
from xvfb import click, xdotool

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class XMapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong),
                ("window", ctypes.c_ulong), ("override_redirect", ctypes.c_int)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xmap", XMapEvent), ("pad", ctypes.c_long * 24)]


class MapWatcher:
    """The X server's MapNotify events for the root window's children: when a new top-level
    window is mapped (no window manager runs, so nothing stands between)."""

    def __init__(self):
        x11 = self.x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            raise Failed("cannot open the X display")
        x11.XSelectInput(self.display, x11.XDefaultRootWindow(self.display),
                         SUBSTRUCTURE_NOTIFY_MASK)
        x11.XFlush(self.display)
        self.fd = x11.XConnectionNumber(self.display)
        self.drain()

    def drain(self):
        event = XEvent()
        while self.x11.XPending(self.display):
            self.x11.XNextEvent(self.display, ctypes.byref(event))

    def next_map(self, seconds):
        """(monotonic time, window) of the next top-level window mapped."""
        deadline = time.monotonic() + seconds
        event = XEvent()
        while True:
            while self.x11.XPending(self.display):
                self.x11.XNextEvent(self.display, ctypes.byref(event))
                if event.type == MAP_NOTIFY and not event.xmap.override_redirect:
                    return time.monotonic(), event.xmap.window
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failed("no window was mapped")
            select.select([self.fd], [], [], left)


def cpu_ns(pid):
    """The CPU time of all the process's threads so far, in nanoseconds."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except FileNotFoundError:
            pass
    return total


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    raise Failed(f"no VmRSS for {pid}")


def moving_game(ticks):
    """A game that never ends: the lander drifts right and sinks, every read-out changes at
    every reply, and the fuel burns down a unit a reply."""
    return {"start": start_reply(17, 60, 350, 2, -1, 2000, 50, 70),
            "states": [state_reply(f"{60 + 0.1 * k:.1f}", f"{350 - 0.05 * k:.2f}",
                                   f"{2 + 0.01 * k:.2f}", f"{-1 - 0.01 * k:.2f}", 2000 - k)
                       for k in range(ticks)]}


def window_env():
    """The environment with SHELL_SPEED_ENV's NAME=VALUE words added, for the window only."""
    env = dict(os.environ)
    for word in os.environ.get("SHELL_SPEED_ENV", "").split():
        name, sep, value = word.partition("=")
        if not sep or not name:
            raise Failed(f"SHELL_SPEED_ENV: {word!r} is not NAME=VALUE")
        env[name] = value
    return env


class Program:
    def __init__(self, name, argv, core, watcher, log, env=None):
        self.name = name
        began = time.monotonic()
        self.proc = subprocess.Popen(["taskset", "-c", str(core), *argv], stdout=log,
                                     stderr=subprocess.STDOUT, env=env)
        mapped, window = watcher.next_map(30)
        self.window = str(window)
        self.start_ms = 1000 * (mapped - began)


def type_address(window):
    """Types the server's address into the window's focused field, as into the game's window."""
    xdotool("windowfocus", "--sync", window)
    time.sleep(0.3)
    xdotool("key", "ctrl+a")
    xdotool("type", "--delay", "10", "127.0.0.1")


def play(window, server):
    """Types the server's address into the window and starts the game."""
    type_address(window)
    xdotool("key", "Tab", "Tab")
    xdotool("key", "ctrl+a")
    xdotool("type", "--delay", "10", str(server.port))
    click(window, *START_BUTTON)
    wait_for("the game's first state requests", lambda: len(server.states()) >= 20, 30)


# The floor programs: a name, the bare program's options, and the core (0: the window's, 1: the
# bare program's) each shares.
FLOORS = [("request", ["--server"], 0), ("text", ["--text"], 1),
          ("request+text", ["--server", "--text"], 0),
          ("request+text+edit", ["--server", "--text", "--edit"], 1)]


def round_(args, n, watcher, cores):
    out = os.path.join(args.out, f"round-{n}")
    os.makedirs(out)
    ticks = int(args.seconds * 20 + 400)
    servers = {"window": ScriptedServer(out, "game", moving_game(ticks))}
    log = open(os.path.join(out, "programs.log"), "w")
    programs = {}
    try:
        order = [("window", [args.orbelin], cores[0], window_env()),
                 ("bare", [args.bare], cores[1], None)]
        for name, options, core in FLOORS:
            argv = [args.bare]
            for option in options:
                argv.append(option)
                if option == "--server":
                    servers[name] = ScriptedServer(out, name, moving_game(ticks))
                    argv.append(str(servers[name].port))
            order.append((name, argv, cores[core], None))
        if n % 2:
            order.reverse()
        # Each program is stopped once it has shown its window, so that no start competes with
        # the ticks of the programs started before it. They go on a fraction of a tick apart:
        # a timer overdue fires at once, and ticks that fell together would compete instead.
        for name, argv, core, env in order:
            watcher.drain()
            programs[name] = Program(name, argv, core, watcher, log, env)
            time.sleep(0.5)
            os.kill(programs[name].proc.pid, signal.SIGSTOP)
        for p in programs.values():
            os.kill(p.proc.pid, signal.SIGCONT)
            time.sleep(0.05 / len(programs))
        for name, options, _ in FLOORS:
            if "--edit" in options:  # and Return, which takes the focus off the line edit
                type_address(programs[name].window)
                xdotool("key", "Return")
        play(programs["window"].window, servers["window"])
        time.sleep(1.0)  # the game under way
        before = {name: cpu_ns(p.proc.pid) for name, p in programs.items()}
        requests = {name: len(s.states()) for name, s in servers.items()}
        began = time.monotonic()
        time.sleep(args.seconds)
        wall = time.monotonic() - began
        after = {name: cpu_ns(p.proc.pid) for name, p in programs.items()}
        rates = {name: (len(s.states()) - requests[name]) / wall for name, s in servers.items()}
        for name, rate in rates.items():
            harness.check(18 <= rate <= 21, f"{name} asked {rate:.1f} times a second, not 20")
        row = {"requests/s": rates["window"]}
        for name, p in programs.items():
            harness.check(p.proc.poll() is None, f"{name} ended early")
            row[name] = {"cpu %": 100 * (after[name] - before[name]) / (wall * 1e9),
                         "rss MiB": rss_mib(p.proc.pid), "start ms": p.start_ms}
        return row
    finally:
        for p in programs.values():
            stop(p.proc)
        for server in servers.values():
            server.stop()
        log.close()


def run(args):
    window_env()  # a malformed SHELL_SPEED_ENV fails before the last run's rounds are cleared
    fresh_dir(args.out)
    cores = [int(c) for c in args.cores.split(",")]
    watcher = MapWatcher()
    rows = []
    for n in range(args.rounds):
        row = round_(args, n, watcher, cores)
        rows.append(row)
        w, b = row["window"], row["bare"]
        print(f"round {n + 1}: {row['requests/s']:.1f} requests/s; window {w['cpu %']:.2f}% CPU, "
              f"{w['rss MiB']:.1f} MiB, start {w['start ms']:.1f} ms; bare {b['cpu %']:.2f}%, "
              f"{b['rss MiB']:.1f} MiB, {b['start ms']:.1f} ms", flush=True)
        print("  floor: " + "; ".join(
            f"{name} {row[name]['cpu %']:.2f}%, {row[name]['rss MiB']:.1f} MiB, "
            f"{row[name]['start ms']:.1f} ms" for name, _, _ in FLOORS), flush=True)
    print(f"\nmedians of {len(rows)} rounds | window | bare Qt | window / bare")
    for key, unit in (("cpu %", "%"), ("rss MiB", " MiB"), ("start ms", " ms")):
        w = statistics.median(r["window"][key] for r in rows)
        b = statistics.median(r["bare"][key] for r in rows)
        print(f"{key:>8} | {w:.2f}{unit} | {b:.2f}{unit} | {w / b:.2f}x")
    print(f"\nmedians of {len(rows)} rounds, / bare | CPU at 20 Hz | memory | start")
    for name in ["bare", *(name for name, _, _ in FLOORS), "window"]:
        cells = []
        for key, unit in (("cpu %", "%"), ("rss MiB", " MiB"), ("start ms", " ms")):
            m = statistics.median(r[name][key] for r in rows)
            b = statistics.median(r["bare"][key] for r in rows)
            cells.append(f"{m:.2f}{unit} ({m / b:.2f}x)")
        print(f"{name:>17} | " + " | ".join(cells))


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--orbelin", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--cores", default="12,13,14",
                        help="the window's, the bare program's, and the rest's")
    harness.main(parser, run)
