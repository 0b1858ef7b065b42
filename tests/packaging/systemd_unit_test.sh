#!/usr/bin/env bash
# The server's systemd unit as systemd reads it: no complaint from `systemd-analyze verify`, and
# the sandbox in place by systemd's own account (`systemd-analyze security`); the server on the
# loopback address, restarted after a failure. Skipped (77) where systemd is not installed.
# Usage: systemd_unit_test.sh UNIT_FILE SERVER_PROGRAM
set -euo pipefail
unit=$1 server=$2
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is not installed"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The unit as installed, but starting the server that was built here.
sed "s|^ExecStart=/usr/games/orbelin-server|ExecStart=$server|" "$unit" >"$tmp/orbelin-server.service"
fail=0

out=$(systemd-analyze verify --man=no "$tmp/orbelin-server.service" 2>&1) || fail=1
if [ -n "$out" ]; then
  echo "systemd-analyze verify: $out"
  fail=1
fi

security=$(systemd-analyze security --offline=yes --no-pager "$tmp/orbelin-server.service" 2>&1)
for setting in 'User=/DynamicUser=' 'NoNewPrivileges=' 'ProtectSystem=' 'PrivateTmp=' \
  'ProtectHome=' 'PrivateDevices=' 'RestrictAddressFamilies=~AF_UNIX' \
  'RestrictAddressFamilies=~AF_PACKET' 'RestrictAddressFamilies=~AF_NETLINK'; do
  grep -qF "✓ $setting " <<<"$security" || { echo "not in force: $setting"; fail=1; }
done

# (setting, value)
while read -r key value; do
  grep -qx "$key=$value" "$unit" || { echo "$unit: no line $key=$value"; fail=1; }
done <<'TABLE'
ExecStart /usr/games/orbelin-server --listen 127.0.0.1 --port 8000
Restart on-failure
DynamicUser yes
TABLE
[ "$fail" = 0 ] && echo "orbelin-server.service: valid, sandboxed, on loopback"
exit "$fail"
