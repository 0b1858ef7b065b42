"""The installed game's own server (the window's --local-server), as a player meets it on a
desktop with a window manager: the first press of the start button plays, Alt+F4 stops the server
the window started, a server of the player's own is used and left running, two windows share one
server until the last of them closes, and another program on the port or a server program that
is missing or cannot run is reported with nothing started or killed.

Port 8000 is the one the rule takes, so every scenario runs in a network namespace of its own
(in_own_network() starts the script again under unshare), where nothing else on the machine can
be on it. Each scenario takes the folder for its files and a function start_window(env, program)
that starts the window as installed (program: another copy of the window, for the missing and
unrunnable server) and returns its process; servers(): the local servers running now.
"""

import fcntl
import http.server
import os
import socket
import struct
import subprocess
import sys
import threading
import time

from harness import Failed, check, stop, wait_for
from window_scenarios import START_BUTTON
from xvfb import find_window, windows_named, xdotool

PORT = 8000
WAIT = 90  # a fresh Wine prefix, or the sanitizer build on a loaded machine


def in_own_network():
    """Runs this script again in a network namespace of its own (with its loopback up), unless
    it runs in one already; returns only in the new namespace."""
    if os.environ.get("ORBELIN_OWN_NETWORK") == "1":
        loopback_up()
        return
    env = dict(os.environ, ORBELIN_OWN_NETWORK="1")
    unshare = ["unshare", "--net"] if os.geteuid() == 0 else ["unshare", "--map-root-user",
                                                               "--net"]
    sys.exit(subprocess.run([*unshare, sys.executable, *sys.argv], env=env).returncode)


def loopback_up():
    """The namespace's loopback interface up (what `ip link set lo up` does)."""
    siocgifflags, siocsifflags, iff_up = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack("16sH14x", b"lo", 0)
        flags = struct.unpack("16sH14x", fcntl.ioctl(s, siocgifflags, request))[1]
        fcntl.ioctl(s, siocsifflags, struct.pack("16sH14x", b"lo", flags | iff_up))


def answers(port=PORT):
    with socket.socket() as s:
        try:
            s.connect(("127.0.0.1", port))
            return True
        except OSError:
            return False


def here():
    return os.readlink("/proc/self/ns/net")


def processes_here(name_part):
    """The processes of this network namespace whose command line holds name_part."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink(f"/proc/{pid}/ns/net") != here():
                continue
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                line = f.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        if name_part in line:
            found.append(int(pid))
    return found


class Log:
    """A file a program writes to; the lines so far."""

    def __init__(self, path):
        self.path = path
        self.file = open(path, "w", encoding="utf-8")

    def text(self):
        with open(self.path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def starts(self):
        return self.text().count(" start x=")


def press_start_and_play(window, log, what):
    """One click on the start button: a game starts on the server that log is of, and no
    failure report opens."""
    before = log.starts()
    xdotool("windowactivate", "--sync", window)
    xdotool("mousemove", "--window", window, *map(str, START_BUTTON), "click", "1")
    wait_for(f"a game started on {what}", lambda: log.starts() > before, WAIT)
    time.sleep(1.5)  # state requests go on; a failing one would open the report
    reports = [w for w in windows_named("Orbelin") if w != window]
    check(not reports, f"a failure report opened while playing on {what}")


def alt_f4(window, app):
    xdotool("windowactivate", "--sync", window)
    xdotool("key", "alt+F4")
    wait_for("the window to end after Alt+F4", lambda: app.poll() is not None, WAIT)


def open_window(start_window, log, program=None, known=()):
    """The window started, and its id: the one window titled Orbelin besides those known."""
    app = start_window(log.file, program)
    window = wait_for("the window", lambda: (w := [i for i in windows_named("Orbelin")
                                                   if i not in known]) and w[0], WAIT, 0.1)
    time.sleep(0.5)
    return app, window


def first_start_plays(out, start_window, servers):
    log = Log(os.path.join(out, "first-start.log"))
    check(not answers(), "something answers on 8000 before the window opens")
    app, window = open_window(start_window, log)
    try:
        check(answers(), "the window opened with nothing on 8000")
        started = servers()
        check(len(started) == 1, f"one local server expected, found {started}")
        press_start_and_play(window, log, "the server the window started")
        alt_f4(window, app)
        wait_for("the window's server to stop", lambda: not servers() and not answers(), 30)
    finally:
        stop(app)
    print("first start: the server started, one press played, Alt+F4 stopped it")


def own_server_is_left_running(out, start_window, servers, own_server):
    server_log = Log(os.path.join(out, "own-server.log"))
    own = subprocess.Popen(own_server, stdout=server_log.file, stderr=server_log.file)
    app = None
    try:
        wait_for("the player's own server", answers, WAIT)
        log = Log(os.path.join(out, "own-server-window.log"))
        app, window = open_window(start_window, log)
        press_start_and_play(window, server_log, "the player's own server")
        check(not log.starts(), "the window started a server of its own")
        alt_f4(window, app)
        time.sleep(1)
        check(own.poll() is None and answers(), "the player's own server was stopped")
    finally:
        stop(app) if app else None
        stop(own)
    print("own server: used, and still running after the window closed")


def two_windows_share_one_server(out, start_window, servers):
    first_log = Log(os.path.join(out, "first-window.log"))
    second_log = Log(os.path.join(out, "second-window.log"))
    first = second = None
    try:
        first, first_window = open_window(start_window, first_log)
        started = servers()
        second, second_window = open_window(start_window, second_log, known=[first_window])
        check(servers() == started, f"the second window started another server: {servers()}")
        alt_f4(first_window, first)
        time.sleep(1)
        check(servers() == started and answers(),
              "the server stopped with the first window while the second used it")
        press_start_and_play(second_window, first_log, "the first window's server")
        alt_f4(second_window, second)
        wait_for("the shared server to stop with the last window",
                 lambda: not servers() and not answers(), 30)
    finally:
        for app in (first, second):
            stop(app) if app else None
    print("two windows: one server, stopped when the last window closed")


class NotAGameServer(http.server.BaseHTTPRequestHandler):
    """Another program's web server: 404 for everything, the requests counted."""
    requests = 0

    def do_GET(self):
        NotAGameServer.requests += 1
        self.send_error(404)

    def log_message(self, *args):
        pass


