"""Running the Windows programs of build-win/ under Wine, for the tests of tests/win32/."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xvfb_window import Failed, stop, wait_for  # noqa: E402,F401

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
WINE_RUN = os.path.join(SOURCE, "scripts", "wine-run.sh")


def start(prefix, exe, *args, **popen):
    """Starts exe under Wine in the given prefix (made on first use)."""
    return subprocess.Popen([WINE_RUN, prefix, exe, *args], **popen)
