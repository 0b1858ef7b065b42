#!/usr/bin/env bash
# What WAIT 1 on every write costs on a Redis Cluster, in one run: wrk with 64 connections
# against /stav of live games through HAProxy in front of 1 and 3 servers whose games live on a
# Redis Cluster of three masters and three replicas (server/cluster/run --store redis-cluster),
# each with the servers' default (--store-wait start: only a new game waits for a replica) and
# with every write waiting (--store-wait every); one Redis (--store redis) beside them. All the
# clusters run at once and are measured in turn, ROUNDS times; then one connection alone
# against each 1-server cluster, for what a wait adds to each request.
#   bench/cluster/run-wait.sh [BUILD_DIR] [SECONDS] [SERVER_THREADS] [HAPROXY_THREADS]
# Settings from the environment: ROUNDS=N (default 2), WRK_THREADS (default 2).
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
need_tools wrk haproxy redis-server redis-cli python3
bench_scratch

# wrk plays thousands of games from one address: the limits per address are off.
# name, backends, store, server options...; sets ports[name].
declare -A ports
start_cluster() {
  local name=$1 n=$2 store=$3
  shift 3
  mkdir "$tmp/$name"
  start_logged "$name" "$run" --backends "$n" --port 0 --dir "$tmp/$name" --server "$server" \
    --haproxy-threads "$haproxy_threads" --store "$store" \
    -- --clock step --threads "$threads" --max-games 100000 "${no_limits_options[@]}" "$@"
  ports[$name]=$(listened_port "$tmp/$name.out" "$cluster_line" 600 0.1) ||
    { cat "$tmp/$name.err" >&2; exit 1; }
}

names=(redis-1 cluster-1 cluster-1-wait cluster-3 cluster-3-wait)
start_cluster redis-1 1 redis
start_cluster cluster-1 1 redis-cluster
start_cluster cluster-1-wait 1 redis-cluster --store-wait every
start_cluster cluster-3 3 redis-cluster
start_cluster cluster-3-wait 3 redis-cluster --store-wait every

for round in $(seq "$rounds"); do
  for name in "${names[@]}"; do
    python3 "$here/open_games.py" "${ports[$name]}" "$games" "$tmp/$name.games"
    echo "== $name, round $round"
    wrk -t"$wrk_threads" -c64 -d"${seconds}s" --latency -s "$lua" \
      "http://127.0.0.1:${ports[$name]}/" -- "$tmp/$name.games" "$wrk_threads" |
      tee "$tmp/$name.$round.txt"
  done
done

# One player alone (one connection, each request once the last was answered): what a write's
# wait adds to each request, with no queue in front of it.
alone=(redis-1 cluster-1 cluster-1-wait)
for round in $(seq "$rounds"); do
  for name in "${alone[@]}"; do
    python3 "$here/open_games.py" "${ports[$name]}" 200 "$tmp/$name.games"
    echo "== $name, one connection, round $round"
    wrk -t1 -c1 -d"${seconds}s" --latency -s "$lua" \
      "http://127.0.0.1:${ports[$name]}/" -- "$tmp/$name.games" 1 |
      tee "$tmp/$name-alone.$round.txt"
  done
done

# What the masters ran: WAIT per state request shows that every write waited.
for name in cluster-1 cluster-1-wait; do
  fcall=0 wait=0
  while read -r _ port; do
    stats=$(redis-cli -p "$port" info commandstats 2>/dev/null | tr -d '\r')
    f=$(sed -n 's/^cmdstat_fcall:calls=\([0-9]*\),.*/\1/p' <<<"$stats")
    w=$(sed -n 's/^cmdstat_wait:calls=\([0-9]*\),.*/\1/p' <<<"$stats")
    fcall=$((fcall + ${f:-0})) wait=$((wait + ${w:-0}))
  done <"$tmp/$name/redis"
  echo "$name: $fcall FCALL and $wait WAIT on its nodes"
done

echo
echo "64 connections, $wrk_threads wrk threads, $threads threads per server, $haproxy_threads HAProxy threads, ${seconds} s each, $rounds rounds"
echo "cores $(taskset -pc $$ | sed 's/.*: //'); load average $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$here/store_summary.py" "$tmp" "$rounds" "${names[@]}"
echo "one connection:"
python3 "$here/store_summary.py" "$tmp" "$rounds" "${alone[@]/%/-alone}"
