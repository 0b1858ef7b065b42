#!/usr/bin/env python3
"""The real window on Wayland: build/orbelin with QT_QPA_PLATFORM=wayland under weston's
headless back end (pixman renderer), no X display anywhere, with the real server running on a
free loopback port. Weston's headless output takes no input, so nothing presses the start
button: the test checks the picture. weston-screenshooter's screenshot (kept in --out) must
show the play area with the lander at rest at its opening place, the pad under it and the
dotted ground line.

    window_on_wayland.py --orbelin EXE --server EXE --out DIR
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile

import harness
from harness import Failed, fresh_dir, listening_port, stop, wait_for
from xvfb import BLACK, WHITE, Screen, lander_picture

WAIT = 30
# In the play area, from its top left corner: the lander at rest, the pad, the ground line.
LANDER = (160, 72)
PAD = (100, 398, 100, 2)
GROUND_TOP, GROUND_WIDTH = 398, 400


def screenshot(env, out, n):
    """weston-screenshooter's PNG of the whole output, read as a Screen."""
    folder = os.path.join(out, f"shot-{n}")
    os.makedirs(folder)
    subprocess.run(["weston-screenshooter"], cwd=folder, env=env, check=True, timeout=30,
                   stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
    png = glob.glob(os.path.join(folder, "*.png"))
    if not png:
        raise Failed("weston-screenshooter wrote no picture")
    kept = os.path.join(out, f"wayland-{n}.png")
    shutil.move(png[0], kept)
    return Screen(kept, os.path.join(folder, "shot.ppm"), capture=False)


def check(screen):
    """The play area's origin when the picture is right, or a list of what is wrong."""
    found = screen.find(lander_picture("Modul"), 0, 0, screen.width, screen.height)
    if len(found) != 1:
        return [f"the lander at rest is on the screen {len(found)} times: {found}"]
    x0, y0 = found[0][0] - LANDER[0], found[0][1] - LANDER[1]
    wrong = []
    left, top, width, height = PAD
    for x in range(left, left + width):
        for y in range(top, top + height):
            if screen.at(x0 + x, y0 + y) != BLACK:
                wrong.append(f"the pad is not black at {x},{y}")
    for x in range(0, GROUND_WIDTH):
        if left <= x < left + width:
            continue
        want = BLACK if x % 2 == 0 else WHITE
        for y in (GROUND_TOP, GROUND_TOP + 1):
            if screen.at(x0 + x, y0 + y) != want:
                wrong.append(f"the ground line at {x},{y} is {screen.at(x0 + x, y0 + y)}")
    # The play area is white from its corner on, and its left and top edges are where the
    # lander's place says: beyond them the window's frame and the top bar.
    for x, y in ((0, 0), (0, 300), (120, 300), (380, 300), (200, 20)):
        if screen.at(x0 + x, y0 + y) != WHITE:
            wrong.append(f"the play area is not white at {x},{y}")
    for x, y in ((-1, 300), (200, -1)):
        if screen.at(x0 + x, y0 + y) == WHITE:
            wrong.append(f"the play area reaches {x},{y}: the lander is not at its place")
    if wrong:
        return wrong[:10]
    return (x0, y0)


def run(args):
    fresh_dir(args.out)
    runtime = tempfile.mkdtemp(prefix="orbelin-wayland-")  # mode 0700, as Wayland wants
    socket = f"orbelin-test-{os.getpid()}"
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=socket)
    weston = server = app = None
    try:
        with open(os.path.join(args.out, "weston.log"), "w") as log:
            # --debug lets weston-screenshooter take the picture.
            weston = subprocess.Popen(
                ["weston", "--no-config", "--backend=headless-backend.so", f"--socket={socket}",
                 "--width=1024", "--height=768", "--use-pixman", "--debug", "--idle-time=0"],
                env=env, stdout=log, stderr=subprocess.STDOUT)
        wait_for("weston's socket", lambda: weston.poll() is None and
                 os.path.exists(os.path.join(runtime, socket)) or weston.poll() is not None, WAIT)
        if weston.poll() is not None:
            raise Failed(f"weston ended at once with {weston.returncode} (weston.log)")

        server = subprocess.Popen([args.server, "--port", "0"], stdout=subprocess.PIPE,
                                  text=True)
        port = listening_port(server, WAIT)
        with open(os.path.join(args.out, "orbelin.log"), "w") as log:
            app = subprocess.Popen([args.orbelin], env=dict(env, QT_QPA_PLATFORM="wayland"),
                                   stdout=log, stderr=subprocess.STDOUT)
        print(f"weston on {socket}, orbelin-server on port {port}", flush=True)

        shots = iter(range(1, 1000))
        result = []

        def picture_right():
            if app.poll() is not None:
                raise Failed(f"orbelin ended with {app.returncode} (orbelin.log)")
            result[:] = [check(screenshot(env, args.out, next(shots)))]
            return isinstance(result[0], tuple)

        try:
            wait_for("the window's picture on the Wayland output", picture_right, WAIT, 0.5)
        except Failed:
            for line in result[0] if result else []:
                print("  " + line, file=sys.stderr)
            raise
        x0, y0 = result[0]
        print(f"play area at {x0},{y0}: lander, pad and ground line in place")
        if app.poll() is not None:
            raise Failed("orbelin ended")
        return 0
    finally:
        stop(app)
        stop(server)
        stop(weston)
        shutil.rmtree(runtime, ignore_errors=True)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--orbelin", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--out", required=True)
    harness.main(parser, run)
