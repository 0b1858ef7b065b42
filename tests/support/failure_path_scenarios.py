"""What a new player meets when things go wrong, as both windows (the Qt window and the Windows
window under Wine) go through it alike on an X display: the failure report drawn while failures
update it, a start that fails (the retries wait longer each time, and every key reaches the
fields meanwhile), a game the server no longer knows, a game another window took over (403), a
server that answers but is no game server (not tried again), the arrow keys and Space and Enter
during a game, and the window's minimum size, and the report growing with a text that wraps onto
more lines. Each
scenario takes the folder for its files and a function that starts the window (given the
environment) and returns its process."""

import fcntl
import os
import socket
import subprocess
import threading
import time

from harness import Failed, check, free_port, stop, wait_for
from scripted_game_server import ScriptedServer, start_reply, state_reply, status_reply
from window_scenarios import HOST_FIELD, PORT_FIELD, START_BUTTON
from xvfb import (MAROON, Screen, click, close_request, find_window, window_origin, windows_named,
                  xdotool)

# The reason line under the banner, in the play area (which starts 50 below the window's top).
REASON_LINE = (0, 232, 401, 16)
BANNER = (0, 168, 401, 64)


class WindowManager:
    """openbox on the display, for the scenarios that run with a window manager too."""

    def __init__(self):
        self.proc = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        time.sleep(1.0)  # it takes the display over
        if self.proc.poll() is not None:
            raise Failed(f"openbox ended with {self.proc.returncode}")

    def stop(self):
        stop(self.proc)


def geometry(window):
    """The window's place and size on the display: x, y, width, height."""
    text = xdotool("getwindowgeometry", window)
    x, y = window_origin(window)
    w, h = text.split("Geometry: ")[1].split()[0].split("x")
    return x, y, int(w), int(h)


def open_window(start_window, env=None):
    app = start_window(env or dict(os.environ))
    window = find_window("Orbelin", 90)  # a fresh Wine prefix takes a while
    xdotool("windowfocus", "--sync", window)
    time.sleep(0.5)  # the host field takes the focus, its text selected
    return app, window


def type_into(window, field, text):
    """The field's text replaced by text (a click into it, Ctrl+A, typing)."""
    xdotool("windowfocus", "--sync", window)
    click(window, *field)
    xdotool("key", "ctrl+a")
    xdotool("type", "--delay", "40", text)


def start_on(window, host, port):
    type_into(window, HOST_FIELD, host)
    type_into(window, PORT_FIELD, str(port))
    click(window, *START_BUTTON)


def report_window(window, seconds=15):
    return wait_for("the failure report",
                    lambda: [w for w in windows_named("Orbelin") if w != window], seconds)[0]


def report_of_a_dead_port(window):
    """A start on a loopback port where nothing listens: the failure report, open and drawn."""
    start_on(window, "127.0.0.1", free_port())
    report = report_window(window)
    time.sleep(0.3)
    return report


def count(screen, rect, pred):
    x0, y0, w, h = rect
    return sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w) if pred(screen.at(x, y)))


def report_is_drawn(out, start_window, with_window_manager):
    """Nothing listens: while failures update the report, screenshots of it show its text drawn
    (dark text pixels on the light face), and the count under the text changes its pixels."""
    name = "report-drawn" + ("-wm" if with_window_manager else "")
    out = os.path.join(out, name)
    os.makedirs(out)
    wm = WindowManager() if with_window_manager else None
    app = None
    try:
        app, window = open_window(start_window)
        report = report_of_a_dead_port(window)
        shots = []
        # The retries come at 50, 100, 200, 400, 800 ms ...: the count changes within 2 s.
        deadline = time.monotonic() + 6
        while time.monotonic() < deadline:
            rect = geometry(report)
            shot = Screen(os.path.join(out, f"report{len(shots)}.png"),
                          os.path.join(out, f"report{len(shots)}.ppm"))
            x, y, w, h = rect
            pixels = bytes(c for yy in range(y, y + h) for xx in range(x, x + w)
                           for c in shot.at(xx, yy))
            light = count(shot, rect, lambda p: min(p) >= 200)
            dark = count(shot, rect, lambda p: max(p) <= 90)
            print(f"{name}: report at {rect}: {light} light, {dark} dark pixels")
            check(light > w * h // 2,
                  f"the report is not drawn: {light} of {w * h} pixels light ({shot})")
            check(dark >= 150, f"the report shows no text: {dark} dark pixels")
            shots.append(pixels)
            if len(set(shots)) >= 3:
                break
            time.sleep(0.4)
        check(len(set(shots)) >= 3,
              f"the report's pixels did not change with its count ({len(set(shots))} different "
              f"of {len(shots)} screenshots)")
        print(f"{name}: the report was drawn in {len(shots)} screenshots, "
              f"{len(set(shots))} different as its count changed")
    finally:
        stop(app)
        if wm:
            wm.stop()


