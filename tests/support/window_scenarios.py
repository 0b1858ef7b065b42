"""Scenarios that the Qt window and the Windows window under Wine go through alike, on an X
display against scripted servers; each takes a function that starts the window."""

import os
import subprocess
import time

from harness import Failed, free_port, stop, wait_for
from scripted_game_server import ScriptedServer, start_reply, status_reply
from xvfb import click, close_request, find_window, windows_named, xdotool

START_BUTTON, HOST_FIELD, PORT_FIELD = (341, 24), (60, 35), (200, 35)


def failure_report(out, start_window):
    """Nothing listens: the report opens, and the window stays usable while it is open: a new
    port typed into the port field and a click on the start button start a game there, and the
    window closes on its close request. start_window(env) starts the window with that
    environment and returns its process."""
    out = os.path.join(out, "report")
    os.makedirs(out)
    server = None
    app = None
    # This run lets the program end by itself. Under LeakSanitizer, libdbus (which Qt loads for
    # the desktop's services) keeps a buffer to the end: not ours, and suppressed.
    suppressions = os.path.join(out, "lsan.supp")
    with open(suppressions, "w", encoding="utf-8") as f:
        f.write("leak:libdbus-1.so\n")
    env = dict(os.environ)
    env["LSAN_OPTIONS"] = ":".join(filter(None, [env.get("LSAN_OPTIONS"),
                                                 "suppressions=" + suppressions]))
    try:
        app = start_window(env)
        window = find_window("Orbelin")
        xdotool("windowfocus", "--sync", window)
        time.sleep(0.5)
        xdotool("type", "--delay", "30", "127.0.0.1")
        xdotool("key", "--delay", "50", "Tab", "Tab")
        nothing = free_port()
        xdotool("type", "--delay", "30", str(nothing))
        click(window, *START_BUTTON)
        report = wait_for("the failure report",
                          lambda: [w for w in windows_named("Orbelin") if w != window], 15)[0]
        print(f"report {report} open over window {window}")

        # While it stays open: a new port typed into the port field, then a click on the start
        # button, start a game on the server there. Its reply closes the report; the game's
        # state requests fail, which opens another.
        server = ScriptedServer(out, "after-report", {
            "start": start_reply(19, 100, 80, 0, 0, 500, 50, 70),
            "states": [status_reply("503 Service Unavailable")]})
        xdotool("windowfocus", "--sync", window)
        click(window, *PORT_FIELD)
        xdotool("key", "ctrl+a")
        xdotool("type", "--delay", "30", str(server.port))
        click(window, *START_BUTTON)
        reqs = wait_for("the start on the new port", lambda: server.requests(), 15)
        if reqs[0]["path"] != "/start":
            raise Failed(f"the new port's first request was {reqs[0]}")
        print(f"the new port {server.port} saw the start with the report still open")
        wait_for("the report closed by the start's reply",
                 lambda: report not in windows_named("Orbelin"), 10)
        wait_for("the state requests' report",
                 lambda: len([w for w in windows_named("Orbelin") if w != window]) == 1, 10)
        shown = windows_named("Orbelin")
        if len(shown) != 2:
            raise Failed(f"expected the window and its one report, saw windows {shown}")

        # The window closes on its close request while the report is open.
        close_request(window)
        try:
            status = app.wait(10)
        except subprocess.TimeoutExpired:
            raise Failed("the window did not close on its close request while a report was open")
        if status != 0:
            raise Failed(f"the program ended with {status}")
        print("the window closed on its close request")
    finally:
        stop(app)
        if server:
            server.stop()
