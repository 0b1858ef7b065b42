#!/usr/bin/env bash
# The game store under load, in one run: wrk with 64 connections against /stav of live games
# through HAProxy in front of 1 and 3 servers (server/cluster/run), with the games in each
# server's memory and in one Redis, pinned by HAProxy's cookie (and, for comparison, Redis
# with every request balanced afresh: --no-pin). All five clusters run at once and are
# measured in turn, ROUNDS times.
#   bench/cluster/run-store.sh [BUILD_DIR] [SECONDS] [SERVER_THREADS] [HAPROXY_THREADS]
# Settings from the environment:
#   ROUNDS=N     the targets in turn, N times (default 2); the summary gives medians
#   WRK_THREADS  wrk's threads (default 2)
#   BEFORE=DIR   the three Redis clusters again with DIR's orbelin-server (another build, say
#                of the commit before a change), named ...-before, measured beside the others
# Everything it starts inherits its CPU list: run it under taskset to keep it on some cores.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../lib.sh
. "$here/../lib.sh"
build=${1:-$here/../../build}
seconds=${2:-10}
threads=${3:-1}
haproxy_threads=${4:-2}
rounds=${ROUNDS:-2}
wrk_threads=${WRK_THREADS:-2}
run=$here/../../server/cluster/run
lua=$here/../server/stav.lua
games=4000 # opened before each measurement, more than its games that end meanwhile
need_server "$build"
before=${BEFORE:-}
[ -z "$before" ] || [ -x "$before/orbelin-server" ] || { echo "no $before/orbelin-server" >&2; exit 1; }
need_tools wrk haproxy redis-server python3
bench_scratch

# name, backends, run options...; sets ports[name]. srv: another server program.
declare -A ports
start_cluster() {
  local name=$1 n=$2 no_limits
  shift 2
  mkdir "$tmp/$name"
  # The load comes from one address: past the limits per address, taken off where there are.
  read -r -a no_limits <<<"$(no_limits "${srv:-$server}")"
  start_logged "$name" "$run" --backends "$n" --port 0 --dir "$tmp/$name" \
    --server "${srv:-$server}" --haproxy-threads "$haproxy_threads" "$@" \
    -- --clock step --threads "$threads" --max-games 100000 "${no_limits[@]}"
  ports[$name]=$(listened_port "$tmp/$name.out" "$cluster_line" 200 0.05) ||
    { cat "$tmp/$name.err" >&2; exit 1; }
}

names=(memory-1 redis-1 memory-3 redis-3 redis-3-pinned)
start_cluster memory-1 1
start_cluster redis-1 1 --store redis --balance games
start_cluster memory-3 3
start_cluster redis-3 3 --store redis --no-pin
start_cluster redis-3-pinned 3 --store redis --balance games
if [ -n "$before" ]; then
  # Each beside its counterpart, so that the two meet the same load.
  names=(memory-1 redis-1 redis-1-before memory-3 redis-3 redis-3-before redis-3-pinned
    redis-3-pinned-before)
  srv=$before/orbelin-server start_cluster redis-1-before 1 --store redis --balance games
  srv=$before/orbelin-server start_cluster redis-3-before 3 --store redis --no-pin
  srv=$before/orbelin-server start_cluster redis-3-pinned-before 3 --store redis --balance games
fi

for round in $(seq "$rounds"); do
  for name in "${names[@]}"; do
    python3 "$here/open_games.py" "${ports[$name]}" "$games" "$tmp/$name.games"
    echo "== $name, round $round"
    wrk -t"$wrk_threads" -c64 -d"${seconds}s" --latency -s "$lua" \
      "http://127.0.0.1:${ports[$name]}/" -- "$tmp/$name.games" "$wrk_threads" |
      tee "$tmp/$name.$round.txt"
  done
done

echo
echo "64 connections, $wrk_threads wrk threads, $threads threads per server, $haproxy_threads HAProxy threads, ${seconds} s each, $rounds rounds"
echo "cores $(taskset -pc $$ | sed 's/.*: //'); load average $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$here/store_summary.py" "$tmp" "$rounds" "${names[@]}"