def start_retries_wait_longer(out, start_window):
    """The server answers every start 503: the start is sent again after 50, 100, 200 ms ..."""
    out = os.path.join(out, "start-retries")
    os.makedirs(out)
    busy = ScriptedServer(out, "busy", {"start": status_reply("503 Service Unavailable",
                                                              "too many games\n")})
    app = None
    try:
        app, window = open_window(start_window)
        start_on(window, "127.0.0.1", busy.port)
        first = wait_for("the first start", busy.starts, 15)[0]["t"]
        time.sleep(4.0)
        times = [r["t"] for r in busy.starts() if r["t"] <= first + 4.0]
        gaps = [round(b - a, 3) for a, b in zip(times, times[1:])]
        print(f"{len(times)} starts in 4 s, {gaps} s apart")
        # 50 + 100 + 200 + 400 + 800 + 1600 ms: seven tries in 3.15 s, the eighth after 5.15 s.
        check(5 <= len(times) <= 8, f"{len(times)} starts in 4 s, expected 7")
        # Each wait is at least its delay, and at most a tick (50 ms) longer, since the timer
        # looks at the clock once a tick; a loaded machine may add a little to that.
        delays = [0.05 * 2**i for i in range(len(gaps))]
        check(all(d - 0.01 <= g <= d + 0.05 + 0.15 for g, d in zip(gaps, delays)),
              f"the waits between the starts are not 50, 100, 200 ms ...: {gaps}")
        check(gaps[-1] >= 0.7, f"the last wait was {gaps[-1]} s")
        check(windows_named("Orbelin") != [window], "no failure report open")
    finally:
        stop(app)
        busy.stop()


def keys_while_a_start_fails(out, start_window):
    """While a start fails (nothing listens), every key reaches the fields: "localhost" typed
    into the host field (h and l are thruster keys) and a new port start a game on a server,
    which sees that host."""
    out = os.path.join(out, "keys-while-start-fails")
    os.makedirs(out)
    good = ScriptedServer(out, "good", {"start": start_reply(21, 100, 80, 0, 0, 500, 50, 70),
                                        "states": [state_reply(100, 80, 0, -1, 250)]})
    app = None
    try:
        app, window = open_window(start_window)
        start_on(window, "127.0.0.1", free_port())
        report_window(window)
        type_into(window, HOST_FIELD, "localhost")
        type_into(window, PORT_FIELD, str(good.port))
        click(window, *START_BUTTON)
        start = wait_for("the start on the server", good.starts, 15)[0]
        host = start["headers"].get("Host")
        check(host == f"localhost:{good.port}", f"the server saw Host {host!r}")
        good.wait_requests("state requests of the game", 3)
        print(f"typed while the start failed: the server saw Host {host}")
    finally:
        stop(app)
        good.stop()


