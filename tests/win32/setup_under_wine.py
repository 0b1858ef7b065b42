#!/usr/bin/env python3
"""orbelin-setup-VERSION.exe under Wine, in a fresh prefix of its own, on Xvfb.

    setup_under_wine.py --setup EXE --prefix DIR --server LINUX_SERVER --version V --out DIR

The programs carry their version, manifest and icon (read back with wrestool). A silent install
(/S) puts the programs, the texts (the player's guide, not the developers' README), the Start
menu shortcuts (the game with --local-server, and "Orbelin server") and the Uninstall key in
place, per user; the installed orbelin.exe plays a game against the Linux orbelin-server, and
the game's shortcut, run as Windows would, plays at the first start on the server it starts
(tests/ui/local_server_xvfb.py). A second install
leaving the server out upgrades in place, a third brings the server back. While the installed
orbelin-server.exe runs, a silent setup and a silent uninstaller wait, then fail with status 3
and change nothing. While orbelin.exe runs, the silent uninstaller waits, and fails with status
3 when the window stays open; once the window closes it goes on. Then nothing is left: no file, no shortcut, no key. The same with
/D= (and an upgrade that finds that folder again), per machine (/AllUsers), and through the
setup's pages with "For everyone" chosen, ending with the game started from the last page.
It runs in a network namespace of its own, where port 8000 is free for the game's own server.
"""

import argparse
import glob
import os
import shlex
import shutil
import struct
import subprocess
import sys
import time

import harness
import local_server_scenarios
import wine
from harness import Failed, check, fresh_dir, stop, wait_for
from xvfb import close_request, find_window, xdotool

HERE = os.path.dirname(os.path.abspath(__file__))
KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Orbelin"
PROGRAMS = ["orbelin.exe", "orbelin-server.exe"]
TEXTS = ["guide.txt", "orbelin-server-README.md", "LICENSE.txt", "copyright.txt"]
SOURCE = os.path.join(HERE, "..", "..")
EXIT_STILL_RUNNING = 3
WAIT = 90


