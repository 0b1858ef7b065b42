#!/usr/bin/env bash
# The Qt window beside the bare Qt program (shell_speed.py): on an Xvfb display of its own, the
# window on core 12, the bare program on core 13, Xvfb, the scripted server and the script on 14.
# Usage: run-shell-speed.sh [BUILD_DIR] [ROUNDS] [SECONDS]   (defaults build, 5, 10)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
export PYTHONPATH="$src/tests/support${PYTHONPATH:+:$PYTHONPATH}"
exec taskset -c 14 "$src/tests/support/with-xvfb.sh" python3 "$here/shell_speed.py" \
  --orbelin "$build/orbelin" --bare "$build/bench_bare_qt_app" --out "$build/bench/ui/shell-speed" \
  --rounds "${2:-5}" --seconds "${3:-10}" --cores 12,13,14
