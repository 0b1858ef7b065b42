#!/usr/bin/env bash
# orbelin-server serves the page from memory: under strace, no file the server opens or looks
# at names anything the requests asked for (the page's files, paths with .. or %2e%2e, a NUL, a
# system file), while every one of them is answered.
# Usage: page_from_memory.sh SERVER OUT_DIR
set -euo pipefail
server=$1 out=$2
command -v strace >/dev/null || { echo "no strace"; exit 77; }
rm -rf "$out" && mkdir -p "$out"
strace -f -qq -e trace=open,openat,openat2,creat,stat,lstat,newfstatat,statx,access,faccessat,readlink,readlinkat \
  -o "$out/syscalls" "$server" --port 0 >"$out/server.out" 2>&1 &
tracer=$!
trap 'kill "$tracer" 2>/dev/null || true' EXIT
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)\(;.*\)\{0,1\}$/\1/p' "$out/server.out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the server did not start"; cat "$out/server.out"; exit 1; }

fail=0
for row in "/ 200" "/index.html 200" "/orbelin.js 200" "/orbelin.wasm 200" "/ModulWTF.bmp 200" \
  "/.. 404" "/../orbelin.wasm 404" "/%2e%2e/%2e%2e/etc/passwd 404" "/etc/passwd 404" \
  "/index.html/../../etc/passwd 404" "/assets/Modul.bmp 404" "/build-web/page/index.html 404"; do
  target=${row% *} want=${row#* }
  got=$(curl -s --path-as-is -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port$target")
  [ "$got" = "$want" ] || { echo "$target: $got, not $want"; fail=1; }
done
# A NUL in the request line, and a path longer than the server takes.
got=$(printf 'GET /index.html\0 HTTP/1.1\r\nHost: x\r\n\r\n' | curl -s -m 5 telnet://127.0.0.1:"$port" | head -c 12 || true)
[ "$got" = "HTTP/1.1 400" ] || { echo "a NUL: '$got'"; fail=1; }
long=$(printf '/%.0sa' $(seq 9000))
got=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port$long")
[ "$got" = "431" ] || { echo "a long path: $got"; fail=1; }

kill -TERM "$(pgrep -P "$tracer" -x orbelin-server || echo "$tracer")" 2>/dev/null || true
wait "$tracer" 2>/dev/null || true
trap - EXIT
if grep -E 'index\.html|orbelin\.(js|wasm)|Modul|passwd|build-web|assets' "$out/syscalls"; then
  echo "the server looked for what a request named"
  fail=1
fi
[ "$fail" = 0 ] && echo "ok: $(grep -c . "$out/syscalls") file calls, none for a request"
exit "$fail"