class Prefix:
    def __init__(self, path):
        self.path = path
        self.env = dict(os.environ, WINEDEBUG="-all", WINEPREFIX=path,
                        # No menu entries in the user's home from the Start menu shortcut.
                        WINEDLLOVERRIDES="winemenubuilder.exe=d")

    def run(self, *args, timeout=WAIT):
        """A program of the prefix, waited for: its exit status."""
        return subprocess.run([wine.WINE_RUN, self.path, *args], env=self.env, timeout=timeout,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode

    def start(self, *args):
        return subprocess.Popen([wine.WINE_RUN, self.path, *args], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def settle(self):
        """Until every program of the prefix has ended (the uninstaller goes on in a copy of
        itself after the one started has returned)."""
        try:
            subprocess.run(["wineserver", "--wait"], env=self.env, timeout=WAIT, check=True)
        except subprocess.TimeoutExpired:
            raise Failed(f"the prefix's programs did not end in {WAIT} s: still running "
                         f"{self.programs() or 'only the wineserver'}") from None

    def programs(self):
        """The command lines of the processes running in this prefix."""
        found = []
        marks = {("WINEPREFIX=" + p).encode() for p in (self.path, os.path.realpath(self.path))}
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if not marks & set(f.read().split(b"\0")):
                        continue
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    line = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
            except OSError:
                continue
            if line and not os.path.basename(line.split()[0]).startswith("wineserver"):
                found.append(line)
        return found

    def key(self, root):
        """The values of the Uninstall key under HKCU or HKLM, or None without the key."""
        out = subprocess.run([wine.WINE_RUN, self.path, "reg", "query", f"{root}\\{KEY}"],
                             env=self.env, capture_output=True, text=True, timeout=WAIT)
        if out.returncode != 0:
            return None
        values = {}
        for line in out.stdout.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[1].startswith("REG_"):
                values[parts[0]] = parts[2] if len(parts) > 2 else ""
        return values

    def unix(self, windows_path):
        """Where a C: path of the prefix is on this machine."""
        drive, rest = windows_path.split(":", 1)
        check(drive.upper() == "C", f"not on C: {windows_path}")
        return os.path.join(self.path, "drive_c", *rest.strip("\\").split("\\"))

    def user_folder(self, *parts):
        found = [d for d in glob.glob(os.path.join(self.path, "drive_c", "users", "*"))
                 if os.path.basename(d) != "Public"]
        check(len(found) == 1, f"users of the prefix: {found}")
        return os.path.join(found[0], *parts)


# ---- The resources, read back from the .exe --------------------------------------------------

def resource(exe, kind):
    out = subprocess.run(["wrestool", "-x", "--raw", f"--type={kind}", exe], capture_output=True,
                         timeout=60)
    check(out.returncode == 0 and out.stdout, f"{exe}: no resource of type {kind}")
    return out.stdout


def version_strings(exe):
    """The string table of the VERSIONINFO resource: {name: value}."""
    data = resource(exe, 16)
    text = data.decode("utf-16-le", errors="replace")
    strings = {}
    for name in ("CompanyName", "FileDescription", "FileVersion", "InternalName",
                 "LegalCopyright", "OriginalFilename", "ProductName", "ProductVersion"):
        at = text.find(name + "\0")
        if at < 0:
            continue
        rest = text[at + len(name) + 1:].lstrip("\0")
        strings[name] = rest.split("\0", 1)[0]
    # VS_FIXEDFILEINFO: after its signature, the file version's four parts.
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    check(at >= 0, f"{exe}: no fixed file information")
    ms, ls = struct.unpack_from("<II", data, at + 8)
    strings["fixed"] = f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
    return strings


def icon_sizes(exe):
    """The sizes of the icon group (GRPICONDIR entries; 0 stands for 256)."""
    data = resource(exe, 14)
    _, _, count = struct.unpack_from("<HHH", data, 0)
    return sorted((data[6 + 14 * i] or 256) for i in range(count))


def check_resources(exe, description, version, window):
    name = os.path.basename(exe)
    strings = version_strings(exe)
    want = {"ProductName": "Orbelin", "FileDescription": description, "FileVersion": version,
            "ProductVersion": version, "OriginalFilename": name,
            "CompanyName": "The Orbelin developers"}
    for key, value in want.items():
        check(strings.get(key) == value, f"{name}: {key} is {strings.get(key)!r}, not {value!r}")
    parts = (version.split(".") + ["0"] * 4)[:4]
    check(strings["fixed"] == ".".join(parts), f"{name}: file version {strings['fixed']}")
    check(icon_sizes(exe) == [16, 32, 48, 256], f"{name}: icon sizes {icon_sizes(exe)}")
    manifest = resource(exe, 24).decode("utf-8")
    expected = ['<requestedExecutionLevel level="asInvoker"',
                '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>',
                '<supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"/>']
    if window:
        expected += ['name="Microsoft.Windows.Common-Controls" version="6.0.0.0"',
                     ">PerMonitorV2, PerMonitor</dpiAwareness>", ">true/pm</dpiAware>"]
    for text in expected:
        check(text in manifest, f"{name}: the manifest lacks {text}")
    print(f"{name}: {strings['ProductName']} {strings['FileVersion']} "
          f"({strings['FileDescription']}), icon {icon_sizes(exe)}, manifest", flush=True)


# ---- The installation ------------------------------------------------------------------------

def shortcut(path):
    """A shell link's target and arguments, from its LinkInfo and its string data."""
    with open(path, "rb") as f:
        data = f.read()
    flags = struct.unpack_from("<I", data, 20)[0]
    at, target = 76, ""
    if flags & 0x1:  # HasLinkTargetIDList
        at += 2 + struct.unpack_from("<H", data, at)[0]
    if flags & 0x2:  # HasLinkInfo: the local base path, in the ANSI code page
        size, _, info_flags, _, base = struct.unpack_from("<5I", data, at)
        if info_flags & 0x1:
            target = data[at + base:data.index(b"\0", at + base)].decode("latin-1")
        at += size
    strings = {}
    unicode = flags & 0x80
    for bit, name in ((0x4, "name"), (0x8, "relative"), (0x10, "folder"), (0x20, "arguments"),
                      (0x40, "icon")):
        if flags & bit:
            count = struct.unpack_from("<H", data, at)[0]
            width = 2 if unicode else 1
            raw = data[at + 2:at + 2 + count * width]
            # Wine counts the string's closing NUL too, which Windows leaves out.
            strings[name] = raw.decode("utf-16-le" if unicode else "latin-1").rstrip("\0")
            at += 2 + count * width
    return target, strings.get("arguments", "")


def check_installed(prefix, root, folder, start_menu, server=True):
    values = prefix.key(root)
    check(values is not None, f"no Uninstall key under {root}")
    location = values.get("InstallLocation", "")
    check(os.path.normcase(prefix.unix(location)) == os.path.normcase(folder),
          f"InstallLocation {location}, not {folder}")
    uninstaller = location + "\\uninstall.exe"
    want = {"DisplayName": "Orbelin", "DisplayVersion": ARGS.version,
            "Publisher": "The Orbelin developers", "DisplayIcon": location + "\\orbelin.exe,0",
            "UninstallString": f'"{uninstaller}"', "QuietUninstallString": f'"{uninstaller}" /S'}
    for name, value in want.items():
        check(values.get(name) == value, f"{root} {name} is {values.get(name)!r}, not {value!r}")
    size = int(values.get("EstimatedSize", "0"), 16)
    files = PROGRAMS if server else PROGRAMS[:1]
    texts = TEXTS if server else [t for t in TEXTS if "server" not in t]
    on_disk = sum(os.path.getsize(os.path.join(folder, f)) for f in os.listdir(folder))
    check(abs(size - on_disk // 1024) <= 8, f"EstimatedSize {size} KB for {on_disk} bytes")
    for f in files + texts + ["uninstall.exe"]:
        check(os.path.isfile(os.path.join(folder, f)), f"not installed: {f}")
    if not server:
        check(not os.path.exists(os.path.join(folder, "orbelin-server.exe")),
              "orbelin-server.exe is still there")
    check(os.path.isfile(os.path.join(start_menu, "Orbelin.lnk")), "no Start menu shortcut")
    target, arguments = shortcut(os.path.join(start_menu, "Orbelin.lnk"))
    check(target.lower() == (location + "\\orbelin.exe").lower() and arguments == "--local-server",
          f"the shortcut runs {target!r} {arguments!r}")
    server_link = os.path.join(start_menu, "Orbelin server.lnk")
    if server:
        check(os.path.isfile(server_link), "no Start menu entry \"Orbelin server\"")
        target, arguments = shortcut(server_link)
        check(target.lower() == (location + "\\orbelin-server.exe").lower() and
              arguments == "--listen 0.0.0.0 --port 8000",
              f"the server's shortcut runs {target!r} {arguments!r}")
    else:
        check(not os.path.exists(server_link), "\"Orbelin server\" is there without the server")
    check(not os.path.exists(os.path.join(folder, "README.md")),
          "the developers' README is installed")
    with open(os.path.join(folder, "guide.txt"), "rb") as f, \
            open(os.path.join(SOURCE, "doc", "guide.md"), "rb") as g:
        check(f.read() == g.read(), "guide.txt is not the player's guide")
    print(f"installed in {location}: {', '.join(sorted(os.listdir(folder)))}; "
          f"{root} key, shortcut", flush=True)
    return location


def check_removed(prefix, root, folder, start_menu):
    check(not os.path.exists(folder), f"left behind: {folder} "
          f"{os.listdir(folder) if os.path.isdir(folder) else ''}")
    check(not os.path.exists(os.path.join(start_menu, "Orbelin.lnk")), "the shortcut is left")
    check(not os.path.exists(os.path.join(start_menu, "Orbelin server.lnk")),
          "the server's shortcut is left")
    check(prefix.key(root) is None, f"the Uninstall key under {root} is left")
    print(f"uninstalled: no folder, shortcut or {root} key left", flush=True)


def uninstall(prefix, folder):
    """The uninstaller as the Uninstall key names it: it returns at once and goes on in a copy
    of itself, so this waits for the prefix's programs to end."""
    status = prefix.run(os.path.join(folder, "uninstall.exe"), "/S")
    check(status == 0, f"uninstall.exe /S: status {status}")
    prefix.settle()


def run(args):
    global ARGS
    ARGS = args
    fresh_dir(args.out)
    shutil.rmtree(args.prefix, ignore_errors=True)
    prefix = Prefix(args.prefix)
    setup = args.setup

    print("== the programs' resources", flush=True)
    dist = os.path.dirname(setup)
    for exe, description, window in (("orbelin.exe", "Orbelin", True),
                                     ("orbelin-server.exe", "Orbelin game server", False),
                                     ("orbelin-bot.exe", "Orbelin bot", False)):
        check_resources(os.path.join(dist, exe), description, args.version, window)

    print("== a silent install, per user", flush=True)
    started = time.monotonic()
    status = prefix.run(setup, "/S", timeout=300)
    check(status == 0, f"setup /S: status {status}")
    print(f"(the fresh prefix and the install: {time.monotonic() - started:.0f} s)", flush=True)
    folder = prefix.user_folder("AppData", "Local", "Programs", "Orbelin")
    start_menu = prefix.user_folder("AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                                    "Programs")
    check_installed(prefix, "HKCU", folder, start_menu)
    check(prefix.key("HKLM") is None, "a per-user install wrote the machine's Uninstall key")
    check_resources(os.path.join(folder, "orbelin.exe"), "Orbelin", args.version, True)

    print("== the installed orbelin.exe against the Linux orbelin-server", flush=True)
    play = subprocess.run(
        [sys.executable, os.path.join(HERE, "..", "server", "window_vs_server_xvfb.py"),
         "--orbelin", os.path.join(folder, "orbelin.exe"), "--server", args.server,
         "--wine-prefix", args.prefix, "--out", os.path.join(args.out, "game")],
        env=prefix.env, timeout=300)
    check(play.returncode == 0, "the installed window did not play its game")
    prefix.settle()

    print("== the Start menu shortcut, as a player starts it: the game's own server", flush=True)
    target, arguments = shortcut(os.path.join(start_menu, "Orbelin.lnk"))
    command = " ".join([shlex.quote(prefix.unix(target)), arguments])
    local = subprocess.run(
        [sys.executable, os.path.join(SOURCE, "tests", "ui", "local_server_xvfb.py"),
         "--exec", command, "--server", args.server, "--wine-prefix", args.prefix,
         "--out", os.path.join(args.out, "local-server")], env=prefix.env, timeout=400)
    check(local.returncode == 0, "the shortcut's game did not play on its own server")
    prefix.settle()

    print("== upgrades in place: without the server, then with it", flush=True)
    check(prefix.run(setup, "/S", "/NoServer") == 0, "setup /S /NoServer failed")
    check_installed(prefix, "HKCU", folder, start_menu, server=False)
    check(prefix.run(setup, "/S") == 0, "setup /S over the installed Orbelin failed")
    check_installed(prefix, "HKCU", folder, start_menu)

    print("== an upgrade and an uninstall while the installed orbelin-server.exe runs", flush=True)
    # It has no window to close: a server started from the folder keeps its program in use, which
    # neither can replace or remove. Both wait 10 s when silent, then end with status 3 having
    # changed nothing, not with 0 and the old server kept or left behind without its key.
    server = subprocess.Popen(
        [wine.WINE_RUN, prefix.path, os.path.join(folder, "orbelin-server.exe"), "--port", "0"],
        env=prefix.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        check(server.stdout.readline().startswith("listening on "), "the server did not start")
        for what, argv in (("setup /S", [setup, "/S"]),
                           ("uninstall.exe /S in place",
                            [os.path.join(folder, "uninstall.exe"), "/S",
                             "_?=" + folder_win(prefix, folder)])):
            began = time.monotonic()
            status = prefix.run(*argv)
            waited = time.monotonic() - began
            check(status == EXIT_STILL_RUNNING,
                  f"{what} with the server running: status {status}, not {EXIT_STILL_RUNNING}")
            check(waited >= 9, f"{what} gave up after {waited:.1f} s, not 10")
            check_installed(prefix, "HKCU", folder, start_menu)
            print(f"{what}: status {status} after {waited:.0f} s; nothing changed", flush=True)
    finally:
        stop(server)
    prefix.settle()

    print("== uninstalling while orbelin.exe runs", flush=True)
    game = prefix.start(os.path.join(folder, "orbelin.exe"))
    try:
        window = find_window("Orbelin", WAIT)
        # In place (_?=), the uninstaller's status is the one it ends with.
        began = time.monotonic()
        status = prefix.run(os.path.join(folder, "uninstall.exe"), "/S", "_?=" + folder_win(
            prefix, folder))
        waited = time.monotonic() - began
        check(status == EXIT_STILL_RUNNING,
              f"uninstalling with the game open: status {status}, not {EXIT_STILL_RUNNING}")
        check(waited >= 9, f"the uninstaller gave up after {waited:.1f} s, not 10")
        check(os.path.isfile(os.path.join(folder, "orbelin.exe")), "it removed files all the same")
        print(f"status {status} after {waited:.0f} s with the game open; files kept", flush=True)

        # As the Uninstall key runs it: it waits, the player closes the window, it goes on.
        uninstaller = prefix.start(os.path.join(folder, "uninstall.exe"), "/S")
        time.sleep(3)
        check(os.path.isfile(os.path.join(folder, "orbelin.exe")),
              "the uninstaller did not wait for the game")
        close_request(window)
        wait_for("the game's end", lambda: game.poll() is not None, WAIT)
        uninstaller.wait(WAIT)
        prefix.settle()
    finally:
        stop(game)
    check_removed(prefix, "HKCU", folder, start_menu)

    print("== /D= and an upgrade that finds that folder", flush=True)
    chosen = prefix.unix(r"C:\Games\Orbelin")
    check(prefix.run(setup, "/S", r"/D=C:\Games\Orbelin") == 0, "setup /S /D= failed")
    check_installed(prefix, "HKCU", chosen, start_menu)
    check(prefix.run(setup, "/S") == 0, "the upgrade of the /D= install failed")
    check_installed(prefix, "HKCU", chosen, start_menu)
    check(not os.path.exists(folder), "the upgrade installed a second copy in the default folder")
    uninstall(prefix, chosen)
    check_removed(prefix, "HKCU", chosen, start_menu)

    print("== per machine (/AllUsers)", flush=True)
    check(prefix.run(setup, "/S", "/AllUsers") == 0, "setup /S /AllUsers failed")
    machine = prefix.unix(r"C:\Program Files\Orbelin")
    common_menu = os.path.join(args.prefix, "drive_c", "ProgramData", "Microsoft", "Windows",
                               "Start Menu", "Programs")
    check_installed(prefix, "HKLM", machine, common_menu)
    check(prefix.key("HKCU") is None, "a per-machine install wrote the user's Uninstall key")
    uninstall(prefix, machine)
    check_removed(prefix, "HKLM", machine, common_menu)

    print("== the pages: the licence, for everyone, the parts, the folder, done", flush=True)
    gui = prefix.start(setup)
    try:
        window = find_window("Orbelin Setup ", WAIT)
        xdotool("windowfocus", "--sync", window)
        # I Agree; For everyone (Alt+E) and Next; Next; Install: the default buttons in turn.
        for keys in (["Return"], ["alt+e", "Return"], ["Return"], ["Return"]):
            time.sleep(2)
            xdotool("key", "--delay", "300", *keys)
        wait_for("the machine's Uninstall key", lambda: prefix.key("HKLM"), WAIT, 1)
        time.sleep(2)
        xdotool("key", "Return")  # Finish, with Start Orbelin ticked
        game_window = find_window("Orbelin", WAIT)
        close_request(game_window)
        gui.wait(WAIT)
        prefix.settle()
    finally:
        stop(gui)
    check_installed(prefix, "HKLM", machine, common_menu)
    check(prefix.key("HKCU") is None, "the pages' install for everyone wrote the user's key")
    uninstall(prefix, machine)
    check_removed(prefix, "HKLM", machine, common_menu)
    return 0


def folder_win(prefix, folder):
    """The Windows path of a folder under drive_c."""
    rel = os.path.relpath(folder, os.path.join(prefix.path, "drive_c"))
    return "C:\\" + rel.replace("/", "\\")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--setup", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--out", required=True)
    # The game started from the setup's last page takes port 8000 for its own server when
    # nothing answers there: in a network namespace of the test's own, nothing else is on it.
    local_server_scenarios.in_own_network()
    harness.main(parser, run)
