# Debian packages Orbelin needs, and the one place that installs them.
# Sourced by ./play, ./run-tests and scripts/package; defines orbelin_ensure_packages.
#
# Three lists, each installed only by the commands that need it:
#   play     building the programs and playing (./play, and everything else)
#   package  making the .deb packages (scripts/package, ./run-tests)
#   test     the test tools (./run-tests only)

ORBELIN_PLAY_PACKAGES=(
  cmake ninja-build clang-14 pkg-config
  qt6-base-dev libgl-dev qt6-wayland
  libboost1.81-dev libhiredis-dev prometheus-cpp-dev gzip
  fonts-liberation
)

ORBELIN_PACKAGE_PACKAGES=(
  dpkg-dev file nsis
  emscripten node-acorn
)

ORBELIN_TEST_PACKAGES=(
  libclang-rt-14-dev clang-format-14
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xdotool x11-utils imagemagick openbox
  python3 curl nginx-light wrk haproxy redis-server prometheus
  desktop-file-utils appstream groff-base
  g++-mingw-w64-x86-64-posix wine wine64 icoutils
  lintian weston
  emscripten node-acorn chromium nodejs strace
)
# npm installs the browser tests' puppeteer-core; a Node.js that brings its own npm needs none.
command -v npm >/dev/null 2>&1 || ORBELIN_TEST_PACKAGES+=(npm)

# System services that test packages bring with them. The tests start their own servers, so
# none of these is started by the installation, nor left enabled when we installed it.
ORBELIN_TEST_SERVICES=(nginx haproxy redis-server prometheus)

# The packages of the named lists (play, package, test) that are not installed.
orbelin_missing_packages() {
  local missing=() list p
  for list in "$@"; do
    local names="ORBELIN_${list^^}_PACKAGES[@]"
    for p in "${!names}"; do
      dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
  done
  echo "${missing[@]}"
}

# Installs the packages of the named lists that are missing (as root), or prints the one
# command that would (as another user) and fails.
orbelin_ensure_packages() {
  local missing
  missing=$(orbelin_missing_packages "$@")
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Orbelin needs these Debian packages. Install them with:" >&2
    echo "  sudo apt-get install -y $missing" >&2
    return 1
  fi
  echo "Installing Debian packages: $missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || return 1

  # While installing, a policy-rc.d that refuses every start keeps the services of the new
  # packages stopped (one that is there already stays as it is).
  local policy=/usr/sbin/policy-rc.d own_policy=
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\n# Orbelin scripts/deps.sh: no service starts while packages install.\nexit 101\n' \
      >"$policy" && chmod 755 "$policy" && own_policy=1
  fi
  local before status=0
  before=$(orbelin_enabled_services)
  # shellcheck disable=SC2086
  apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends $missing || status=$?
  if [ -n "$own_policy" ]; then rm -f "$policy"; fi

  # A service that the installation enabled is disabled again.
  local s
  for s in "${ORBELIN_TEST_SERVICES[@]}"; do
    if [[ " $before " != *" $s "* ]] && [[ " $(orbelin_enabled_services) " == *" $s "* ]]; then
      echo "Disabling the system service $s (the tests start their own)"
      systemctl disable --now "$s" >/dev/null 2>&1 || systemctl disable "$s" >/dev/null 2>&1 || true
    fi
  done
  return "$status"
}

# The services of ORBELIN_TEST_SERVICES that are enabled now, on one line.
orbelin_enabled_services() {
  command -v systemctl >/dev/null || return 0
  local s enabled=()
  for s in "${ORBELIN_TEST_SERVICES[@]}"; do
    if [ "$(systemctl is-enabled "$s" 2>/dev/null)" = enabled ]; then enabled+=("$s"); fi
  done
  echo "${enabled[*]}"
}
