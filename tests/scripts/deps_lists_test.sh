#!/usr/bin/env bash
# ./play asks only for the packages of building and playing, ./run-tests for those and the test
# tools; and no package ./play installs depends on a test tool. Each command is run as a user
# who is not root and has nothing installed (stand-ins for id and dpkg-query), so it stops
# after printing the `apt-get install` line it needs.
set -euo pipefail
top=$1
. "$top/scripts/deps.sh"
. "$(dirname "$0")/fake_user.sh"

# The packages a command asks for, from its "sudo apt-get install -y ..." line.
asked() {
  local out
  out=$(cd "$top" && DISPLAY=:99 PATH="$fake:$PATH" "./$1" 2>&1 </dev/null) && { say "$1 did not stop"; return; }
  grep -m1 'apt-get install -y' <<<"$out" | sed 's/.*apt-get install -y //'
}

in_list() { [[ " $2 " == *" $1 "* ]]; }

# command | lists it must ask for | lists it must not ask for
while IFS='|' read -r command wanted unwanted; do
  list=$(asked "$command")
  [ -n "$list" ] || say "$command printed no package list"
  for l in $wanted; do
    names="ORBELIN_${l^^}_PACKAGES[@]"
    for p in "${!names}"; do in_list "$p" "$list" || say "$command does not ask for $p ($l)"; done
  done
  for l in $unwanted; do
    names="ORBELIN_${l^^}_PACKAGES[@]"
    for p in "${!names}"; do in_list "$p" "$list" && say "$command asks for $p ($l)"; done
  done
done <<'TABLE'
play|play|test package
run-tests|play package test|
TABLE

# What apt would pull in for the play list (Depends and Pre-Depends, all the way down). python3
# is no test tool of its own: qt6-base-dev depends on it.
if closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
  --no-breaks --no-replaces --no-enhances "${ORBELIN_PLAY_PACKAGES[@]}" 2>/dev/null); then
  closure=$(grep -v '^ ' <<<"$closure" | sed 's/:.*//' | sort -u | tr '\n' ' ')
  for p in "${ORBELIN_TEST_PACKAGES[@]}"; do
    [ "$p" = python3 ] && continue
    in_list "$p" "$closure" && say "the play packages depend on the test tool $p"
  done
else
  echo "apt-cache knows no packages here; the dependency check is skipped"
fi
[ "$fail" = 0 ] && echo "play: ${ORBELIN_PLAY_PACKAGES[*]}"
exit "$fail"