def lost_game(out, start_window):
    """The server answers the state requests 404 three times in a row: the game ends, nothing
    more is sent, and the reason line names it (maroon, with the banner hidden)."""
    out = os.path.join(out, "lost-game")
    os.makedirs(out)
    not_found = status_reply("404 Not Found", "Not Found")
    state = state_reply(100, 80, 0, -1, 250)
    server = ScriptedServer(out, "forgetful", {
        "start": start_reply(22, 100, 80, 0, 0, 500, 50, 70),
        "states": [state, not_found, not_found, not_found, state]})
    app = None
    try:
        app, window = open_window(start_window)
        start_on(window, "127.0.0.1", server.port)
        server.wait_requests("the start and four state requests", 5)
        time.sleep(1.0)
        sent = server.requests()
        check(len(sent) == 5, f"{len(sent)} requests: the lost game went on "
              f"({[r['path'] for r in sent]})")
        for report in windows_named("Orbelin"):  # the 404s' report, closed to see the window
            if report != window:
                close_request(report)
        wait_for("the report closed", lambda: windows_named("Orbelin") == [window], 10)
        wx, wy = window_origin(window)

        def reason_shown():
            s = Screen(os.path.join(out, "lost.png"), os.path.join(out, "lost.ppm"))
            x, y, w, h = REASON_LINE
            maroon = count(s, (wx + x, wy + 50 + y, w, h), lambda p: p == MAROON)
            return (s, maroon) if maroon >= 20 else None

        screen, maroon = wait_for("the reason line", reason_shown, 10)
        # Drawn whole: a line wider than the window is cut at both of its edges.
        x, y, w, h = REASON_LINE
        columns = [xx for xx in range(wx, wx + 400) for yy in range(wy + 50 + y, wy + 50 + y + h)
                   if screen.at(xx, yy) == MAROON]
        check(min(columns) >= wx + 4 and max(columns) <= wx + 396,
              f"the reason line is cut off: maroon from x {min(columns) - wx} to "
              f"{max(columns) - wx} of the window's 400")
        x, y, w, h = BANNER
        banner = count(screen, (wx + x, wy + 50 + y, w, h), lambda p: p == MAROON)
        check(banner == 0, f"{banner} maroon pixels in the banner lines")
        print(f"lost game: {len(sent)} requests, then none; {maroon} maroon pixels in the "
              "reason line")
    finally:
        stop(app)
        server.stop()


def arrows_in_a_game(out, start_window):
    """During a game none of the four arrow keys edits the port field: after Down, Down, Up,
    Left and Right in it, a click on the start button starts again on the same server."""
    out = os.path.join(out, "arrows")
    os.makedirs(out)
    server = ScriptedServer(out, "long", {"start": start_reply(23, 100, 80, 0, 0, 500, 50, 70),
                                          "states": [state_reply(100, 80, 0, -1, 250)]})
    app = None
    try:
        app, window = open_window(start_window)
        start_on(window, "127.0.0.1", server.port)
        server.wait_requests("the start and state requests", 4)
        click(window, *PORT_FIELD)
        for key in ("Down", "Down", "Up", "Left", "Right"):
            xdotool("key", key)
            time.sleep(0.1)
        click(window, *START_BUTTON)
        wait_for("a second start on the same server", lambda: len(server.starts()) >= 2, 10)
        print("the arrow keys left the port field alone during the game")
    finally:
        stop(app)
        server.stop()


def reason_line_whole(out, window, name):
    """Waits for the reason line in maroon; checks that it is drawn whole (a line wider than the
    window is cut at both of its edges) and that the banner lines stay empty. Gives the count of
    maroon pixels."""
    wx, wy = window_origin(window)
    x, y, w, h = REASON_LINE
    h *= 2  # a long reason takes a second line

    def reason_shown():
        s = Screen(os.path.join(out, name + ".png"), os.path.join(out, name + ".ppm"))
        maroon = count(s, (wx + x, wy + 50 + y, w, h), lambda p: p == MAROON)
        return (s, maroon) if maroon >= 20 else None

    screen, maroon = wait_for("the reason line", reason_shown, 10)
    columns = [xx for xx in range(wx, wx + 400) for yy in range(wy + 50 + y, wy + 50 + y + h)
               if screen.at(xx, yy) == MAROON]
    check(min(columns) >= wx + 4 and max(columns) <= wx + 396,
          f"the reason line is cut off: maroon from x {min(columns) - wx} to "
          f"{max(columns) - wx} of the window's 400")
    bx, by, bw, bh = BANNER
    banner = count(screen, (wx + bx, wy + 50 + by, bw, bh), lambda p: p == MAROON)
    check(banner == 0, f"{banner} maroon pixels in the banner lines")
    return maroon


