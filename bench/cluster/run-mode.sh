#!/usr/bin/env bash
# What HAProxy costs per request, balancing HTTP requests (server/cluster/run's configuration,
# with the cookie) against balancing whole connections (mode tcp), in front of the same servers
# with the games in one Redis; and one server reached directly. Each round measures the three in
# turn; HAProxy's CPU time per request is read from /proc.
#   bench/cluster/run-mode.sh [BUILD_DIR] [SECONDS] [BACKENDS]
# Settings from the environment:
#   ROUNDS=N            the targets in turn, N times (default 3)
#   HAPROXY_CPUS=LIST   HAProxy's cores (default 12-13); its threads: one per core
#   SERVER_CPUS=LIST    the servers' and Redis' cores (default 9-11); one thread per server
#   WRK_CPUS=LIST       wrk's cores (default 0-7), WRK_THREADS its threads (default 8)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../lib.sh
. "$here/../lib.sh"
build=${1:-$here/../../build}
seconds=${2:-8}
backends=${3:-2}
rounds=${ROUNDS:-3}
haproxy_cpus=${HAPROXY_CPUS:-12-13}
server_cpus=${SERVER_CPUS:-9-11}
wrk_cpus=${WRK_CPUS:-0-7}
wrk_threads=${WRK_THREADS:-8}
run=$here/../../server/cluster/run
lua=$here/../server/stav.lua
games=4000
need_server "$build"
need_tools wrk haproxy python3 redis-server taskset
haproxy_threads=$(taskset -c "$haproxy_cpus" nproc)

bench_scratch

rport=$(free_port)
taskset -c "$server_cpus" redis-server --bind 127.0.0.1 --port "$rport" --save '' \
  --appendonly no --daemonize no >"$tmp/redis.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [ "$(redis-cli -p "$rport" ping 2>/dev/null)" = PONG ] && break
  sleep 0.05
done

# HTTP mode: the script's configuration with the cookie (--balance games; with Redis its
# default balances whole connections), the servers it starts.
mkdir "$tmp/cluster"
start_logged cluster taskset -c "$server_cpus" "$run" --backends "$backends" --port 0 \
  --dir "$tmp/cluster" --server "$server" --store "redis://127.0.0.1:$rport" --balance games \
  --haproxy-threads "$haproxy_threads" \
  -- --clock step --threads 1 --max-games 100000 "${no_limits_options[@]}"
http_port=$(listened_port "$tmp/cluster.out" "$cluster_line" 200 0.05) ||
  { cat "$tmp/cluster.err" >&2; exit 1; }
http_pid=$(cat "$tmp/cluster/haproxy.pid")
taskset -apc "$haproxy_cpus" "$http_pid" >/dev/null

# TCP mode: a second HAProxy in front of the same servers, each connection to one of them.
tcp_port=$(free_port)
{
  printf 'global\n    nbthread %s\n    log stderr format short daemon notice\n' "$haproxy_threads"
  printf 'defaults\n    mode tcp\n    log global\n    timeout connect 2s\n'
  printf '    timeout client 30s\n    timeout server 30s\n'
  printf 'frontend orbelin\n    bind 127.0.0.1:%s\n    default_backend servers\n' "$tcp_port"
  printf 'backend servers\n    balance roundrobin\n'
  printf '    option httpchk GET /healthz\n    http-check expect status 200\n'
  printf '    default-server check inter 500ms\n'
  i=0
  while read -r _ bport; do
    i=$((i + 1))
    # As the script's own lines: from 127.0.0.2, with the client's address in a PROXY header.
    printf '    server s%s 127.0.0.1:%s source 127.0.0.2 send-proxy-v2\n' "$i" "$bport"
  done <"$tmp/cluster/backends"
} >"$tmp/tcp.cfg"
taskset -c "$haproxy_cpus" haproxy -db -f "$tmp/tcp.cfg" >"$tmp/tcp.log" 2>&1 &
tcp_pid=$!
pids+=("$tcp_pid")
direct_port=$(awk 'NR == 1 { print $2 }' "$tmp/cluster/backends")
sleep 1

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
measure() { # name port [pid of the HAProxy in front]
  local name=$1 port=$2 pid=${3:-} before after
  python3 "$here/open_games.py" "$port" "$games" "$tmp/$name.games"
  [ -n "$pid" ] && before=$(cpu_ticks "$pid")
  taskset -c "$wrk_cpus" wrk -t"$wrk_threads" -c64 -d"${seconds}s" --latency -s "$lua" \
    "http://127.0.0.1:$port/" -- "$tmp/$name.games" "$wrk_threads" >"$tmp/$name.txt"
  if [ -n "$pid" ]; then
    after=$(cpu_ticks "$pid")
    echo $((after - before)) >"$tmp/$name.ticks"
  fi
  redis-cli -p "$rport" flushall >/dev/null
}
rps() { sed -n 's/^Requests\/sec: *\([0-9.]*\).*/\1/p' "$tmp/$1.txt"; }
p99() { awk '$1 == "99%" { print $2 }' "$tmp/$1.txt"; }
requests() { sed -n 's/^ *\([0-9]*\) requests in .*/\1/p' "$tmp/$1.txt"; }
hz=$(getconf CLK_TCK)
per_request() { # HAProxy's CPU microseconds per request of a measurement
  python3 -c "import sys; t, n, hz = map(float, sys.argv[1:]); print(f'{t / hz * 1e6 / n:.2f}')" \
    "$(cat "$tmp/$1.ticks")" "$(requests "$1")" "$hz"
}

echo "HAProxy on $haproxy_cpus ($haproxy_threads threads), $backends servers and Redis on $server_cpus, wrk on $wrk_cpus ($wrk_threads threads); load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-6s %-28s %12s %10s %14s\n' round target requests/s p99 "HAProxy us/req"
for r in $(seq "$rounds"); do
  measure "direct-$r" "$direct_port"
  measure "http-$r" "$http_port" "$http_pid"
  measure "tcp-$r" "$tcp_port" "$tcp_pid"
  printf '%-6s %-28s %12s %10s %14s\n' "$r" "one server, directly" "$(rps "direct-$r")" "$(p99 "direct-$r")" -
  printf '%-6s %-28s %12s %10s %14s\n' "$r" "HAProxy, HTTP with cookie" "$(rps "http-$r")" "$(p99 "http-$r")" "$(per_request "http-$r")"
  printf '%-6s %-28s %12s %10s %14s\n' "$r" "HAProxy, mode tcp" "$(rps "tcp-$r")" "$(p99 "tcp-$r")" "$(per_request "tcp-$r")"
done
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
