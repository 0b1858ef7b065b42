#!/usr/bin/env bash
# Load comparison on loopback: wrk with 64 connections against /stav of live games on
# orbelin-server, then against nginx answering a fixed 60-byte body, in one run; then the
# server's memory with 10,000 live games.
#   bench/server/run-wrk.sh [BUILD_DIR] [SECONDS] [SERVER_THREADS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
seconds=${2:-10}
threads=${3:-4}
server=$build/orbelin-server
[ -x "$server" ] || { echo "no $server: build first" >&2; exit 1; }
command -v wrk >/dev/null && command -v nginx >/dev/null || { echo "needs wrk and nginx-light" >&2; exit 1; }

tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# Starts orbelin-server on a free port; sets server_pid and server_port.
start_server() {
  "$server" --port 0 --threads "$threads" --clock step "$@" >"$tmp/server.out" 2>"$tmp/server.err" &
  server_pid=$!
  pids+=("$server_pid")
  for _ in $(seq 100); do
    server_port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$tmp/server.out")
    [ -n "$server_port" ] && return 0
    sleep 0.05
  done
  echo "orbelin-server did not start" >&2
  exit 1
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# nginx as this user, from a private prefix, in the foreground.
nginx_port=$(free_port)
mkdir -p "$tmp/nginx"
body=$(printf '%060d' 0)  # 60 bytes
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
  }
}
CONF
nginx -p "$tmp/nginx" -c "$tmp/nginx/nginx.conf" -e "$tmp/nginx/error.log" &
pids+=($!)

start_server --max-games 20000
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$nginx_port/" && break
  sleep 0.05
done

wrk_threads=4
run() {  # name, then wrk arguments
  local name=$1
  shift
  echo "== $name"
  wrk -t"$wrk_threads" -c64 -d"${seconds}s" --latency "$@" | tee "$tmp/$name.txt"
}
run orbelin-server -s "$here/stav.lua" "http://127.0.0.1:$server_port/"
run nginx "http://127.0.0.1:$nginx_port/"
run nginx-lua -s "$here/fixed.lua" "http://127.0.0.1:$nginx_port/"

rps() { sed -n 's/^Requests\/sec: *\([0-9.]*\).*/\1/p' "$tmp/$1.txt"; }
p99() { awk '$1 == "99%" { print $2 }' "$tmp/$1.txt"; }
echo
echo "64 connections, $wrk_threads wrk threads, $threads server threads / nginx workers, ${seconds} s each"
printf '%-40s %14s %10s\n' "target" "requests/s" "p99"
printf '%-40s %14s %10s\n' "orbelin-server /stav (live games)" "$(rps orbelin-server)" "$(p99 orbelin-server)"
printf '%-40s %14s %10s\n' "nginx, fixed 60 bytes" "$(rps nginx)" "$(p99 nginx)"
printf '%-40s %14s %10s\n' "nginx, fixed 60 bytes, same Lua work" "$(rps nginx-lua)" "$(p99 nginx-lua)"
python3 -c "import sys; a,b,c=map(float,sys.argv[1:]); print(f'orbelin-server / nginx: {a/b:.2f} (plain wrk), {a/c:.2f} (same Lua work)')" \
  "$(rps orbelin-server)" "$(rps nginx)" "$(rps nginx-lua)"

echo
echo "== 10,000 live games"
kill "$server_pid"
wait "$server_pid" 2>/dev/null || true
start_server --max-games 10000 --idle-timeout 600
python3 "$here/live_games.py" "$server_port" "$server_pid" 10000
