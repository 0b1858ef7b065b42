#!/usr/bin/env bash
# ./play, ./run-tests and scripts/package take no arguments: --help answers with the usage and
# status 0, anything else is a usage error (status 2) that starts nothing. Each runs as a user
# who is not root and has nothing installed (stand-ins for id and dpkg-query), so a run that went
# on past its command line would stop at the package check with status 1 instead of building.
set -euo pipefail
top=$1
. "$(dirname "$0")/fake_user.sh"

# run COMMAND ARGS...: sets status, out and err.
run() {
  status=0
  (cd "$top" && DISPLAY=:99 PATH="$fake:$PATH" "$@" >"$fake/out" 2>"$fake/err" </dev/null) ||
    status=$?
  out=$(cat "$fake/out")
  err=$(cat "$fake/err")
}

for name in ./play ./run-tests scripts/package; do
  for help in --help -h; do
    run "$name" "$help"
    [ "$status" -eq 0 ] || say "$name $help: status $status: $err"
    [ "$(head -n1 <<<"$out")" = "usage: $name" ] || say "$name $help printed: $out"
    [ "$(wc -l <<<"$out")" -ge 2 ] || say "$name $help printed no description: $out"
    [ -z "$err" ] || say "$name $help wrote on standard error: $err"
  done
  # argument(s) | the one the error names
  while IFS='|' read -r args wrong; do
    read -ra argv <<<"$args"
    run "$name" "${argv[@]}"
    expected="$name: unexpected argument '$wrong'"$'\n'"Try '$name --help'."
    [ "$status" -eq 2 ] && [ "$err" = "$expected" ] && [ -z "$out" ] ||
      say "$name $args: status $status, stdout '$out', stderr '$err'"
  done <<'CASES'
--frobnicate|--frobnicate
-j 4|-j
--help extra|extra
CASES
done
exit "$fail"
