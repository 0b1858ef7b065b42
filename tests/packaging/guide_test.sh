#!/usr/bin/env bash
# The player's guide: the keys as the README has them, and no command of building or testing.
# Usage: guide_test.sh GUIDE README
set -euo pipefail
guide=$1 readme=$2
fail=0
keys=$(grep -E '^\| (Up|Left|Right), ' "$readme")
[ "$(echo "$keys" | wc -l)" = 3 ] || { echo "the README's keys table is not three rows"; fail=1; }
while IFS= read -r row; do
  grep -qxF "$row" "$guide" || { echo "$guide lacks the keys: $row"; fail=1; }
done <<<"$keys"
if grep -nE '\./play|run-tests|cmake|ctest|ninja|scripts/|build/|git (clone|pull)|apt-get (source|build-dep)|make ' "$guide"; then
  echo "$guide names a build or test command"
  fail=1
fi
exit "$fail"
