#!/usr/bin/env bash
# Fails when a C++ file of the tree is not as clang-format would write it.
set -euo pipefail
cd "$(dirname "$0")/.."
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null || find game net ui input server bot tests bench fuzz tools -name '*.cpp' -o -name '*.h')
# shellcheck disable=SC2086
clang-format-14 --dry-run --Werror $files
echo "clang-format: $(echo "$files" | wc -w) files clean"
