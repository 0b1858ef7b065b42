#!/usr/bin/env bash
# Load comparison on loopback: wrk with 64 connections against /stav of live games on
# orbelin-server, then against nginx answering a fixed 60-byte body, in one run; then the
# server's memory with 10,000 live games.
#   bench/server/run-wrk.sh [BUILD_DIR] [SECONDS] [SERVER_THREADS]
# Settings from the environment:
#   ROUNDS=N          the targets in turn, N times (default 1); the summary gives medians
#   SERVER_CPUS=LIST  pins the servers and nginx to these cores (taskset), e.g. 12-14
#   WRK_CPUS=LIST     pins wrk to these cores
#   WRK_THREADS=N     wrk's threads (default 4); at most one per core of WRK_CPUS, or a thread
#                     waiting for its core adds its wait to the latencies of its connections
#   BASELINE=PATH     a second orbelin-server program measured beside the first, each round
#   NGINX_LUA=0       leaves out nginx through the Lua script
#   MEMORY=0          leaves out the memory of 10,000 games
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../lib.sh
. "$here/../lib.sh"
build=${1:-$here/../../build}
seconds=${2:-10}
threads=${3:-4}
rounds=${ROUNDS:-1}
baseline=${BASELINE:-}
need_server "$build"
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "no $baseline" >&2; exit 1; }
pin_server=() pin_wrk=()
[ -z "${SERVER_CPUS:-}" ] || pin_server=(taskset -c "$SERVER_CPUS")
[ -z "${WRK_CPUS:-}" ] || pin_wrk=(taskset -c "$WRK_CPUS")
command -v wrk >/dev/null && command -v nginx >/dev/null || { echo "needs wrk and nginx-light" >&2; exit 1; }

bench_scratch

# Starts a server program on a free port: start_server PROGRAM NAME OPTIONS...; sets server_pid
# and server_port.
start_server() {
  local program=$1 name=$2
  shift 2
  start_logged "$name" "${pin_server[@]}" "$program" --port 0 --threads "$threads" --clock step "$@"
  server_pid=${pids[-1]}
  server_port=$(listened_port "$tmp/$name.out" "$server_line" 100 0.05) ||
    { echo "$program did not start" >&2; exit 1; }
}

# nginx as this user, from a private prefix, in the foreground.
nginx_port=$(free_port)
mkdir -p "$tmp/nginx"
body=$(printf '%060d' 0)  # 60 bytes
# For fixed.lua: 60 bytes shaped as a game's state (id, X Y, Vx Vy, fuel), which the script
# matches as stav.lua matches the game's.
state='1\r\n112.0490000000 179.998000000\r\n0.9800000 -0.0810000\r\n100\r\n'
cat >"$tmp/nginx/nginx.conf" <<CONF
worker_processes $threads;
daemon off;
pid $tmp/nginx/nginx.pid;
error_log $tmp/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $tmp/nginx/body;
  proxy_temp_path $tmp/nginx/proxy;
  fastcgi_temp_path $tmp/nginx/fastcgi;
  uwsgi_temp_path $tmp/nginx/uwsgi;
  scgi_temp_path $tmp/nginx/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    location / { default_type text/plain; return 200 "$body"; }
    location /stav { default_type text/plain; return 200 "$state"; }
  }
}
CONF
"${pin_server[@]}" nginx -p "$tmp/nginx" -c "$tmp/nginx/nginx.conf" -e "$tmp/nginx/error.log" &
nginx_pid=$!
pids+=("$nginx_pid")

# 64 connections from one address start games as fast as theirs end: past the limits per
# address, which the program measured takes off.
start_server "$server" server --max-games 20000 $(no_limits "$server")
port_server=$server_port pid_server=$server_pid
if [ -n "$baseline" ]; then
  start_server "$baseline" baseline --max-games 20000 $(no_limits "$baseline")
  port_baseline=$server_port pid_baseline=$server_pid
fi
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$nginx_port/" && break
  sleep 0.05
done

# The CPU time (user and system, in clock ticks) the given processes have used so far.
cpu_ticks() {
  local u=0 s=0 p a b
  for p in "$@"; do
    read -r a b < <(awk '{print $14, $15}' "/proc/$p/stat")
    u=$((u + a)) s=$((s + b))
  done
  echo "$u $s"
}

wrk_threads=${WRK_THREADS:-4}
run() {  # name, round, server processes (quoted), then wrk arguments
  local name=$1 round=$2 procs=$3 before
  shift 3
  echo "== $name, round $round"
  before=$(cpu_ticks $procs)
  # wrk's own CPU time too: when its cores are busy all the time, it and not the server sets
  # the pace.
  local TIMEFORMAT="wrk cpu seconds: %U %S %R"
  { time "${pin_wrk[@]}" wrk -t"$wrk_threads" -c64 -d"${seconds}s" --latency "$@" \
      >"$tmp/$name.$round.txt"; } 2>"$tmp/$name.$round.time"
  cat "$tmp/$name.$round.txt"
  echo "cpu ticks: $before $(cpu_ticks $procs) $(getconf CLK_TCK)" >>"$tmp/$name.$round.txt"
  grep '^wrk cpu seconds:' "$tmp/$name.$round.time" >>"$tmp/$name.$round.txt" || true
}
names=(orbelin-server)
[ -z "$baseline" ] || names+=(baseline)
names+=(nginx)
[ "${NGINX_LUA:-1}" = 0 ] || names+=(nginx-lua)
workers=$(pgrep -P "$nginx_pid" | tr '\n' ' ')
for round in $(seq "$rounds"); do
  run orbelin-server "$round" "$pid_server" -s "$here/stav.lua" "http://127.0.0.1:$port_server/"
  [ -z "$baseline" ] ||
    run baseline "$round" "$pid_baseline" -s "$here/stav.lua" "http://127.0.0.1:$port_baseline/"
  run nginx "$round" "$workers" "http://127.0.0.1:$nginx_port/"
  [ "${NGINX_LUA:-1}" = 0 ] ||
    run nginx-lua "$round" "$workers" -s "$here/fixed.lua" "http://127.0.0.1:$nginx_port/"
done

echo
echo "64 connections, $wrk_threads wrk threads, $threads server threads / nginx workers, ${seconds} s each, $rounds rounds"
echo "server and nginx on cores ${SERVER_CPUS:-any}, wrk on ${WRK_CPUS:-any}; load average $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$here/wrk_summary.py" "$tmp" "$rounds" "${names[@]}"

[ "${MEMORY:-1}" = 0 ] && exit 0
echo
echo "== 10,000 live games"
for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
wait 2>/dev/null || true
pids=()
start_server "$server" memory --max-games 10000 --idle-timeout 600 $(no_limits "$server")
python3 "$here/live_games.py" "$server_port" "$server_pid" 10000
