#!/usr/bin/env bash
# Installs what is missing, builds both trees and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/check-format.sh"
"$root/scripts/build.sh" asan
# The release tree without its benchmarks, which the test command does not run (the sanitizer tree
# compiles their sources).
"$root/scripts/build.sh" release -DNORVA_BUILD_BENCH=OFF
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}"
status=0
# Unit and integration suites under the sanitizers.
(cd "$root/build/asan" && ctest --output-on-failure -j "$(nproc)" -LE release-only) || status=1
# The checks of the shipped bundle in the release tree, built in the project's default build
# type (RelWithDebInfo): exports, the embedded description, a real host's scanner, the fault guard
# without sanitizers.
(cd "$root/build/release" && ctest --output-on-failure -j "$(nproc)" -LE unbuilt) || status=1
exit $status
