#!/usr/bin/env bash
# Measures the CPU time of a cold build of one tree and of its suites, as the test command runs
# them, independently of the machine's load: every compile and link goes through launcher.py,
# which logs its user and system time, and the build and the test run as a whole are timed alike.
#   scripts/cpu-cost/measure.sh asan|release [folder] [commit] [cmake arguments...]
# folder: build/cpu-<kind> unless given; it is emptied first. With a commit (other than "-"),
# that commit's tree (exported into <folder>-source) is measured instead of the working tree.
# The cmake arguments are those scripts/test.sh gives scripts/build.sh (-DNORVA_BUILD_BENCH=OFF
# for its release tree). NORVA_TEST_JOBS sets the parallel suites (all cores unless given; the CPU
# time does not depend on it). Prints the report of report.py; the logs stay in the folder.
set -euo pipefail
# The whole script is read before it runs, so that an edit during a measurement cannot change it.
main() {
  root="$(cd "$(dirname "$0")/../.." && pwd)"
  kind="${1:?asan or release}"
  dir="$(realpath -m "${2:-$root/build/cpu-$kind}")"
  here="$root/scripts/cpu-cost"
  source="$root"
  commit="${3:--}"
  shift $(( $# < 3 ? $# : 3 ))
  if [[ "$commit" != - ]]; then
    source="$dir-source"
    rm -rf "$source"
    mkdir -p "$source"
    git -C "$root" archive "$commit" | tar -x -C "$source"
  fi
  rm -rf "$dir"
  mkdir -p "$dir"
  jobs_log="$dir/cpu-jobs.log"
  launch="$here/launcher.py;$jobs_log"
  NORVA_TREE_SOURCE_DIR="$source" NORVA_TREE_DIR="$dir" "$here/launcher.py" "$dir/cpu-build.log" "$root/scripts/build.sh" "$kind" "$@" \
    -DCMAKE_C_COMPILER_LAUNCHER="$launch" -DCMAKE_CXX_COMPILER_LAUNCHER="$launch" \
    -DCMAKE_C_LINKER_LAUNCHER="$launch" -DCMAKE_CXX_LINKER_LAUNCHER="$launch"
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}"
  case "$kind" in
    asan) labels=(-LE release-only) ;;
    release) labels=(-LE unbuilt) ;;
  esac
  (cd "$dir" && "$here/launcher.py" "$dir/cpu-tests.log" ctest --output-on-failure -j "${NORVA_TEST_JOBS:-$(nproc)}" "${labels[@]}" \
    >"$dir/ctest.out" 2>&1) || echo "some suites failed: $dir/ctest.out" >&2
  python3 "$here/report.py" "$dir"
}
main "$@"
exit
