# What the benchmark scripts share, sourced by them (. "$here/../lib.sh"): a scratch folder and
# the processes started, all stopped when the script ends; the tools a script needs; starting a
# program with its output kept and waiting for the port its start line names; a free port; the
# options that take off the server's limits per client address.
# shellcheck shell=bash

# The scratch folder $tmp (DIR, kept at the end, or a new one, removed) and $pids, the processes
# started, stopped when the script exits: bench_scratch [DIR].
# shellcheck disable=SC2120 # DIR is for a run that keeps its files
bench_scratch() {
  bench_keep=${1:-}
  tmp=${1:-$(mktemp -d)}
  mkdir -p "$tmp"
  pids=()
  trap bench_cleanup EXIT
}
bench_cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "$bench_keep" ] || rm -rf "$tmp"
}

# Stops the script unless every TOOL is on PATH: need_tools TOOL...
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
  done
}

# The build's server program: need_server BUILD_DIR sets $server, or stops the script.
need_server() {
  server=$1/orbelin-server
  [ -x "$server" ] || { echo "no $server: build first" >&2; exit 1; }
}

# Runs COMMAND... in the background with its output in $tmp/NAME.out and $tmp/NAME.err, to be
# stopped at the end: start_logged NAME COMMAND...; its process id is ${pids[-1]}.
start_logged() {
  local name=$1
  shift
  "$@" >"$tmp/$name.out" 2>"$tmp/$name.err" &
  pids+=($!)
}

# The start lines of orbelin-server and of server/cluster/run, as sed patterns whose \1 is the
# port listened on.
# shellcheck disable=SC2034 # used by the scripts
server_line='^listening on [^ ;]*:\([0-9]*\).*'
# shellcheck disable=SC2034
cluster_line='^cluster listening on .*:\([0-9]*\) with .*$'

# Prints the port of the first line of FILE that matches PATTERN (a sed pattern, the port as \1),
# looking TRIES times PAUSE seconds apart; fails when none comes, or once PID (if given) has
# ended: listened_port FILE PATTERN TRIES PAUSE [PID].
listened_port() {
  local file=$1 pattern=$2 tries=$3 pause=$4 pid=${5:-} p
  for _ in $(seq "$tries"); do
    p=$(sed -n "s/$pattern/\1/p" "$file")
    [ -n "$p" ] && { echo "$p"; return 0; }
    [ -z "$pid" ] || kill -0 "$pid" 2>/dev/null || break
    sleep "$pause"
  done
  return 1
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# The load comes from one address: the server options that take off its limits per address.
no_limits_options=(--max-games-per-address 0 --start-rate-per-address 0 --max-connections-per-address 0)
# The same for a server PROGRAM that has them (an older build may not): no_limits PROGRAM.
no_limits() {
  if [[ $("$1" --help) == *--max-games-per-address* ]]; then
    echo "${no_limits_options[@]}"
  fi
}
