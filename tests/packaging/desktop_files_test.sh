#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo: valid under desktop-file-validate and
# `appstreamcli validate`, both named by the application id the window gives itself.
# Usage: desktop_files_test.sh DESKTOP_FILE METAINFO_FILE WINDOW_MAIN_CPP
set -euo pipefail
desktop=$1 metainfo=$2 main=$3
id=$(basename "$desktop" .desktop)
fail=0
desktop-file-validate "$desktop" || fail=1
appstreamcli validate --no-net "$metainfo" || fail=1
grep -q "<id>$id</id>" "$metainfo" || { echo "$metainfo: not <id>$id</id>"; fail=1; }
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  { echo "$metainfo: does not launch $id.desktop"; fail=1; }
grep -qx "Icon=$id" "$desktop" || { echo "$desktop: the icon is not $id"; fail=1; }
grep -qF "setDesktopFileName(QStringLiteral(\"$id\"))" "$main" ||
  { echo "$main: the window does not give itself the desktop file name $id"; fail=1; }
exit "$fail"
