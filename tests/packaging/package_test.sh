#!/usr/bin/env bash
# The Debian packages from a clean copy of the tree: scripts/package builds them, twice, and
# both times the same bytes; lintian finds neither error nor warning in them. Unpacked into an
# empty folder (dpkg-deb -x), with the copy and its build deleted, the programs run from there:
# --version, the server and the page it serves, and the window under Xvfb against it, with its
# pictures. The installed desktop entry, metainfo and unit validate; the packages depend on what
# they link and carry their copyright and changelog, the game its guide. Then, as root, the
# packages are installed on this machine, the desktop entry's game played and the packages
# removed (installed_game_test.sh).
# Usage: package_test.sh SOURCE_DIR OUT_DIR VERSION
set -euo pipefail
src=$1 out=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out"
mkdir -p "$out/copy" "$out/debs" "$out/root"
fail=0
say() { echo "$*" >&2; fail=1; }

# The tree as committed plus what is changed or new, without build folders or ignored files.
(cd "$src" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf -) | tar -x -C "$out/copy"
echo "== scripts/package in a clean copy (the .deb packages only)"
ORBELIN_JOBS=${ORBELIN_JOBS:-4} ORBELIN_WINDOWS_ZIP=no "$out/copy/scripts/package"
cp "$out"/copy/build/packages/*.deb "$out/debs/"
copy=$(cd "$out/copy" && pwd)

echo "== scripts/package again, from scratch: the same bytes"
rm -rf "$out/copy/build"
ORBELIN_JOBS=${ORBELIN_JOBS:-4} ORBELIN_WINDOWS_ZIP=no "$out/copy/scripts/package" >"$out/again.log"
for deb in "$out"/debs/*.deb; do
  cmp -s "$deb" "$out/copy/build/packages/$(basename "$deb")" ||
    say "$(basename "$deb") differs when built again"
done
rm -rf "$out/copy"

echo "== lintian"
if command -v lintian >/dev/null; then
  # --fail-on makes warnings count; the overrides shipped in a package are the only ones.
  status=0
  lintian --fail-on error,warning --tag-display-limit 0 "$out"/debs/*.deb >"$out/lintian.log" 2>&1 ||
    status=$?
  grep -v 'running with root privileges' "$out/lintian.log" || true
  [ "$status" = 0 ] || say "lintian reports an error or a warning"
else
  say "lintian is not installed"
fi

root=$out/root
for deb in orbelin orbelin-server orbelin-bot; do
  file=$out/debs/${deb}_${version}_$(dpkg --print-architecture).deb
  [ -f "$file" ] || { say "no package $file"; continue; }
  [ "$(dpkg-deb -f "$file" Package)" = "$deb" ] || say "$file is not the package $deb"
  [ "$(dpkg-deb -f "$file" Version)" = "$version" ] || say "$file is not version $version"
  depends=$(dpkg-deb -f "$file" Depends)
  [[ $depends == *libc6* && $depends == *libstdc++6* ]] || say "$deb depends on: $depends"
  dpkg-deb -x "$file" "$root"
done
[[ $(dpkg-deb -f "$out/debs/orbelin_${version}_"*.deb Depends) == *libqt6widgets6* ]] ||
  say "orbelin does not depend on libqt6widgets6"
# The desktop entry starts the game server of the same version when none runs.
[[ $(dpkg-deb -f "$out/debs/orbelin_${version}_"*.deb Depends) == *"orbelin-server (= $version)"* ]] ||
  say "orbelin does not depend on orbelin-server (= $version)"
grep -qx 'Exec=orbelin --local-server' "$root/usr/share/applications/io.github.orbelin.Orbelin.desktop" ||
  say "the desktop entry does not start the game with --local-server"
cmp -s "$root/usr/share/doc/orbelin/guide.md" "$src/doc/guide.md" ||
  say "usr/share/doc/orbelin/guide.md is not the player's guide"

echo "== the unpacked programs"
for program in orbelin orbelin-server orbelin-bot; do
  got=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/games/$program" --version) ||
    say "$program --version failed"
  [ "$got" = "$program $version" ] || say "$program --version: '$got'"
  [ -f "$root/usr/share/man/man6/$program.6.gz" ] || say "no man page for $program"
  if grep -qF "$copy" "$root/usr/games/$program"; then say "$program names the build tree $copy"; fi
  for doc in copyright changelog.gz; do
    [ -f "$root/usr/share/doc/$program/$doc" ] || say "no $doc in usr/share/doc/$program"
  done
  cmp -s "$root/usr/share/doc/$program/copyright" "$src/dist/debian/copyright" ||
    say "usr/share/doc/$program/copyright is not dist/debian/copyright"
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
  "$root/usr/share/doc/orbelin/copyright" || say "the copyright file is not machine-readable"
for size in 16 32 48 64 128 256; do
  [ -f "$root/usr/share/icons/hicolor/${size}x$size/apps/io.github.orbelin.Orbelin.png" ] ||
    say "no ${size}px icon"
done
[ -f "$root/usr/share/doc/orbelin-server/README.md" ] || say "no README of the server"

echo "== the unpacked server serves the page"
"$root/usr/games/orbelin-server" --port 0 >"$out/page-server.log" 2>&1 &
server=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)\(;.*\)\{0,1\}$/\1/p' "$out/page-server.log")
  [ -n "$port" ] && break
  sleep 0.1
done
for want in "/ 200 text/html; charset=utf-8" "/orbelin.js 200 text/javascript; charset=utf-8" \
  "/orbelin.wasm 200 application/wasm" "/Modul.bmp 200 image/bmp"; do
  target=${want%% *}
  got="$target $(curl -s -o /dev/null -w '%{http_code} %{content_type}' "http://127.0.0.1:$port$target")"
  [ "$got" = "$want" ] || say "the packaged server: $got, not $want"
done
kill "$server"
wait "$server" 2>/dev/null || true

echo "== desktop entry, metainfo, unit"
"$here/desktop_files_test.sh" "$root/usr/share/applications/io.github.orbelin.Orbelin.desktop" \
  "$root/usr/share/metainfo/io.github.orbelin.Orbelin.metainfo.xml" "$src/ui/main.cpp" || fail=1
status=0
"$here/systemd_unit_test.sh" "$root/usr/lib/systemd/system/orbelin-server.service" \
  "$root/usr/games/orbelin-server" || status=$?
[ "$status" = 0 ] || [ "$status" = 77 ] || fail=1

echo "== the unpacked window against the unpacked server, under Xvfb"
PYTHONPATH="$src/tests/support${PYTHONPATH:+:$PYTHONPATH}" \
  "$src/tests/support/with-xvfb.sh" python3 "$src/tests/server/window_vs_server_xvfb.py" \
  --orbelin "$root/usr/games/orbelin" --server "$root/usr/games/orbelin-server" --out "$out/xvfb" ||
  fail=1

echo "== the packages installed on this machine, the desktop entry's game, removed"
status=0
"$here/installed_game_test.sh" "$out/debs" "$out/installed" "$src" || status=$?
[ "$status" = 0 ] || [ "$status" = 77 ] || fail=1

[ "$fail" = 0 ] && echo "packages: $(cd "$out/debs" && echo *.deb)"
exit "$fail"
