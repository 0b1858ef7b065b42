#!/usr/bin/env bash
# The three packages installed on this machine (apt-get install ./*.deb, as root) and removed
# again: the desktop entry's Exec command, run under Xvfb with openbox, plays at the first press
# of the start button on the server it starts, and Alt+F4 stops that server; a server of the
# player's own on 8000 is used and left running (tests/ui/local_server_xvfb.py, in a network
# namespace of its own). The player's guide is in /usr/share/doc/orbelin/.
# Not run when the packages are installed already: the installation is then the user's own.
# Usage: installed_game_test.sh DEB_DIR OUT_DIR SOURCE_DIR   (exit 77: not run)
set -euo pipefail
debs=$(cd "$1" && pwd) out=$2 src=$3
if [ "$(id -u)" != 0 ]; then
  echo "installed_game_test: not root, so the packages are not installed on this machine"
  exit 77
fi
# One run at a time on the machine (another tree's tests may run this too): the next waits,
# then finds the packages removed again.
exec 9>/run/lock/orbelin-installed-game-test.lock
flock -w 900 9 || { echo "installed_game_test: another run holds the lock"; exit 1; }
for package in orbelin orbelin-server orbelin-bot; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    echo "installed_game_test: $package is installed already; this machine's install is left alone"
    exit 77
  fi
done
rm -rf "$out"
mkdir -p "$out"
fail=0
say() { echo "$*" >&2; fail=1; }
apt=(apt-get -y -q -o DPkg::Lock::Timeout=300)
remove() { "${apt[@]}" purge orbelin orbelin-server orbelin-bot >"$out/remove.log" 2>&1 || true; }
trap remove EXIT
echo "== apt-get install ./*.deb"
(cd "$debs" && "${apt[@]}" install ./*.deb) >"$out/install.log" 2>&1 ||
  { cat "$out/install.log"; exit 1; }

entry=/usr/share/applications/io.github.orbelin.Orbelin.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[[ $exec_line == "orbelin --local-server" ]] || say "the desktop entry runs '$exec_line'"
[ -f /usr/share/doc/orbelin/guide.md ] || say "no player's guide in /usr/share/doc/orbelin/"

echo "== the desktop entry's command: $exec_line"
# A desktop session finds it on the PATH that Debian gives users (/etc/profile), which root's
# lacks.
export PATH=$PATH:/usr/games
PYTHONPATH="$src/tests/support${PYTHONPATH:+:$PYTHONPATH}" \
  python3 "$src/tests/ui/local_server_xvfb.py" --exec "$exec_line" \
  --server /usr/games/orbelin-server --out "$out/local-server" || fail=1

remove
trap - EXIT
for package in orbelin orbelin-server orbelin-bot; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    say "$package is still installed"
  fi
done
[ -e /usr/games/orbelin ] && say "/usr/games/orbelin is left after the removal"
[ "$fail" = 0 ] && echo "installed, played from the desktop entry, removed"
exit "$fail"
