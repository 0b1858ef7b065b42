#!/usr/bin/env bash
# The first visit of the page beside the Qt window's start (first_visit.js), on an Xvfb display
# of its own, the measured programs on the cores kept for benchmarks.
#
#   bench/web/run.sh [RUNS]     # after cmake --workflow --preset web and a build of build/
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
exec taskset -c "${ORBELIN_BENCH_CPUS:-12-14}" "$top/tests/support/with-xvfb.sh" \
  node "$top/bench/web/first_visit.js" --server "$top/build/orbelin-server" \
  --orbelin "$top/build/orbelin" --runs "${1:-5}"
