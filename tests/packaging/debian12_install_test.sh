#!/usr/bin/env bash
# The packages installed on a clean Debian 12: a fresh root from debootstrap (made once and kept
# as build/debian12/root.tar), the .deb packages of build/packages/ installed with apt-get, the
# programs run there, the packages removed again without leftovers. Then, in another fresh root,
# what ./play would install: no test tool among it. Needs root and Debian's mirror; slow the
# first time (debootstrap, then the packages' dependencies). Also: the test tools that bring a
# system service (nginx, HAProxy) installed by scripts/deps.sh are neither started nor enabled.
# With ORBELIN_REAL_PLAY=yes, ./play itself runs in that root too (installing, building, then
# failing to open its window on a display that is not there), and the root's packages are checked.
# Usage: debian12_install_test.sh [SOURCE_DIR]   (scripts/package first)
set -euo pipefail
src=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
cache=$src/build/debian12
out=$cache/run
mirror=${ORBELIN_DEBIAN_MIRROR:-http://deb.debian.org/debian}
fail=0
say() { echo "FAIL: $*" >&2; fail=1; }
[ "$(id -u)" = 0 ] || { echo "needs root (debootstrap, chroot)"; exit 77; }
ls "$src"/build/packages/*.deb >/dev/null || { echo "no packages: run scripts/package"; exit 1; }

if [ ! -f "$cache/root.tar" ]; then
  echo "== debootstrap bookworm (once)"
  rm -rf "$cache/root-new"
  debootstrap --variant=minbase bookworm "$cache/root-new" "$mirror"
  tar -C "$cache/root-new" -cf "$cache/root.tar.part" . && mv "$cache/root.tar.part" "$cache/root.tar"
  rm -rf "$cache/root-new"
fi

# A fresh root from the cached one, with the host's name service and no service starts.
fresh_root() {
  if grep -q " $1/" /proc/mounts; then echo "something is mounted under $1" >&2; exit 1; fi
  rm -rf "$1" && mkdir -p "$1"
  tar -C "$1" -xf "$cache/root.tar"
  cp /etc/resolv.conf "$1/etc/resolv.conf"
  printf '#!/bin/sh\nexit 101\n' >"$1/usr/sbin/policy-rc.d" && chmod 755 "$1/usr/sbin/policy-rc.d"
}
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin:/usr/games HOME=/root LC_ALL=C.UTF-8 "$@"; }

root=$out/install
echo "== installing the packages in a fresh Debian 12 root ($root)"
fresh_root "$root"
mkdir -p "$root/tmp/debs" && cp "$src"/build/packages/*.deb "$root/tmp/debs/"
in_root apt-get update -qq
debs=()
for deb in "$root"/tmp/debs/orbelin_*.deb "$root"/tmp/debs/orbelin-server_*.deb \
  "$root"/tmp/debs/orbelin-bot_*.deb; do
  debs+=("/tmp/debs/$(basename "$deb")")
done
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${debs[@]}"
in_root dpkg-query -W orbelin orbelin-server orbelin-bot

echo "== the installed programs"
in_root orbelin --help | head -1 | grep -q '^usage: orbelin' || say "orbelin --help"
in_root orbelin --version || say "orbelin --version"
in_root orbelin-bot --version | grep -q '^orbelin-bot ' || say "orbelin-bot --version"
in_root orbelin-server --version || say "orbelin-server --version"
in_root orbelin-server --port 0 --clock step --seed 1 >"$out/server.out" 2>"$out/server.err" &
server=$!
for _ in $(seq 100); do grep -q '^listening on' "$out/server.out" && break; sleep 0.1; done
port=$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\)\(;.*\)\{0,1\}$/\1/p' "$out/server.out")
if [ -n "$port" ]; then
  echo "orbelin-server listening on 127.0.0.1:$port"
  in_root orbelin-bot --port "$port" --games 3 --autopilot --interval 0 || say "the bot's games"
else
  say "orbelin-server did not start: $(cat "$out/server.err")"
fi
kill "$server" 2>/dev/null || true
wait "$server" 2>/dev/null || true

echo "== removing the packages"
files=$(in_root dpkg-query -L orbelin orbelin-server orbelin-bot | grep -E '\.(desktop|xml|png|service|6\.gz)$|/games/')
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq orbelin orbelin-server orbelin-bot
left=$(in_root dpkg-query -W -f='${Package} ${Status}\n' 'orbelin*' 2>/dev/null | grep -v 'not-installed' || true)
[ -z "$left" ] || say "still known to dpkg: $left"
for f in $files; do [ ! -e "$root$f" ] || say "left behind: $f"; done
echo "removed: $(wc -w <<<"$files") programs and files checked gone"

echo "== what ./play installs, in another fresh root"
root=$out/play
fresh_root "$root"
mkdir -p "$root/src"
(cd "$src" && git ls-files -z | tar --null -T - -cf -) | tar -x -C "$root/src"
in_root apt-get update -qq
# The packages ./play asks for, as apt would install them with everything they depend on.
play_list=$(in_root bash -c 'cd /src && . scripts/deps.sh && echo "${ORBELIN_PLAY_PACKAGES[@]}"')
test_list=$(in_root bash -c 'cd /src && . scripts/deps.sh && echo "${ORBELIN_TEST_PACKAGES[@]}"')
# shellcheck disable=SC2086
installed=$(in_root apt-get install -s --no-install-recommends $play_list | sed -n 's/^Inst \([^ ]*\).*/\1/p')
echo "./play would install $(wc -w <<<"$installed") packages"
for p in $test_list; do
  [ "$p" = python3 ] && continue # qt6-base-dev depends on it
  if grep -qx "$p" <<<"$installed"; then say "./play would install the test tool $p"; fi
done

echo "== the test tools' services, in another fresh root with systemd"
root=$out/services
fresh_root "$root"
rm "$root/usr/sbin/policy-rc.d"
mkdir -p "$root/src"
(cd "$src" && git ls-files -z | tar --null -T - -cf -) | tar -x -C "$root/src"
cp "$src/scripts/deps.sh" "$root/src/scripts/deps.sh"
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends systemd \
  >/dev/null
# deps.sh installing the test tools that bring services (only those, to be quick).
in_root bash -c 'cd /src && . scripts/deps.sh && ORBELIN_TEST_PACKAGES=(nginx-light haproxy) &&
  orbelin_ensure_packages test' >"$out/services.log" 2>&1 || say "installing nginx-light and haproxy"
[ ! -e "$root/usr/sbin/policy-rc.d" ] || say "deps.sh left its policy-rc.d behind"
for service in nginx haproxy; do
  state=$(in_root systemctl is-enabled "$service" 2>&1 || true)
  [ "$state" = disabled ] || say "$service is $state after the installation"
done
for pid in $(pgrep -x nginx) $(pgrep -x haproxy); do
  if [[ $(readlink "/proc/$pid/root") == "$(cd "$root" && pwd)"* ]]; then
    say "a service was started in the root: $(cat "/proc/$pid/cmdline" | tr '\0' ' ')"
  fi
done
echo "nginx and haproxy installed: not started, not enabled"

# orbelin-server enabled by its user, then removed: no link to its unit stays behind.
cp "$src"/build/packages/orbelin-server_*.deb "$root/tmp/"
server_deb=/tmp/$(basename "$src"/build/packages/orbelin-server_*.deb)
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "$server_deb" >>"$out/services.log" 2>&1 || say "installing orbelin-server with systemd"
in_root systemctl enable orbelin-server.service >>"$out/services.log" 2>&1 || say "enabling the unit"
[ -L "$root/etc/systemd/system/multi-user.target.wants/orbelin-server.service" ] ||
  say "systemctl enable made no link"
in_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq orbelin-server \
  >>"$out/services.log" 2>&1 || say "removing orbelin-server"
if [ -n "$(find "$root/etc/systemd" -name 'orbelin-server*')" ]; then
  say "left in /etc/systemd: $(find "$root/etc/systemd" -name 'orbelin-server*')"
fi
echo "orbelin-server enabled, then removed: nothing left in /etc/systemd"

if [ "${ORBELIN_REAL_PLAY:-no}" = yes ]; then
  root=$out/play
  echo "== ./play in the root of its package list ($root)"
  mount -t proc proc "$root/proc"
  trap 'umount "$root/proc" 2>/dev/null || true' EXIT
  status=0
  in_root bash -c "cd /src && DISPLAY=:99 ORBELIN_JOBS=${ORBELIN_JOBS:-6} ./play" >"$out/play.log" 2>&1 ||
    status=$?
  umount "$root/proc"
  echo "./play ended with status $status (no X server on :99); its log: $out/play.log"
  [ -x "$root/src/build/orbelin" ] || say "./play did not build the window"
  for p in $test_list; do
    [ "$p" = python3 ] && continue
    if in_root dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      say "./play installed the test tool $p"
    fi
  done
  echo "packages installed in the root after ./play: $(in_root dpkg-query -W -f='${Package}\n' | wc -l)"
fi

[ "$fail" = 0 ] && echo "Debian 12: installed, run and removed cleanly; ./play installs no test tool"
exit "$fail"
