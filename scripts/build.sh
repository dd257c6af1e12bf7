#!/usr/bin/env bash
# Configures and builds one build tree.
#   scripts/build.sh release   -> build/release (the shipped module, host and benchmarks)
#   scripts/build.sh asan      -> build/asan    (tests under AddressSanitizer and UBSan)
# NORVA_TREE_DIR names another folder for the tree, NORVA_TREE_SOURCE_DIR another source tree (not the
# tests' NORVA_BUILD_DIR, which names the tree a test runs in);
# arguments after the kind go to cmake.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
kind="${1:-release}"
shift || true
dir="${NORVA_TREE_DIR:-$root/build/$kind}"
src="${NORVA_TREE_SOURCE_DIR:-$root}"
jobs="${NORVA_JOBS:-$(nproc)}"
case "$kind" in
  # The release tree builds the product, its tools and benchmarks and the bundle's checks; its
  # suites only on request (NORVA_RELEASE_SUITES=1 builds all of them there too).
  release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVA_SANITIZE=OFF -DNORVA_BUILD_BENCH=ON
                  -DNORVA_SUITES_IN_ALL="$([[ "${NORVA_RELEASE_SUITES:-0}" == 1 ]] && echo ON || echo OFF)") ;;
  # The benchmarks' sources compile there without being linked (they run in the release tree).
  asan)    flags=(-DCMAKE_BUILD_TYPE=Debug -DNORVA_SANITIZE=ON -DNORVA_BUILD_BENCH=OFF -DNORVA_CHECK_BENCH_SOURCES=ON) ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
# Compiles go through ccache where the machine has it and the compiler is not already a cache's
# wrapper (NORVA_CCACHE=0 leaves it out); launchers given as arguments replace it.
launcher=
if [[ "${NORVA_CCACHE:-1}" != 0 ]] && command -v ccache >/dev/null; then
  compiler="$(command -v "${CXX:-c++}" || true)"
  if [[ -n "$compiler" ]] && ! grep -qs ccache "$(readlink -f "$compiler")"; then
    launcher=ccache
    # Paths below the source tree are hashed relative to it, so that another clone finds them.
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$src}"
  fi
fi
flags+=(-DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
cmake -S "$src" -B "$dir" -G Ninja "${flags[@]}" "$@" >/dev/null
cmake --build "$dir" -j "$jobs"
