#!/usr/bin/env bash
# Runs one libFuzzer target of the sanitizer build for a given time.
#
# Usage: fuzz/run.sh NAME SECONDS [BUILD_DIR] [-- LIBFUZZER_OPTIONS...]
#   NAME       the fuzzer's name without the fuzz_ prefix, e.g. NumberRulesFuzz
#   SECONDS    how long to run (libFuzzer's -max_total_time)
#   BUILD_DIR  the build folder configured with -DORBELIN_SANITIZE=ON -DORBELIN_FUZZ=ON
#              (default: build-asan at the top of the tree)
# The corpus grows in BUILD_DIR/fuzz-corpus/NAME and is kept between runs; the fuzzer's seed
# inputs (fuzz/*/seeds/NAME) are read too, and never written. A failing input is written to
# BUILD_DIR/fuzz-crashes/NAME and the script exits non-zero.
# Example: fuzz/run.sh NumberRulesFuzz 300
set -euo pipefail

if [[ $# -lt 2 ]]; then
    sed -n '4,12p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
name=$1
seconds=$2
shift 2
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-asan"
if [[ $# -gt 0 && $1 != "--" ]]; then
    build=$(cd "$1" && pwd)
    shift
fi
[[ $# -gt 0 && $1 == "--" ]] && shift

fuzzer="$build/fuzz_$name"
if [[ ! -x $fuzzer ]]; then
    echo "no fuzzer $fuzzer; build it with:" >&2
    echo "  cmake -S $top -B $build -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DORBELIN_SANITIZE=ON -DORBELIN_FUZZ=ON" >&2
    echo "  cmake --build $build --target fuzz_$name" >&2
    exit 2
fi
corpus="$build/fuzz-corpus/$name"
crashes="$build/fuzz-crashes/$name"
mkdir -p "$corpus" "$crashes"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
seeds=()
for dir in "$top"/fuzz/*/seeds/"$name" "$top"/fuzz/*/*/seeds/"$name"; do
    [[ -d $dir ]] && seeds+=("$dir")
done
exec "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="$crashes/" "$@" "$corpus" "${seeds[@]}"
