#!/usr/bin/env python3
"""Steers the real program with real key presses on an X display (run it under with-xvfb.sh).

    xvfb_thruster_keys.py --app build/orbelin --out DIR [--wine-prefix PREFIX]

With --wine-prefix the program is the Windows one, run under Wine in that prefix.

A scripted loopback server plays a game that never ends. xdotool types the server's address,
starts the game with the focus back in the host field (so no key reaches the start button), and
then holds keys down; each case reads the thruster flags of the state requests that follow.
With --field-cases, then, with the focus in the port field and in the host field, a held
thruster key steers and leaves the field as it was (a click on the start button starts again on the same server), and
after a second server's "Zdar!" the Up key steps the port field again.
"""

import argparse
import os
import subprocess
import time

import harness
import wine
from harness import Failed, stop
from scripted_game_server import ScriptedServer, start_reply, state_reply
from window_scenarios import PORT_FIELD, START_BUTTON, HOST_FIELD
from xvfb import click, find_window, set_num_lock, xdotool

START_REPLY = start_reply(17, 100, 300, 0, 0, 100, 50, 70)
STATE_REPLY = state_reply(100, 300, 0, 0, 100)

# Each case waits for this many state requests after its keys went down, so that the program
# has surely seen them, and then checks this many in a row.
SETTLE_REQUESTS = 4
CHECKED_REQUESTS = 4
WAIT_SECONDS = 30


class RequestLog:
    """A scripted server's state requests."""

    def __init__(self, server):
        self.server = server

    def entries(self):
        return self.server.requests()

    def states(self):
        return self.server.states()

    def wait_for(self, what, ready):
        return harness.wait_for(what, lambda: (lambda e: e if ready(e) else None)(self.states()),
                                WAIT_SECONDS, 0.02)


def flags_of(entry):
    q = entry["query"]
    return q.get("nahoru", "?") + q.get("doleva", "?") + q.get("doprava", "?")


class Session:
    def __init__(self, log):
        self.log = log
        self.results = []

    def expect(self, label, flags, eventually=False):
        """The flags of CHECKED_REQUESTS state requests in a row, once the program settled.

        eventually: the program may take a while to notice the change (a window switch); the
        run starts at the first request that shows the flags.
        """
        n0 = len(self.log.states())
        if eventually:
            entries = self.log.wait_for(
                f"{label}: flags {flags}",
                lambda e: any(flags_of(x) == flags for x in e[n0:]))
            first = next(i for i in range(n0, len(entries)) if flags_of(entries[i]) == flags)
        else:
            first = n0 + SETTLE_REQUESTS
        entries = self.log.wait_for(f"{label}: {CHECKED_REQUESTS} state requests",
                                    lambda e: len(e) >= first + CHECKED_REQUESTS)
        seen = [flags_of(e) for e in entries[first:first + CHECKED_REQUESTS]]
        ok = all(s == flags for s in seen)
        self.results.append((label, flags, seen, ok))
        print(f"{'ok  ' if ok else 'FAIL'} {label}: expected {flags}, saw {' '.join(seen)}",
              flush=True)

    def hold(self, label, keys, flags):
        """Hold keys (pressed in order), check the flags, let go, check all three are 0."""
        xdotool("keydown", *keys)
        try:
            self.expect(label, flags)
        finally:
            xdotool("keyup", *reversed(keys))
        self.expect(f"{label}, let go", "000", eventually=flags != "000")


