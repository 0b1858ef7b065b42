# Debian packages Orbelin needs, and the one place that installs them.
# Sourced by ./run-tests and ./play; defines orbelin_ensure_packages.

ORBELIN_PACKAGES=(
  cmake ninja-build clang-14 libclang-rt-14-dev clang-format-14 pkg-config
  qt6-base-dev libgl-dev
  libboost1.81-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xdotool x11-utils imagemagick
  fonts-liberation
  python3 curl nginx-light wrk haproxy
  g++-mingw-w64-x86-64-posix wine wine64
)

orbelin_missing_packages() {
  local missing=() p
  for p in "${ORBELIN_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  echo "${missing[@]}"
}

orbelin_ensure_packages() {
  local missing
  missing=$(orbelin_missing_packages)
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing Debian packages: $missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || return 1
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing || return 1
  else
    echo "Orbelin needs these Debian packages. Install them with:" >&2
    echo "  sudo apt-get install -y $missing" >&2
    return 1
  fi
}
