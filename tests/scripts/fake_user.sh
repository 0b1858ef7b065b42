# Sourced by the set-up scripts' tests: a user who is not root and has nothing installed, by
# stand-ins for id and dpkg-query in the folder $fake (put it first on PATH, it goes at exit);
# say reports a failure, and $fail is 1 once one was reported.
fail=0
say() { echo "$*" >&2; fail=1; }

fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
printf '#!/bin/sh\necho 1000\n' >"$fake/id"
printf '#!/bin/sh\nexit 1\n' >"$fake/dpkg-query"
chmod +x "$fake/id" "$fake/dpkg-query"
