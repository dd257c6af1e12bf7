#!/usr/bin/env bash
# The module must export exactly its entry points and nothing of its internals.
set -euo pipefail
so="$1"
exported=$(nm -D --defined-only "$so" | awk '$2 ~ /^[TWDBVRi]$/ {print $3}' | sort)
expected=$(printf '%s\n' ExitDll GetPluginFactory InitDll ModuleEntry ModuleExit | sort)
echo "exported symbols:"; echo "$exported"
if [ "$exported" != "$expected" ]; then
  echo "FAIL: exported symbols differ from the entry points"
  diff <(echo "$expected") <(echo "$exported") || true
  exit 1
fi
echo "PASS"
