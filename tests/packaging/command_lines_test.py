#!/usr/bin/env python3
"""The three programs' --help and --version, and their man pages.

Each program answers --help with its usage, no line of it wider than 80 columns, and --version
with "NAME VERSION", exit status 0; the window does so without a display, also after Qt's own
options. A usage error is the error and
one line that points to --help, on standard error, exit status 2, also with --help or --version
beside it; the window takes Qt's own options out first (those of the X11 platform too), with a
display or without one, and refuses one of them that lacks its value. Nothing comes before a
usage error, not even Qt's warning about a missing XDG_RUNTIME_DIR, which is why none is set
here. Anything else without a display says so, exit status 1; a display that does not answer
is named, exit status 1, and so is a platform plugin that Qt does not find. A man page renders without warnings and names every option the usage
names.
"""

import argparse
import os
import re
import subprocess
import sys

PROGRAMS = ["orbelin", "orbelin-server", "orbelin-bot"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True, help="folder of the programs")
    ap.add_argument("--man", required=True, help="folder of the man pages (NAME.6)")
    ap.add_argument("--version", required=True)
    args = ap.parse_args()

    # No display at all: the window must answer before it would need one.
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.pop("XDG_RUNTIME_DIR", None)
    env["LC_ALL"] = "C.UTF-8"
    problems = []

    def run(*cmd):
        return subprocess.run(cmd, capture_output=True, text=True, timeout=30, env=env)

    for name in PROGRAMS:
        program = os.path.join(args.bin, name)
        # (arguments, exit status, what standard output starts with)
        cases = [(["--version"], 0, f"{name} {args.version}\n"),
                 (["--help"], 0, f"usage: {name} "),
                 (["-h"], 0, f"usage: {name} ")]
        for argv, status, start in cases:
            r = run(program, *argv)
            if r.returncode != status or not r.stdout.startswith(start):
                problems.append(f"{name} {' '.join(argv)}: status {r.returncode}, output "
                                f"{r.stdout[:80]!r}, stderr {r.stderr[:200]!r}")

        # Usage errors: the window on Qt's offscreen platform, where Qt needs no display, and
        # after Qt's options with no display for the usual platform: a usage error all the same.
        try_help = f"Try '{name} --help'.\n"
        errors = [(["--no-such-option"], "unknown option '--no-such-option'"),
                  # Without its value Qt's X11 platform leaves an option of its own.
                  (["-name"] if name == "orbelin" else ["--port"],
                   "unknown option '-name'" if name == "orbelin" else "option '--port' needs"),
                  (["--port", "99999"] if name == "orbelin" else ["--port", "x"],
                   "unknown option '--port'" if name == "orbelin" else ""),
                  (["stray"], "unexpected argument 'stray'"),

                  # --help and --version beside a wrong argument answer nothing but the error.
                  (["--help", "stray"], "unexpected argument 'stray'"),
                  (["--no-such-option", "-h"], "unknown option '--no-such-option'"),
                  (["--version", "--no-such-option"], "unknown option '--no-such-option'")]
        if name == "orbelin":
            # Qt would take these out silently without their value.
            errors += [(["-platform"], "option '-platform' needs a value"),
                       (["--qwindowtitle"], "option '--qwindowtitle' needs a value")]
        qt_options = ([["-platform", "offscreen"], ["-style", "Fusion"], ["-title", "x", "-nograb"],
                       []]
                      if name == "orbelin" else [[]])
        for argv, says in errors:
            for qt in qt_options:
                r = run(program, *qt, *argv)
                lines = r.stderr.splitlines(keepends=True)
                if (r.returncode != 2 or r.stdout or len(lines) != 2 or lines[1] != try_help
                        or not lines[0].startswith(f"{name}: {says}")):
                    problems.append(f"{name} {' '.join(qt + argv)}: status {r.returncode}, "
                                    f"stdout {r.stdout[:80]!r}, stderr {r.stderr[:300]!r}")

        usage = run(program, "--help").stdout
        for line in usage.splitlines():
            if len(line) > 80:
                problems.append(f"{name} --help: a line of {len(line)} columns: {line!r}")
        page = os.path.join(args.man, name + ".6")
        with open(page, encoding="utf-8") as f:
            roff = f.read()
        lint = run("groff", "-man", "-ww", "-z", "-K", "utf8", page)
        if lint.returncode != 0 or lint.stderr.strip():
            problems.append(f"{page}: groff: {lint.stderr.strip()}")
        text = roff.replace("\\-", "-")
        for option in sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", usage))):
            if not re.search(re.escape(option) + r"(?![a-z-])", text):
                problems.append(f"{page} does not describe {option}")

    # The window without a display: its own message, not Qt's abort.
    window = os.path.join(args.bin, "orbelin")
    r = run(window)
    if r.returncode != 1 or r.stderr != ("orbelin: no display (DISPLAY and WAYLAND_DISPLAY are "
                                         "empty)\n"):
        problems.append(f"orbelin without a display: status {r.returncode}, stderr "
                        f"{r.stderr[:300]!r}")
    # --help and --version after Qt's own options, with no display for the platform asked for
    # or the usual one; (arguments, what standard output starts with).
    for argv, start in [(["-platform", "offscreen", "--help"], "usage: orbelin "),
                        (["-style", "Fusion", "--help"], "usage: orbelin "),
                        (["-reverse", "-style=Fusion", "-h"], "usage: orbelin "),
                        (["-platform", "xcb", "-reverse", "--version"],
                         f"orbelin {args.version}\n"),
                        (["--platform", "wayland", "-style", "Fusion", "--help"],
                         "usage: orbelin "),
                        (["-name", "x", "--title", "Orbelin", "-dograb", "--help"],
                         "usage: orbelin ")]:
        r = run(window, *argv)
        if r.returncode != 0 or not r.stdout.startswith(start) or r.stderr:
            problems.append(f"orbelin {' '.join(argv)} without a display: status "
                            f"{r.returncode}, output {r.stdout[:80]!r}, stderr {r.stderr[:200]!r}")
    # Without a display anything else still says so.
    for argv in [["-style", "Fusion"], ["-platform", "xcb", "-reverse"],
                 ["-geometry", "640x480", "-icon", "x.png", "-visual", "TrueColor"],
                 ["-style", "Fusion", "-title"]]:
        r = run(window, *argv)
        if r.returncode != 1 or "no display" not in r.stderr:
            problems.append(f"orbelin {' '.join(argv)} without a display: status "
                            f"{r.returncode}, stderr {r.stderr[:300]!r}")
    # A display that does not answer: named, instead of Qt's abort (status 134).
    free = next(n for n in range(79, 200) if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
    for argv, extra in [([], {"DISPLAY": f":{free}"}), (["-display", f":{free}"], {}),
                        (["-platform", "xcb", "-display", f":{free}"], {"DISPLAY": ":0"})]:
        r = subprocess.run([window, *argv], capture_output=True, text=True, timeout=30,
                           env={**env, **extra})
        if r.returncode != 1 or r.stdout or r.stderr != f"orbelin: cannot open display :{free}\n":
            problems.append(f"orbelin {' '.join(argv)} {extra}: status {r.returncode}, "
                            f"stderr {r.stderr[:300]!r}")
    # A platform plugin that Qt does not find: named with those there are (sorted), instead of
    # Qt's abort; also on a display, and with one of two asked for in turn.
    for argv, extra, named in [
            (["-platform", "nosuch"], {}, '"nosuch"'),
            ([], {"QT_QPA_PLATFORM": "nosuch"}, '"nosuch"'),
            (["-platform", "nosuch", "-style", "Fusion"], {"DISPLAY": ":0"}, '"nosuch"'),
            ([], {"QT_QPA_PLATFORM": "nosuch;other"}, '"nosuch", "other"')]:
        r = subprocess.run([window, *argv], capture_output=True, text=True, timeout=30,
                           env={**env, **extra})
        m = re.fullmatch(rf"orbelin: no Qt platform plugin {named} \(available: (.+)\)\n",
                         r.stderr)
        available = m.group(1).split(", ") if m else []
        if (r.returncode != 1 or r.stdout or "offscreen" not in available
                or available != sorted(available)):
            problems.append(f"orbelin {' '.join(argv)} {extra}: status {r.returncode}, "
                            f"stderr {r.stderr[:300]!r}")
    # Qt's own options are Qt's: the window opens with them (and is closed here).
    opened = subprocess.Popen([window, "-platform", "offscreen", "-reverse", "-style", "Fusion"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    try:
        out, err = opened.communicate(timeout=3)
        problems.append(f"orbelin with Qt's options ended: status {opened.returncode}, "
                        f"stderr {err[:300]!r}")
    except subprocess.TimeoutExpired:
        opened.kill()
        opened.communicate()

    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
