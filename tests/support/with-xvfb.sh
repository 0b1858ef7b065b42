#!/usr/bin/env bash
# Runs a command under its own Xvfb display (a free display number is picked by
# Xvfb itself), then stops the server. Usage: with-xvfb.sh COMMAND [ARGS...]
# The screen is 1024x768 unless ORBELIN_XVFB_SCREEN says otherwise (e.g. 800x500).
# -noreset: Xvfb otherwise resets when its last client goes (between two scenarios, once the
# program and the window manager have ended), and a program connecting meanwhile is refused
# ("cannot open display") or cut off.
set -euo pipefail
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 "${ORBELIN_XVFB_SCREEN:-1024x768}x24" -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true; rm -f "$fifo"' EXIT
read -r -t 20 display <"$fifo" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
unset QT_QPA_PLATFORM
# libxkbcommon-x11 hands strndup strings that are not NUL-terminated while Qt sets up the X
# keyboard; ASan's strict string checks call that an overflow. Not our code: off on this display.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS//strict_string_checks=1/strict_string_checks=0}"
fi
"$@"