def run(args):
    os.makedirs(args.out, exist_ok=True)
    processes = []
    try:
        server = ScriptedServer(args.out, "first", {"start": START_REPLY, "states": [STATE_REPLY]},
                                WAIT_SECONDS)
        processes.append(server.proc)
        port = str(server.port)

        app_log = open(os.path.join(args.out, "orbelin.log"), "w", encoding="utf-8")
        if args.wine_prefix:
            app = wine.start(args.wine_prefix, args.app, stdout=app_log, stderr=subprocess.STDOUT)
        else:
            app = subprocess.Popen([args.app], stdout=app_log, stderr=subprocess.STDOUT)
        processes.append(app)
        window = find_window("Orbelin", 90 if args.wine_prefix else 30)
        xdotool("windowfocus", "--sync", window)
        set_num_lock(False)

        # The host field has the focus with its text selected; the port field is after the
        # start button in the tab order and selects its text when tabbed into.
        xdotool("key", "ctrl+a")
        xdotool("type", "--delay", "20", "127.0.0.1")
        xdotool("key", "Tab", "Tab")
        xdotool("key", "ctrl+a")
        xdotool("type", "--delay", "20", port)
        xdotool("key", "shift+Tab")  # the start button
        xdotool("key", "space")
        xdotool("key", "shift+Tab")  # back to the host field: keys now only edit its text
        log = RequestLog(server)
        log.wait_for("the first state requests", lambda e: len(e) >= 2)
        starts = [e for e in log.entries() if e["path"] == "/start"]
        if len(starts) != 1:
            raise Failed(f"expected one start request, saw {len(starts)}")

        s = Session(log)
        s.expect("no key", "000")
        s.hold("Up arrow", ["Up"], "100")
        s.hold("K and L", ["k", "l"], "101")
        # X keycode 80 is keypad 8: KP_Up with Num Lock off, KP_8 with it on.
        s.hold("Up arrow and keypad 8 together", ["Up", "80"], "100")
        s.hold("Left and Right arrows together", ["Left", "Right"], "011")
        s.hold("Shift with H", ["shift", "h"], "010")
        s.hold("keypad 8, Num Lock off", ["80"], "100")
        set_num_lock(True)
        s.hold("keypad 8, Num Lock on", ["80"], "100")
        s.hold("keypad 4, Num Lock on", ["83"], "010")
        set_num_lock(False)
        s.hold("J alone", ["j"], "000")
        s.hold("Space alone", ["space"], "000")
        s.hold("F2 alone", ["F2"], "000")

        # Another program's window in front: the key held before it came stops counting, and a
        # key pressed while it is in front goes to it and never counts either.
        other = subprocess.Popen(["xmessage", "-title", "orbelin-other", "-geometry", "+700+500",
                                  "another window"])
        processes.append(other)
        other_window = find_window("orbelin-other")
        xdotool("windowfocus", "--sync", window)
        xdotool("keydown", "Up")
        try:
            s.expect("Up arrow held, window in front", "100")
            xdotool("windowfocus", "--sync", other_window)
            s.expect("Up arrow held, another window in front", "000", eventually=True)
            xdotool("keydown", "l")
            try:
                s.expect("Up arrow and L held, another window in front", "000")
            finally:
                xdotool("keyup", "l")
        finally:
            xdotool("keyup", "Up")
        xdotool("windowfocus", "--sync", window)
        s.expect("released while the other window was in front, back in front", "000")
        s.hold("Up arrow again, back in front", ["Up"], "100")

        if app.poll() is not None:
            raise Failed(f"the program ended early with {app.returncode}")
        starts = [e for e in log.entries() if e["path"] == "/start"]
        if len(starts) != 1:
            raise Failed(f"a key restarted the game: {len(starts)} start requests")
        failed = [r for r in s.results if not r[3]]
        if failed:
            raise Failed(f"{len(failed)} of {len(s.results)} cases showed other flags")
        print(f"all {len(s.results)} cases passed")

        if args.field_cases:
            fields_keep_their_text(s, log, window, port, args, processes)
        return 0
    finally:
        for p in reversed(processes):
            stop(p)


def starts(log):
    return [e for e in log.entries() if e["path"] == "/start"]


def fields_keep_their_text(s, log, window, port, args, processes):
    """While the game runs the thruster keys only steer; once it has ended they edit again."""
    # The fields stay editable during the game: the host typed afresh (the earlier cases'
    # letters that are no thruster keys went into it).
    click(window, *HOST_FIELD)
    xdotool("key", "ctrl+a")
    xdotool("type", "--delay", "20", "127.0.0.1")

    def held_a_second(label, key):
        xdotool("keydown", key)
        try:
            time.sleep(1.0)
            s.expect(label, "100")
        finally:
            xdotool("keyup", key)
        s.expect(f"{label}, let go", "000", eventually=True)

    def start_here(what):
        before = len(starts(log))
        click(window, *START_BUTTON)
        deadline = time.monotonic() + WAIT_SECONDS
        while len(starts(log)) == before:
            if time.monotonic() > deadline:
                raise Failed(f"{what}: the start button started no game on the same server")
            time.sleep(0.02)
        host = starts(log)[-1]["headers"].get("Host")
        if host != f"127.0.0.1:{port}":
            raise Failed(f"{what}: the start went to {host}")

    xdotool("key", "Tab", "Tab")  # the port field, its text selected
    held_a_second("Up held a second in the port field", "Up")
    start_here("after Up in the port field")
    xdotool("key", "shift+Tab")  # from the start button back to the host field, all selected
    held_a_second("K held a second in the host field", "k")
    start_here("after K in the host field")
    failed = [r for r in s.results if not r[3]]
    if failed:
        raise Failed(f"{len(failed)} cases showed other flags")
    print("the port and host fields kept their text while the thruster keys steered")

    # A second server ends its game at once; then Up in the port field steps it again.
    second = ScriptedServer(args.out, "second", {"start": START_REPLY, "states": ["Zdar!"]},
                            WAIT_SECONDS)
    processes.append(second.proc)
    second_port = second.port
    second_log = RequestLog(second)
    click(window, *PORT_FIELD)
    xdotool("key", "ctrl+a")
    xdotool("type", "--delay", "20", str(second_port))
    click(window, *START_BUTTON)
    second_log.wait_for("the second game's Zdar!", lambda e: len(e) >= 1)
    time.sleep(0.3)  # the reply is read and the game has ended
    click(window, *PORT_FIELD)
    xdotool("key", "ctrl+a")
    xdotool("type", "--delay", "20", str(second_port - 1))
    xdotool("key", "Up")
    click(window, *START_BUTTON)
    deadline = time.monotonic() + WAIT_SECONDS
    while len(starts(second_log)) < 2:
        if time.monotonic() > deadline:
            raise Failed(f"after Zdar!, Up did not step the port field from {second_port - 1}")
        time.sleep(0.02)
    print("after Zdar! the Up key stepped the port field again")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--wine-prefix", help="run the Windows program under Wine in this prefix")
    parser.add_argument("--field-cases", action="store_true",
                        help="also check that the thruster keys leave the fields alone in a game")
    harness.main(parser, run)