def other_program_on_the_port(out, start_window, servers):
    other = http.server.ThreadingHTTPServer(("127.0.0.1", PORT), NotAGameServer)
    threading.Thread(target=other.serve_forever, daemon=True).start()
    log = Log(os.path.join(out, "other-program.log"))
    app = None
    try:
        app, window = open_window(start_window, log)
        check(not servers(), "a server was started over another program on 8000")
        xdotool("windowactivate", "--sync", window)
        xdotool("mousemove", "--window", window, *map(str, START_BUTTON), "click", "1")
        wait_for("the report of what answers on 8000",
                 lambda: [w for w in windows_named("Orbelin") if w != window], WAIT)
        # Said once: a 404 for /start does not mend by waiting, so the start is not sent again.
        time.sleep(2.5)
        check(NotAGameServer.requests == 1,
              f"{NotAGameServer.requests} requests to the program on 8000, not 1")
        alt_f4(window, app)
        check(answers(), "the other program on 8000 was stopped")
    finally:
        stop(app) if app else None
        other.shutdown()
        other.server_close()
    print("another program on 8000: reported, nothing started, nothing stopped")


def server_program_unusable(out, start_window, servers, programs, says_on_stderr):
    """programs: (what, window program) pairs, each a copy of the window beside a missing or
    unrunnable server program; says_on_stderr: the window writes its report on standard error
    too, which then names the server program."""
    for what, program in programs:
        log = Log(os.path.join(out, what.replace(" ", "-") + ".log"))
        app, window = open_window(start_window, log, program)
        try:
            wait_for(f"the report of a server program that is {what}",
                     lambda: [w for w in windows_named("Orbelin") if w != window], WAIT)
            check(not servers() and not answers(), f"something runs with a program {what}")
            server = os.path.join(os.path.dirname(program), "orbelin-server")
            if says_on_stderr:
                wait_for("the report on standard error", lambda: server in log.text(), 10)
                print(log.text().strip())
        finally:
            stop(app)
        print(f"server program {what}: reported at the window's opening")


def all_scenarios(out, start_window, servers, own_server, programs, says_on_stderr=True):
    first_start_plays(out, start_window, servers)
    own_server_is_left_running(out, start_window, servers, own_server)
    two_windows_share_one_server(out, start_window, servers)
    other_program_on_the_port(out, start_window, servers)
    server_program_unusable(out, start_window, servers, programs, says_on_stderr)
