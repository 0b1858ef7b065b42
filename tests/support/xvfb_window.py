"""Helpers for the tests that drive the real window on an X display with xdotool.

xdotool calls, finding the window and its place, screenshots of the whole display read as RGB
pixels, the lander pictures read from their BMP files, the scripted game server with its request
log, and stopping a started program.
"""

import json
import os
import struct
import subprocess
import sys
import time

ASSETS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets")
WHITE, BLACK = (255, 255, 255), (0, 0, 0)
OLIVE, GREEN, MAROON = (128, 128, 0), (0, 128, 0), (128, 0, 0)


class Failed(Exception):
    pass


def wait_for(what, pred, seconds=30.0, pause=0.05):
    """pred() until it gives something true, at most for the given seconds."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = pred()
        if value:
            return value
        time.sleep(pause)
    raise Failed("timed out waiting for " + what)


def xdotool(*args):
    result = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=30)
    if result.returncode != 0:
        raise Failed(f"xdotool {' '.join(args)}: {result.stderr.strip()}")
    return result.stdout


def find_window(title, seconds=30.0):
    """A window with this title once it is mapped: focusing one that is not yet viewable fails
    with BadMatch."""
    def search():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                               capture_output=True, text=True, timeout=30).stdout.split()
        return found[0] if found else None

    return wait_for(f"a window titled {title!r}", search, seconds, 0.1)


def window_origin(window):
    """The window's top left corner on the display."""
    geometry = xdotool("getwindowgeometry", window)
    x, y = geometry.split("Position: ")[1].split(" ")[0].split(",")
    return int(x), int(y)


def read_bmp(path):
    """A 24-bit BMP as rows of (r, g, b), top row first."""
    with open(path, "rb") as f:
        data = f.read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        row_y = abs(height) - 1 - y if height > 0 else y
        base = offset + row_y * stride
        rows.append([tuple(reversed(data[base + 3 * x:base + 3 * x + 3])) for x in range(width)])
    return rows


def lander_picture(name):
    return read_bmp(os.path.join(ASSETS, name + ".bmp"))


class Screen:
    """A screenshot of the whole display (kept as PNG), read from a binary PPM."""

    def __init__(self, png, ppm):
        subprocess.run(["import", "-window", "root", png], check=True, timeout=60)
        subprocess.run(["convert", png, ppm], check=True, timeout=60)
        with open(ppm, "rb") as f:
            data = f.read()
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            start = pos
            while not data[pos:pos + 1].isspace():
                pos += 1
            fields.append(data[start:pos])
        pos += 1
        if fields[0] != b"P6" or fields[3] != b"255":
            raise Failed(f"unexpected screenshot format {fields}")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = data[pos:]

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.pixels[i:i + 3])

    def find(self, picture, left, top, width, height):
        """Top left corners (x, y) where the picture appears whole, pixel for pixel, with its
        corner inside the given rectangle."""
        rows = [bytes(c for pixel in row for c in pixel) for row in picture]
        # Anchor on the row with the most non-white pixels: white rows match everywhere.
        anchor = max(range(len(rows)), key=lambda r: sum(p != WHITE for p in picture[r]))
        found = []
        for y in range(max(0, top), min(self.height - len(rows), top + height) + 1):
            line = 3 * (y + anchor) * self.width
            start = line + 3 * max(0, left)
            end = line + 3 * min(self.width, left + width + len(picture[0]))
            i = self.pixels.find(rows[anchor], start, end)
            while i >= 0:
                x = (i - line) // 3
                if (i - line) % 3 == 0 and all(
                        self.pixels[3 * ((y + r) * self.width + x):][:len(rows[r])] == rows[r]
                        for r in range(len(rows))):
                    found.append((x, y))
                i = self.pixels.find(rows[anchor], i + 1, end)
        return found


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


def read_log(path):
    """The entries of a JSON-lines log that another process is appending to, as far as they are
    whole: a read that meets a line still being written (even one whose bytes are not all there
    yet) stops before it, and the next read gets it."""
    entries = []
    if not os.path.exists(path):
        return entries
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if not line.endswith("\n"):
                break
            try:
                entries.append(json.loads(line))
            except json.JSONDecodeError:
                break
    return entries


class ScriptedServer:
    """tests/support/scripted_game_server.py with a script, on a port of its own; its log files
    go into out, named after it."""

    def __init__(self, script_py, out, name, script):
        self.log = os.path.join(out, name + ".jsonl")
        port_file = os.path.join(out, name + ".port")
        script_file = os.path.join(out, name + ".json")
        with open(script_file, "w", encoding="utf-8") as f:
            json.dump(script, f)
        self.proc = subprocess.Popen([sys.executable, script_py, "--script", script_file,
                                      "--port-file", port_file, "--log", self.log])
        self.port = int(wait_for(name + " port", lambda: os.path.exists(port_file) and
                                 open(port_file).read().strip()))

    def requests(self):
        """The requests logged so far."""
        return read_log(self.log)

    def wait_requests(self, what, n, seconds=30):
        return wait_for(what, lambda: (lambda r: r if len(r) >= n else None)(self.requests()),
                        seconds)

    def stop(self):
        stop(self.proc)


def close_request(window):
    """Asks a window to close as a window manager's close box does: a WM_DELETE_WINDOW message
    of the WM_PROTOCOLS kind sent to it (Xvfb runs no window manager, and this xdotool has no
    command for it)."""
    import ctypes

    class XClientMessageEvent(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]

    class XEvent(ctypes.Union):
        _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]

    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise Failed("cannot open the X display")
    try:
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = int(window)
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.l[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.l[1] = 0  # CurrentTime
        if not x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event)):
            raise Failed("XSendEvent failed")
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


def windows_named(title):
    """The ids of every shown window with exactly this name."""
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                          capture_output=True, text=True, timeout=30).stdout.split()
