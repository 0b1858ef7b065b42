#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of the build's own, made once and then reused
# (its first start takes several seconds). Usage: wine-run.sh PREFIX PROGRAM.exe [ARGS...]
set -euo pipefail
prefix=$(realpath -m "$1")
shift
export WINEPREFIX=$prefix WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko: nothing of ours needs .NET or the HTML engine, and Wine would offer to fetch them.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
ready=$prefix/orbelin-prefix-ready
if [ ! -f "$ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$ready" ]; then
      wineboot --init >/dev/null 2>&1
      # Without a window manager nobody sends WM_TAKE_FOCUS: let Wine follow the X input focus
      # itself, so a window that gets the focus back (xdotool windowfocus) is in front again.
      wine reg add 'HKCU\Software\Wine\X11 Driver' /v UseTakeFocus /t REG_SZ /d N /f \
        >/dev/null 2>&1
      wineserver --wait
      touch "$ready"
    fi
  ) 9>"$prefix.lock"
fi
exec wine "$@"
