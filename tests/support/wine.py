"""Running the Windows programs of build-win/ under Wine, each test in a prefix it names (made
on first use by scripts/wine-run.sh, then reused)."""

import os
import subprocess

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
WINE_RUN = os.path.join(SOURCE, "scripts", "wine-run.sh")


def prepare(prefix, timeout=240):
    """Makes the prefix if it is not there yet, so that what a test times after it does not
    include that: with other tests making theirs at the same time it can take a minute."""
    subprocess.run([WINE_RUN, prefix, "cmd", "/c", "exit"], check=True, capture_output=True,
                   stdin=subprocess.DEVNULL, timeout=timeout)


def start(prefix, exe, *args, **popen):
    """Starts exe under Wine in the given prefix; popen as for subprocess.Popen."""
    return subprocess.Popen([WINE_RUN, prefix, exe, *args], **popen)


def set_registry_value(prefix, key, name, value):
    """A text value (REG_SZ) in the prefix's registry."""
    subprocess.run([WINE_RUN, prefix, "reg", "add", key, "/v", name, "/t", "REG_SZ", "/d", value,
                    "/f"], check=True, capture_output=True, timeout=60)
