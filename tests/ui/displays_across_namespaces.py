#!/usr/bin/env python3
"""A display of a script's own (tests/support/xvfb.py) started in a network namespace of its own
leaves alone the display outside that namespace, which a test there reaches through its socket
file alone: tests/win32/setup_under_wine.py runs on tests/support/with-xvfb.sh's display, in a
namespace of its own, and starts one of its own there for tests/ui/local_server_xvfb.py.

On a machine where nothing else runs an X server (CI's), the display outside is :0, and every
number is free in the new namespace. The test makes that machine for itself: mount and network
namespaces of its own with /tmp/.X11-unix its own, the display outside (800 x 500) started
there by with-xvfb.sh, then this script again in a network namespace of its own, which starts
a display of its own (1024 x 768) and stops it. Throughout, the outer display's name leads to
the outer display, and the inner one is reachable by its own name.
"""

import os
import subprocess
import sys

import local_server_scenarios
from harness import Failed, check
from xvfb import Display

HERE = os.path.dirname(os.path.abspath(__file__))
WITH_XVFB = os.path.join(HERE, "..", "support", "with-xvfb.sh")
OUTER_SIZE = "800x500"


def size_of(name):
    """The screen size of the display so named ('800x500'), or None when it cannot be opened."""
    r = subprocess.run(["xdpyinfo", "-display", name], capture_output=True, text=True,
                       timeout=30)
    if r.returncode != 0:
        return None
    for line in r.stdout.splitlines():
        if line.strip().startswith("dimensions:"):
            return line.split()[1]
    raise Failed(f"xdpyinfo of {name} names no dimensions")


def a_machine_of_its_own():
    """This script again, on with-xvfb.sh's display, with the X sockets' folder and the network
    of a machine where nothing else runs."""
    user = [] if os.geteuid() == 0 else ["--map-root-user"]
    env = dict(os.environ, ORBELIN_PRIVATE_X="1", ORBELIN_XVFB_SCREEN=OUTER_SIZE)
    env.pop("ORBELIN_OWN_NETWORK", None)
    script = 'mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix && exec "$@"'
    return subprocess.run(["unshare", *user, "--mount", "--net", "sh", "-c", script, "sh",
                           WITH_XVFB, sys.executable, os.path.abspath(__file__)], env=env,
                          timeout=120).returncode


def inside():
    outer = os.environ["DISPLAY"]
    check(size_of(outer) == OUTER_SIZE, f"the outer display {outer} is {size_of(outer)}")
    local_server_scenarios.in_own_network()
    check(size_of(outer) == OUTER_SIZE,
          f"from a network namespace of its own, {outer} is {size_of(outer)}")
    inner = Display(24)
    try:
        print(f"outer display {outer}, inner display {inner.name}")
        check(size_of(inner.name) == "1024x768",
              f"the inner display {inner.name} is {size_of(inner.name)}")
        check(size_of(outer) == OUTER_SIZE,
              f"while the inner display runs, {outer} is {size_of(outer)}, not the outer one")
    finally:
        inner.stop()
    check(size_of(outer) == OUTER_SIZE,
          f"after the inner display ended, {outer} is {size_of(outer)}, not the outer one")
    print("the outer display stayed reachable, and itself, from the namespace")
    return 0


def main():
    try:
        if os.environ.get("ORBELIN_PRIVATE_X") == "1":
            return inside()
        return a_machine_of_its_own()
    except Failed as failure:
        print(f"FAIL: {failure}", file=sys.stderr, flush=True)
        return 1


if __name__ == "__main__":
    sys.exit(main())
