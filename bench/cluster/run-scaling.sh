#!/usr/bin/env bash
# How the cluster scales when every piece has cores of its own: wrk, HAProxy, each server and
# each Redis node pinned with taskset. In one run, with the games in each server's memory, in
# one Redis and in a Redis Cluster of three masters (and three replicas): one server reached
# directly, and HAProxy in front of 1, 2 and 4 servers as server/cluster/run sets it up (with
# the games in memory HTTP with the cookie, with Redis whole connections, mode tcp); 4 servers
# with Redis and with the Redis Cluster again with HTTP and the cookie (--balance games); and
# HAProxy answering by itself (http-request return) on the same cores, its own ceiling; and
# HAProxy as with the Redis Cluster in front of servers that cost nothing (a second HAProxy
# answering by itself on the servers' cores, reached as the servers are, on unix sockets), its
# ceiling as the cluster's proxy; both with a wrk thread per core (wrk's cheapest, HAProxy's
# limit) and, as -t64, with the cluster rows' own load (a wrk thread per connection). Every
# target is measured in turn, ROUNDS times, and for each the busy cores of every piece are
# read from /proc/PID/stat (CPU time over the measurement).
#   bench/cluster/run-scaling.sh [BUILD_DIR] [SECONDS]
# Settings from the environment (the defaults need 15 cores):
#   ROUNDS=N              the targets in turn, N times (default 3); the summary gives medians
#   WRK_CPUS=LIST         wrk's cores (default 0-3)
#   HAPROXY_CPUS=LIST     HAProxy's cores, one thread each (default 4-6)
#   SERVER_CPUS=LIST      four cores, one for each server (default 7,8,9,10)
#   REDIS_CPUS=LIST       three cores: the one Redis on the first, a master on each (11,12,13)
#   REPLICA_CPUS=LIST     the three replicas' core(s) (default 14)
#   TARGETS="A B ..."     only these targets (names as in the summary)
#   KEEP=DIR              keeps every wrk output and log in DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../lib.sh
. "$here/../lib.sh"
build=${1:-$here/../../build}
seconds=${2:-10}
rounds=${ROUNDS:-3}
wrk_cpus=${WRK_CPUS:-0-3}
haproxy_cpus=${HAPROXY_CPUS:-4-6}
IFS=, read -r -a server_cpus <<<"${SERVER_CPUS:-7,8,9,10}"
IFS=, read -r -a redis_cpus <<<"${REDIS_CPUS:-11,12,13}"
replica_cpus=${REPLICA_CPUS:-14}
run=$here/../../server/cluster/run
games=4000 # opened before each measurement, more than its games that end meanwhile
connections=64
need_server "$build"
need_tools wrk haproxy redis-server redis-cli python3 taskset
[ ${#server_cpus[@]} -eq 4 ] || { echo "SERVER_CPUS must name four cores" >&2; exit 1; }
[ ${#redis_cpus[@]} -eq 3 ] || { echo "REDIS_CPUS must name three cores" >&2; exit 1; }
wrk_threads=$(taskset -c "$wrk_cpus" nproc)
haproxy_threads=$(taskset -c "$haproxy_cpus" nproc)
hz=$(getconf CLK_TCK)

bench_scratch "${KEEP:-}"

# The load comes from one address: past the limits per address, taken off.
server_options=(--clock step --threads 1 --max-games 100000 "${no_limits_options[@]}")

# The pieces of each target, as lists of process ids (words): its HAProxy, servers and Redis.
declare -A port haproxy_of servers_of redis_of redis_port
redis_single='' redis_masters='' redis_replicas='' single_store='' cluster_store=''

pin() { # cores, pids...
  local cores=$1 p
  shift
  for p in "$@"; do taskset -apc "$cores" "$p" >/dev/null; done
}

# name, backends, run options...: a cluster by server/cluster/run, its servers each on a core
# of their own, its HAProxy on HAProxy's cores.
start_cluster() {
  local name=$1 n=$2 i=0 bpid
  shift 2
  mkdir -p "$tmp/$name"
  start_logged "$name" taskset -c "$haproxy_cpus" "$run" --backends "$n" --port 0 \
    --dir "$tmp/$name" --server "$server" --haproxy-threads "$haproxy_threads" "$@" \
    -- "${server_options[@]}"
  port[$name]=$(listened_port "$tmp/$name.out" "$cluster_line" 1200 0.05 "${pids[-1]}") ||
    { cat "$tmp/$name.err" >&2; exit 1; }
  haproxy_of[$name]=$(cat "$tmp/$name/haproxy.pid")
  servers_of[$name]=''
  while read -r bpid _; do
    pin "${server_cpus[$i]}" "$bpid"
    servers_of[$name]+="$bpid "
    i=$((i + 1))
  done <"$tmp/$name/backends"
}

# name, store options...: one server reached directly, on the first server core.
start_direct() {
  local name=$1
  shift
  start_logged "$name" taskset -c "${server_cpus[0]}" "$server" --listen 127.0.0.1 --port 0 "$@" \
    "${server_options[@]}"
  servers_of[$name]=${pids[-1]}
  haproxy_of[$name]=''
  port[$name]=$(listened_port "$tmp/$name.out" "$server_line" 200 0.05) ||
    { cat "$tmp/$name.err" >&2; exit 1; }
}

# HAProxy answering every request itself with a fixed body shaped as a game's state (as
# bench/server's nginx does, for fixed.lua), with the cluster's own global and defaults.
start_ceiling() {
  local name=$1 of=$2 p
  p=$(free_port)
  {
    printf 'global\n    log stderr format short daemon notice\n    nbthread %s\n' "$haproxy_threads"
    sed -n '/^defaults/,/^frontend/p' "$tmp/$of/haproxy.cfg" | sed '$d'
    printf 'frontend orbelin\n    bind 127.0.0.1:%s\n' "$p"
    printf '    http-request deny if { path /metrics }\n'
    printf '    http-request return status 200 content-type text/plain string "%s"\n' \
      '1\r\n112.0490000000 179.998000000\r\n0.9800000 -0.0810000\r\n100\r\n'
  } >"$tmp/$name.cfg"
  haproxy -c -q -f "$tmp/$name.cfg" || exit 1
  taskset -c "$haproxy_cpus" haproxy -db -f "$tmp/$name.cfg" >"$tmp/$name.log" 2>&1 &
  pids+=($!)
  port[$name]=$p
  haproxy_of[$name]=$!
  servers_of[$name]=''
}

# HAProxy as the cluster's configuration has it with the Redis Cluster (whole connections), in
# front of servers that cost nothing: a second HAProxy answering by itself on the servers' four
# cores, on a unix socket and a loopback port (where the cluster's server lines name either).
# What HAProxy passes on its cores as a proxy, whatever the servers and the store.
start_proxy_ceiling() {
  local name=$1 of=$2 p r sock=$tmp/$1-servers.sock
  p=$(free_port) r=$(free_port)
  {
    printf 'global\n    log stderr format short daemon notice\n    nbthread %s\n' "${#server_cpus[@]}"
    sed -n '/^defaults/,/^frontend/p' "$tmp/$of/haproxy.cfg" | sed '$d'
    printf 'frontend orbelin\n    bind 127.0.0.1:%s accept-proxy\n' "$r"
    printf '    bind unix@%s mode 600 accept-proxy\n' "$sock"
    printf '    http-request return status 200 content-type text/plain string "%s"\n' \
      '1\r\n112.0490000000 179.998000000\r\n0.9800000 -0.0810000\r\n100\r\n'
  } >"$tmp/$name-servers.cfg"
  sed -e "/stats socket/d" -e "s/^\( *bind 127.0.0.1:\)[0-9]*$/\1$p/" \
    -e "s/abns@orbelin-cluster-[0-9]*-no-server/abns@orbelin-bench-$p-no-server/" \
    -e "s/^\( *server s[0-9]* 127.0.0.1:\)[0-9]*/\1$r/" \
    -e "s|^\( *server s[0-9]* unix@\)[^ ]*|\1$sock|" "$tmp/$of/haproxy.cfg" >"$tmp/$name.cfg"
  haproxy -c -q -f "$tmp/$name-servers.cfg" && haproxy -c -q -f "$tmp/$name.cfg" || exit 1
  local cores
  cores=$(IFS=,; echo "${server_cpus[*]}")
  taskset -c "$cores" haproxy -db -f "$tmp/$name-servers.cfg" >"$tmp/$name-servers.log" 2>&1 &
  pids+=($!)
  servers_of[$name]=$!
  taskset -c "$haproxy_cpus" haproxy -db -f "$tmp/$name.cfg" >"$tmp/$name.log" 2>&1 &
  pids+=($!)
  port[$name]=$p
  haproxy_of[$name]=$!
}

echo "starting the targets (load average $(cut -d' ' -f1-3 /proc/loadavg))" >&2
# One Redis and one Redis Cluster, each started by the first cluster that uses it, shared by
# the other targets of its store.
start_cluster redis-1 1 --store redis
read -r redis_single rport <"$tmp/redis-1/redis"
pin "${redis_cpus[0]}" "$redis_single"
redis_port[$redis_single]=$rport
single_store=redis://127.0.0.1:$rport
start_cluster rcluster-1 1 --store redis-cluster
cluster_store=$(sed -n 's/^games in //p' "$tmp/rcluster-1.out")
k=0
while read -r rpid rp; do
  redis_port[$rpid]=$rp
  if redis-cli -p "$rp" role | head -1 | grep -q master; then
    pin "${redis_cpus[$k]}" "$rpid"
    redis_masters+="$rpid "
    k=$((k + 1))
  else
    pin "$replica_cpus" "$rpid"
    redis_replicas+="$rpid "
  fi
done <"$tmp/rcluster-1/redis"
[ "$k" -eq 3 ] || { echo "the Redis Cluster has $k masters, not 3" >&2; exit 1; }
cluster_ports=$(awk '{ print $2 }' "$tmp/rcluster-1/redis")

start_direct direct-memory
start_direct direct-redis --store "$single_store"
start_direct direct-rcluster --store "$cluster_store"
for n in 1 2 4; do start_cluster "memory-$n" "$n"; done
for n in 2 4; do start_cluster "redis-$n" "$n" --store "$single_store"; done
for n in 2 4; do start_cluster "rcluster-$n" "$n" --store "$cluster_store"; done
start_cluster redis-4-cookie 4 --store "$single_store" --balance games
start_cluster rcluster-4-cookie 4 --store "$cluster_store" --balance games
start_ceiling haproxy-alone memory-4
start_proxy_ceiling haproxy-proxy rcluster-4
# The same two again, under the cluster rows' load.
for name in haproxy-alone haproxy-proxy; do
  port[$name-t64]=${port[$name]} haproxy_of[$name-t64]=${haproxy_of[$name]}
  servers_of[$name-t64]=${servers_of[$name]}
done
for name in "${!port[@]}"; do
  case $name in
    *rcluster*)
      for p in $redis_masters; do redis_of[$name]+="master:$p "; done
      for p in $redis_replicas; do redis_of[$name]+="replica:$p "; done ;;
    *redis*) redis_of[$name]="redis:$redis_single" ;;
    *) redis_of[$name]='' ;;
  esac
done
sleep 2 # the health checks' first rounds

names=(direct-memory memory-1 memory-2 memory-4
  direct-redis redis-1 redis-2 redis-4 redis-4-cookie
  direct-rcluster rcluster-1 rcluster-2 rcluster-4 rcluster-4-cookie
  haproxy-alone haproxy-alone-t64 haproxy-proxy haproxy-proxy-t64)
[ -z "${TARGETS:-}" ] || read -r -a names <<<"$TARGETS"

ticks() { # the CPU time (user + system) of a process and all its threads so far, in ticks
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}
flush() {
  redis-cli -p "$rport" flushall >/dev/null
  local p
  for p in $cluster_ports; do
    redis-cli -p "$p" role | head -1 | grep -q master && redis-cli -p "$p" flushall >/dev/null
  done
  return 0
}

# Every piece of a target as ROLE:PID words.
pieces() {
  local name=$1 p
  [ -z "${haproxy_of[$name]}" ] || printf 'haproxy:%s ' "${haproxy_of[$name]}"
  for p in ${servers_of[$name]}; do printf 'server:%s ' "$p"; done
  printf '%s' "${redis_of[$name]}"
}
# The servers' commands to the target's Redis masters so far: the reads (FCALL_RO; HMGET from
# a server of before the one-string games) and the function calls (FCALL: a game's change or
# start, each one command whatever it calls inside).
redis_commands() {
  local n=0 piece p
  for piece in ${redis_of[$1]}; do
    [[ $piece == replica:* ]] && continue
    p=${redis_port[${piece#*:}]}
    n=$((n + $(redis-cli -p "$p" info commandstats | tr -d '\r' |
      awk -F'[:=,]' '$1 == "cmdstat_fcall" || $1 == "cmdstat_fcall_ro" || $1 == "cmdstat_hmget" { n += $3 } END { print n + 0 }')))
  done
  echo "$n"
}
measure() { # name round
  local name=$1 round=$2 out=$tmp/$1.$2.txt script piece before=()
  # Each of the 64 connections a player: a wrk thread each, whose games are played one at a
  # time, so that a game's requests keep to one connection as a player's do (with threads
  # sharing their games among connections, a game's requests would hop between connections,
  # and with whole connections balanced, between servers, each of which then reads it again
  # from Redis). HAProxy's ceilings are measured with a thread per core of wrk's, which costs
  # wrk less per request: the ceiling is HAProxy's, not wrk's; and (-t64) as the cluster rows.
  local threads=$connections
  if [[ $name == haproxy-* ]]; then
    [[ $name == *-t64 ]] || threads=$wrk_threads
    script=(-s "$here/../server/fixed.lua" "http://127.0.0.1:${port[$name]}/")
  else
    python3 "$here/open_games.py" "${port[$name]}" "$games" "$tmp/$name.games"
    script=(-s "$here/../server/stav.lua" "http://127.0.0.1:${port[$name]}/" -- "$tmp/$name.games" "$threads")
  fi
  local list
  read -r -a list <<<"$(pieces "$name")"
  for piece in "${list[@]}"; do before+=("$(ticks "${piece#*:}")"); done
  local commands
  commands=$(redis_commands "$name")
  local TIMEFORMAT="wrk %U %S %R"
  { time taskset -c "$wrk_cpus" wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency "${script[@]}" \
      >"$out"; } 2>"$tmp/$name.$round.time"
  # One line per piece: "cpu ROLE PID TICKS" over the measurement; wrk's in seconds.
  local k=0
  for piece in "${list[@]}"; do
    echo "cpu ${piece%%:*} ${piece#*:} $(($(ticks "${piece#*:}") - before[k]))" >>"$out"
    k=$((k + 1))
  done
  grep '^wrk ' "$tmp/$name.$round.time" >>"$out"
  echo "redis-commands $(($(redis_commands "$name") - commands))" >>"$out"
  [[ $name == haproxy-* ]] || flush
  echo "== $name, round $round: $(sed -n 's/^Requests\/sec: *//p' "$out") requests/s" >&2
}

for round in $(seq "$rounds"); do
  for name in "${names[@]}"; do measure "$name" "$round"; done
done

echo
echo "$connections connections, a wrk thread each (HAProxy's ceilings: $wrk_threads, and $connections as -t64); wrk on $wrk_cpus, HAProxy on $haproxy_cpus ($haproxy_threads threads), servers on ${server_cpus[*]} (1 thread each), Redis on ${redis_cpus[*]}, replicas on $replica_cpus; ${seconds} s each, $rounds rounds; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$here/scaling_summary.py" "$tmp" "$rounds" "$hz" "${names[@]}"
