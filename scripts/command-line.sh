# The command line of ./play, ./run-tests and scripts/package, which take no arguments.
# Sourced by them; defines orbelin_take_no_arguments.

# orbelin_take_no_arguments NAME SCRIPT "$@": with no arguments, returns. -h or --help prints
# "usage: NAME" and SCRIPT's opening comment and exits 0; anything else is a usage error (the
# error and a line that points to --help on standard error, status 2), so that a mistyped
# option neither starts a long build nor is taken as done.
orbelin_take_no_arguments() {
  local name=$1 script=$2
  shift 2
  [ $# -eq 0 ] && return 0
  if [ $# -eq 1 ] && { [ "$1" = --help ] || [ "$1" = -h ]; }; then
    echo "usage: $name"
    sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$script"
    exit 0
  fi
  local wrong=$1
  { [ "$1" = --help ] || [ "$1" = -h ]; } && wrong=$2
  echo "$name: unexpected argument '$wrong'" >&2
  echo "Try '$name --help'." >&2
  exit 2
}