def close_reports(window):
    """Closes the failure reports to see the window, as their close box does."""
    for report in windows_named("Orbelin"):
        if report != window:
            close_request(report)
    wait_for("the report closed", lambda: windows_named("Orbelin") == [window], 10)


def game_taken_over(out, start_window):
    """A state request answered 403 (another window or tab started a game with the same cookies):
    the game ends at once, nothing more is sent, and the two-line reason says so, whole."""
    out = os.path.join(out, "taken-over")
    os.makedirs(out)
    state = state_reply(100, 80, 0, -1, 250)
    server = ScriptedServer(out, "taken", {
        "start": start_reply(24, 100, 80, 0, 0, 500, 50, 70),
        "states": [state, status_reply("403 Forbidden", "this game's token is wrong"), state]})
    app = None
    try:
        app, window = open_window(start_window)
        start_on(window, "127.0.0.1", server.port)
        server.wait_requests("the start and two state requests", 3)
        time.sleep(1.0)
        sent = server.requests()
        check(len(sent) == 3, f"{len(sent)} requests: the game went on after the 403 "
              f"({[r['path'] for r in sent]})")
        close_reports(window)
        maroon = reason_line_whole(out, window, "taken-over")
        print(f"game taken over: {len(sent)} requests, then none; {maroon} maroon pixels in the "
              "reason lines")
    finally:
        stop(app)
        server.stop()


def not_a_game_server(out, start_window):
    """A server that answers /start with 404 is no game server: the start is sent once, not
    again, and the report stays open without counting further failures."""
    out = os.path.join(out, "not-a-game-server")
    os.makedirs(out)
    server = ScriptedServer(out, "files", {"start": status_reply("404 File not found", "")})
    app = None
    try:
        app, window = open_window(start_window)
        start_on(window, "127.0.0.1", server.port)
        report_window(window)
        time.sleep(2.0)  # the retries of a mendable failure would come within this
        starts = len(server.starts())
        check(starts == 1, f"{starts} starts sent to a server that is no game server")
        print("a server that is no game server got one start")
    finally:
        stop(app)
        server.stop()


def one_key_never_ends_a_game(out, start_window):
    """Under a window manager: a click starts a game and leaves the focus on the start button;
    Space and Enter there during the game start no new one. A click still does."""
    out = os.path.join(out, "one-key")
    os.makedirs(out)
    server = ScriptedServer(out, "long", {"start": start_reply(25, 100, 80, 0, 0, 500, 50, 70),
                                          "states": [state_reply(100, 80, 0, -1, 250)]})
    app = None
    wm = WindowManager()
    try:
        app, window = open_window(start_window)
        start_on(window, "127.0.0.1", server.port)
        server.wait_requests("the start and state requests", 4)
        for key in ("space", "Return", "KP_Enter", "space"):
            xdotool("key", key)
            time.sleep(0.2)
        time.sleep(0.5)
        check(len(server.starts()) == 1,
              f"{len(server.starts())} starts: a key on the start button threw the game away")
        click(window, *START_BUTTON)
        wait_for("a second start by a click", lambda: len(server.starts()) >= 2, 10)
        print("Space and Enter left the game alone; a click started a new one")
    finally:
        stop(app)
        server.stop()
        wm.stop()


