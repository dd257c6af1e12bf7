#!/usr/bin/env bash
# Scans the bundle with a real Linux VST3 host's scanner: both classes must be found and
# nothing reported as an error.
set -euo pipefail
bundle="$1"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ ! -x "$scanner" ]; then
  echo "FAIL: $scanner is not installed (package ardour)"
  exit 1
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
status=0
output=$(HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
  LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$scanner" -f -v "$bundle" 2>&1) || status=$?
echo "$output"
[ "$status" -eq 0 ] || { echo "FAIL: scanner exit status $status"; exit 1; }
# Here-strings, not pipes: grep -q stops at its first match, and under pipefail the writer's
# SIGPIPE would turn a match into a failure.
if grep -qE '^\[(Error|Warning)\]' <<< "$output"; then
  echo "FAIL: the scanner reported an error"
  exit 1
fi
for name in 'Norva 2' 'Norva 2 FX'; do
  grep -qx "\[Info\]: Found Plugin: $name" <<< "$output" || { echo "FAIL: '$name' not found"; exit 1; }
done
echo "PASS"
