"""For the tests that drive a real window on an X display (tests/support/with-xvfb.sh starts
one of its own for each test) with xdotool.

An Xvfb display of a given depth, xdotool calls, finding a window and its place, its close request, Num Lock, screenshots of the
whole display read as RGB pixels, and the lander pictures read from their BMP files.
"""

import ctypes
import os
import struct
import subprocess

from harness import Failed, wait_for

ASSETS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets")
WHITE, BLACK = (255, 255, 255), (0, 0, 0)
OLIVE, GREEN, MAROON = (128, 128, 0), (0, 128, 0), (128, 0, 0)


def free_display_number():
    """The least display number with no X socket here: no file /tmp/.X11-unix/XN (which any
    network namespace reaches), no abstract socket of that name in this namespace, and no lock
    file of an X server that keeps one."""
    with open("/proc/net/unix", encoding="utf-8", errors="replace") as f:
        taken = {line.split()[-1] for line in f.read().splitlines()[1:] if line.split()}
    number = 0
    while (os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock")
           or f"@/tmp/.X11-unix/X{number}" in taken):
        number += 1
    return number


class Display:
    """An Xvfb display of its own, its screen depth bits deep (None: Xvfb's own default screen);
    DISPLAY names it while the process runs here.

    It listens on its abstract socket only (@/tmp/.X11-unix/XN), which belongs to the network
    namespace it runs in, not on the socket file /tmp/.X11-unix/XN, which every namespace
    shares; its clients all run here. Its number is one with neither: in a network namespace of
    its own (tests/support/local_server_scenarios.py) Xvfb finds every number free, and one
    picked by Xvfb itself was :0, whose file a test in such a namespace may be reaching a
    display outside by (tests/win32/setup_under_wine.py on tests/support/with-xvfb.sh's); with
    the file too, it took it over and removed it as it ended. -noreset: as with-xvfb.sh has it,
    a reset when the last client goes (an xdotool search before the window connects) cuts off a
    program connecting meanwhile ('cannot open display')."""

    def __init__(self, depth=None):
        screen = ["-screen", "0", f"1024x768x{depth}"] if depth else []
        for _ in range(5):  # another Xvfb may take the number first
            number = free_display_number()
            read, write = os.pipe()
            self.proc = subprocess.Popen(
                ["Xvfb", f":{number}", "-displayfd", str(write), *screen, "-nolisten", "tcp",
                 "-nolisten", "unix", "-noreset"], pass_fds=[write], stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
            os.close(write)
            with os.fdopen(read) as f:
                ready = f.readline().strip()
            if ready:
                self.name = ":" + ready
                return
            self.stop()
        raise Failed(f"Xvfb at depth {depth} did not start")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)


def xdotool(*args):
    result = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=30)
    if result.returncode != 0:
        raise Failed(f"xdotool {' '.join(args)}: {result.stderr.strip()}")
    return result.stdout


def windows_named(title):
    """The ids of every shown window with exactly this name."""
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                          capture_output=True, text=True, timeout=30).stdout.split()


def find_window(title, seconds=30.0):
    """A window with this title once it is mapped: focusing one that is not yet viewable fails
    with BadMatch."""
    def search():
        found = windows_named(title)
        return found[0] if found else None

    return wait_for(f"a window titled {title!r}", search, seconds, 0.1)


def click(window, x, y):
    """A click of the first button at x, y of the window."""
    xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")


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
    """A screenshot of the whole display (kept as PNG), read from a binary PPM. With
    capture=False the PNG is one taken already (another display server's screenshot)."""

    def __init__(self, png, ppm, capture=True):
        if capture:
            subprocess.run(["import", "-window", "root", png], check=True, timeout=60)
        # 8 bits per channel, whatever the depth of the display.
        subprocess.run(["convert", png, "-depth", "8", ppm], check=True, timeout=60)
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


def close_request(window):
    """Asks a window to close as a window manager's close box does: a WM_DELETE_WINDOW message
    of the WM_PROTOCOLS kind sent to it (Xvfb runs no window manager, and this xdotool has no
    command for it)."""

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


class XkbStateRec(ctypes.Structure):
    _fields_ = [("group", ctypes.c_ubyte), ("locked_group", ctypes.c_ubyte),
                ("base_group", ctypes.c_ushort), ("latched_group", ctypes.c_ushort),
                ("mods", ctypes.c_ubyte), ("base_mods", ctypes.c_ubyte),
                ("latched_mods", ctypes.c_ubyte), ("locked_mods", ctypes.c_ubyte),
                ("compat_state", ctypes.c_ubyte), ("grab_mods", ctypes.c_ubyte),
                ("compat_grab_mods", ctypes.c_ubyte), ("lookup_mods", ctypes.c_ubyte),
                ("compat_lookup_mods", ctypes.c_ubyte), ("ptr_buttons", ctypes.c_ushort)]


def num_lock_on():
    """Whether Num Lock (locked modifier Mod2) is on, as the X server has it."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XkbGetState.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.POINTER(XkbStateRec)]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise Failed("cannot open the X display")
    try:
        state = XkbStateRec()
        if x11.XkbGetState(display, 0x100, ctypes.byref(state)) != 0:  # XkbUseCoreKbd
            raise Failed("XkbGetState failed")
        return bool(state.locked_mods & 0x10)  # Mod2Mask
    finally:
        x11.XCloseDisplay(display)


def set_num_lock(on):
    if num_lock_on() != on:
        xdotool("key", "Num_Lock")
    if num_lock_on() != on:
        raise Failed(f"Num Lock did not turn {'on' if on else 'off'}")
