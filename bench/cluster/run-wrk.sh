#!/usr/bin/env bash
# Load comparison on loopback, in one run: wrk with 64 connections against /stav of live games
# on one orbelin-server reached directly, then through HAProxy in front of 1, 2 and 4 servers
# (server/cluster/run). Every server gets the same threads.
#   bench/cluster/run-wrk.sh [BUILD_DIR] [SECONDS] [SERVER_THREADS] [HAPROXY_THREADS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
seconds=${2:-10}
threads=${3:-2}
haproxy_threads=${4:-4}
server=$build/orbelin-server
run=$here/../../server/cluster/run
lua=$here/../server/stav.lua
games=4000 # opened before each target's run, more than its games that end meanwhile
[ -x "$server" ] || { echo "no $server: build first" >&2; exit 1; }
for tool in wrk haproxy python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done

tmp=$(mktemp -d)
pid=''
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# Waits for a line matching the pattern in a file; prints the port it ends with.
port_from() {
  local file=$1 pattern=$2 p
  for _ in $(seq 200); do
    p=$(sed -n "s/^$pattern [^ ;]*:\([0-9]*\)\( with .*\|;.*\)\{0,1\}$/\1/p" "$file")
    [ -n "$p" ] && { echo "$p"; return 0; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  cat "$file" >&2
  return 1
}

server_options=(--clock step --threads "$threads" --max-games 20000)
# wrk's connections all come from one address: past the limits per address, taken off here.
server_options+=(--max-games-per-address 0 --start-rate-per-address 0 --max-connections-per-address 0)
wrk_threads=4
measure() {  # name, port
  local name=$1 port=$2
  python3 "$here/open_games.py" "$port" "$games" "$tmp/$name.games"
  echo "== $name"
  wrk -t"$wrk_threads" -c64 -d"${seconds}s" --latency -s "$lua" "http://127.0.0.1:$port/" \
    -- "$tmp/$name.games" "$wrk_threads" | tee "$tmp/$name.txt"
}
stop() {
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=''
}

"$server" --port 0 "${server_options[@]}" >"$tmp/direct.out" 2>/dev/null &
pid=$!
measure direct "$(port_from "$tmp/direct.out" "listening on")"
stop
for n in 1 2 4; do
  mkdir "$tmp/cluster-$n"
  "$run" --backends "$n" --port 0 --dir "$tmp/cluster-$n" --server "$server" \
    --haproxy-threads "$haproxy_threads" -- "${server_options[@]}" >"$tmp/cluster-$n.out" &
  pid=$!
  measure "haproxy-$n" "$(port_from "$tmp/cluster-$n.out" "cluster listening on")"
  stop
done

rps() { sed -n 's/^Requests\/sec: *\([0-9.]*\).*/\1/p' "$tmp/$1.txt"; }
p99() { awk '$1 == "99%" { print $2 }' "$tmp/$1.txt"; }
blind() { sed -n 's/.* \([0-9]*\) blind starts$/\1/p' "$tmp/$1.txt"; }
echo
echo "64 connections, $wrk_threads wrk threads, $threads threads per server, $haproxy_threads HAProxy threads, ${seconds} s each; $(nproc) cores"
printf '%-36s %14s %10s %8s\n' "target" "requests/s" "p99" "blind"
printf '%-36s %14s %10s %8s\n' "one server, directly" "$(rps direct)" "$(p99 direct)" "$(blind direct)"
for n in 1 2 4; do
  printf '%-36s %14s %10s %8s\n' "HAProxy, $n server(s)" "$(rps haproxy-$n)" "$(p99 haproxy-$n)" "$(blind haproxy-$n)"
done