def port_field_limits(out, start_window):
    """The port field takes only 1 to 65535: "1910219151" typed into it goes to port 65535 (the
    field is set right as the click on the start button takes the focus from it), where it was
    refused as outside the range. A listener on 127.0.0.1:65535 sees the start; the machine's
    tests take that port in turn, by a lock."""
    with open("/tmp/orbelin-port-65535.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            listener.bind(("127.0.0.1", 65535))
        except OSError as e:
            listener.close()
            print(f"port field limits: not tried, 127.0.0.1:65535 is taken ({e})")
            return
        listener.listen(8)
        listener.settimeout(0.2)  # so that the thread sees the end and the port is let go
        heads = []
        done = threading.Event()

        def serve():
            while not done.is_set():
                try:
                    conn, _ = listener.accept()
                except socket.timeout:
                    continue
                except OSError:
                    return
                with conn:
                    conn.settimeout(5)
                    try:
                        heads.append(conn.recv(4096).decode("latin-1"))
                    except OSError:
                        pass

        thread = threading.Thread(target=serve, daemon=True)
        thread.start()
        app = None
        try:
            app, window = open_window(start_window)
            start_on(window, "127.0.0.1", 1910219151)
            wait_for("the start at port 65535", lambda: heads, 15)
            check(heads[0].startswith("GET /start ") and "Host: 127.0.0.1:65535\r\n" in heads[0],
                  f"the start came as {heads[0]!r}")
            print("1910219151 in the port field went to port 65535")
        finally:
            stop(app)
            done.set()
            thread.join(5)
            listener.close()


def shrink_by_window_manager(window):
    """Asks openbox to make the window 200 x 200; returns the window manager, to be stopped."""
    wm = WindowManager()
    xdotool("windowsize", window, "200", "200")
    return wm


def shrink_by_keyboard(window):
    """The window's own sizing, from its system menu (Alt+Space, Size): the right edge 30 steps
    to the left, then the bottom edge 30 steps up. Wine tells a window manager no minimum size of a
    sizeable window, so under Wine this is the sizing that asks the window for it."""
    for edge, shrink in (("Right", "Left"), ("Down", "Up")):
        xdotool("windowfocus", "--sync", window)
        xdotool("key", "alt+space")
        time.sleep(0.5)
        xdotool("key", "s")
        time.sleep(0.3)
        xdotool("key", edge)
        xdotool("key", *[shrink] * 30)
        xdotool("key", "Return")
        time.sleep(0.3)


def minimum_size(out, start_window, shrink):
    """Asked to shrink (shrink(window)), the window keeps a client area of 400 x 450."""
    app = None
    wm = None
    try:
        app, window = open_window(start_window)
        wm = shrink(window)
        time.sleep(0.5)
        _, _, w, h = geometry(window)
        check(w >= 400 and h >= 450, f"the window shrank to {w} x {h}")
        print(f"asked to shrink, the window kept {w} x {h}")
    finally:
        stop(app)
        if wm:
            wm.stop()


def report_grows_with_its_text(out, start_window):
    """A failure whose texts wrap onto more lines than the report has at first (a long port
    text after the host, named in the failure and in the server line): the report grows to
    them, rather than cutting off its last lines."""
    out = os.path.join(out, "report-grows")
    os.makedirs(out)
    app = None
    try:
        app, window = open_window(start_window)
        report = report_of_a_dead_port(window)
        short = geometry(report)
        long_port = " ".join(["no", "port", "but", "words"] * 12)
        type_into(window, HOST_FIELD, "127.0.0.1:" + long_port)
        click(window, *START_BUTTON)
        time.sleep(1.5)
        grown = geometry(report)
        Screen(os.path.join(out, "report.png"), os.path.join(out, "report.ppm"))
        print(f"the report at {short} with a short text, at {grown} with the long one")
        # The failure's text and the server line (its name cut to 100 characters) take at least
        # one more line each (13 px or more); the start is not tried again, so no third line.
        check(grown[3] >= short[3] + 26,
              f"the report did not grow with its text: {short} -> {grown}")
    finally:
        stop(app)


def active_window():
    """The window that has the keyboard focus, as the window manager says."""
    return xdotool("getactivewindow").strip()


def thrust_held_through_failures(out, start_window):
    """Under openbox, Up held through a run of failed state requests: the report opens without
    taking the focus from the game window, every state request from the first Up on has the main
    engine on, and the report closes by itself at the first reply after the failures."""
    out = os.path.join(out, "thrust-through-failures")
    os.makedirs(out)
    state = state_reply(100, 80, 0, -1, 250)
    busy = status_reply("503 Service Unavailable", "busy\n")
    failures = 40
    server = ScriptedServer(out, "flaky", {
        "start": start_reply(24, 100, 80, 0, 0, 500, 50, 70),
        "states": [state] * 5 + [busy] * failures + [state]})
    wm = WindowManager()
    app = None
    try:
        app, window = open_window(start_window)
        start_on(window, "127.0.0.1", server.port)
        server.wait_requests("the start and a state request", 2)
        xdotool("keydown", "Up")
        try:
            report = report_window(window, 15)
            focus = []
            while len(server.states()) < 5 + failures:
                focus.append(active_window())
                time.sleep(0.1)
            server.wait_requests("state requests after the failures", 5 + failures + 5)
            before_keyup = len(server.states())  # each sampled with Up held
        finally:
            xdotool("keyup", "Up")
        check(focus and all(f == window for f in focus),
              f"the focus left the game window while the report was open: {set(focus)} "
              f"(the game window is {window}, the report {report})")
        states = server.states()
        engine = "".join(r["query"].get("nahoru", "?") for r in states)
        first = engine.find("1")
        check(first >= 0, f"the main engine never came on: {engine}")
        held = engine[first:before_keyup]
        check(set(held) == {"1"}, f"the main engine went off while Up was held: {engine}")
        wait_for("the report closed by the reply after the failures",
                 lambda: report not in windows_named("Orbelin"), 10)
        print(f"Up held through {failures} failures: nahoru {engine}; the focus stayed on the "
              f"game window ({len(focus)} looks), and the report closed at the next reply")
    finally:
        stop(app)
        wm.stop()
        server.stop()


def slow_typing_while_a_start_is_retried(out, start_window):
    """Under openbox, "localhost" typed slowly into the host field while a start fails and its
    report opens again: nothing typed is lost to the report, which the server then sees."""
    out = os.path.join(out, "slow-typing")
    os.makedirs(out)
    good = ScriptedServer(out, "good", {"start": start_reply(25, 100, 80, 0, 0, 500, 50, 70),
                                        "states": [state_reply(100, 80, 0, -1, 250)]})
    wm = WindowManager()
    app = None
    try:
        app, window = open_window(start_window)
        start_on(window, "127.0.0.1", free_port())
        reopened = 0
        click(window, *HOST_FIELD)
        xdotool("key", "ctrl+a")
        for letter in "localhost":
            # The report closed as its OK would, so that the next try opens it again.
            for report in [w for w in windows_named("Orbelin") if w != window]:
                close_request(report)
                reopened += 1
            xdotool("type", letter)
            time.sleep(0.6)
        check(active_window() == window, "the focus left the game window")
        type_into(window, PORT_FIELD, str(good.port))
        click(window, *START_BUTTON)
        start = wait_for("the start on the server", good.starts, 15)[0]
        host = start["headers"].get("Host")
        check(host == f"localhost:{good.port}", f"the server saw Host {host!r}")
        check(reopened >= 2, f"the report opened again only {reopened} times while typing")
        print(f"typed slowly while the report opened {reopened} times: the server saw Host {host}")
    finally:
        stop(app)
        wm.stop()
        good.stop()


def hostile_reason_phrase(out, start_window):
    """A server whose status line has a 16,000-character reason phrase with control bytes in
    it: the report stays inside the screen, its OK button on it."""
    out = os.path.join(out, "hostile-reason")
    os.makedirs(out)
    phrase = "\x1b]0;owned\x07 " + " ".join(["0123456789" * 8] * 200)
    server = ScriptedServer(out, "hostile", {"start": status_reply("500 " + phrase, "")})
    app = None
    try:
        app, window = open_window(start_window)
        screen_w, screen_h = [int(v) for v in
                              xdotool("getdisplaygeometry").split()]
        start_on(window, "127.0.0.1", server.port)
        report = report_window(window)
        time.sleep(0.5)
        x, y, w, h = geometry(report)
        Screen(os.path.join(out, "report.png"), os.path.join(out, "report.ppm"))
        print(f"the report of a 16,000-character reason phrase: {w} x {h} at {x}, {y} on a "
              f"{screen_w} x {screen_h} screen")
        check(0 <= x and 0 <= y and x + w <= screen_w and y + h <= screen_h,
              f"the report at {x}, {y}, {w} x {h} leaves the {screen_w} x {screen_h} screen")
    finally:
        stop(app)
        server.stop()


def window_icon(window):
    """The icons a window gives the window manager (_NET_WM_ICON), as xprop draws them."""
    text = subprocess.run(["xprop", "-id", str(window), "-notype", "_NET_WM_ICON"],
                          capture_output=True, text=True, check=True).stdout
    return text.partition("=")[2].strip()


def report_centred_over_the_window(out, start_window):
    """The report opens centred over the game window, wherever the window is, with the game's
    icon in its title."""
    app = None
    try:
        app, window = open_window(start_window)
        xdotool("windowmove", window, "40", "60")
        time.sleep(0.5)
        report = report_of_a_dead_port(window)
        wx, wy, ww, wh = geometry(window)
        rx, ry, rw, rh = geometry(report)
        centre = (wx + ww / 2, wy + wh / 2)
        report_centre = (rx + rw / 2, ry + rh / 2)
        print(f"the window at {wx}, {wy}, {ww} x {wh}; the report at {rx}, {ry}, {rw} x {rh}")
        check(abs(centre[0] - report_centre[0]) <= 40 and abs(centre[1] - report_centre[1]) <= 40,
              f"the report's centre {report_centre} is not over the window's {centre}")
        icon = window_icon(window)
        check(icon.startswith("Icon ("), f"the game window has no icon: {icon[:80]!r}")
        report_icon = window_icon(report)
        check(report_icon == icon,
              f"the report's icon is not the game's: {report_icon[:80]!r} ({len(report_icon)} "
              f"characters) against {icon[:80]!r} ({len(icon)})")
        print("the report carries the game window's icon")
    finally:
        stop(app)


def field_selected_when_the_window_comes_back(out, start_window):
    """Under openbox, the host field clicked into (the caret where clicked), then another
    program's window in front, then the game window again: the host field has the focus back
    with its whole text selected, so "localhost" typed replaces it, and the server sees that
    host."""
    out = os.path.join(out, "focus-back")
    os.makedirs(out)
    good = ScriptedServer(out, "good", {"start": start_reply(26, 100, 80, 0, 0, 500, 50, 70),
                                        "states": [state_reply(100, 80, 0, -1, 250)]})
    wm = WindowManager()
    app = other = None
    try:
        app, window = open_window(start_window)
        type_into(window, PORT_FIELD, str(good.port))
        type_into(window, HOST_FIELD, "127.0.0.1")
        click(window, *HOST_FIELD)
        other = subprocess.Popen(["xmessage", "-title", "other", "another program"])
        wait_for("the other window in front", lambda: active_window() in windows_named("other"), 10)
        time.sleep(0.5)
        stop(other)
        other = None
        xdotool("windowactivate", "--sync", window)
        wait_for("the game window in front", lambda: active_window() == window, 10)
        time.sleep(0.3)
        xdotool("type", "--delay", "40", "localhost")
        click(window, *START_BUTTON)
        start = wait_for("the start on the server", good.starts, 15)[0]
        host = start["headers"].get("Host")
        check(host == f"localhost:{good.port}", f"the server saw Host {host!r}: the host field's "
              "text was not selected when the window came back")
        print(f"the window back in front: the host field's text selected, Host {host}")
    finally:
        stop(other)
        stop(app)
        wm.stop()
        good.stop()


def all_scenarios(out, start_window, shrink):
    report_is_drawn(out, start_window, False)
    report_is_drawn(out, start_window, True)
    start_retries_wait_longer(out, start_window)
    keys_while_a_start_fails(out, start_window)
    lost_game(out, start_window)
    game_taken_over(out, start_window)
    not_a_game_server(out, start_window)
    arrows_in_a_game(out, start_window)
    one_key_never_ends_a_game(out, start_window)
    port_field_limits(out, start_window)
    minimum_size(out, start_window, shrink)
    report_grows_with_its_text(out, start_window)
    thrust_held_through_failures(out, start_window)
    slow_typing_while_a_start_is_retried(out, start_window)
    hostile_reason_phrase(out, start_window)
    report_centred_over_the_window(out, start_window)
    field_selected_when_the_window_comes_back(out, start_window)
