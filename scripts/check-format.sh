#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it (.clang-format at the
# root; sdk/gui keeps its own style in sdk/gui/.clang-format).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c' '*.inc')
((${#files[@]})) || exit 0
clang-format --dry-run -Werror "${files[@]}"
