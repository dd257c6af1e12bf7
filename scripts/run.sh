#!/usr/bin/env bash
# Installs what is missing, builds the release tree and runs the main job: the bundle is
# loaded through the test host, which prints its factory and classes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" release
"$root/build/release/tests/module/vst3_probe" "$root/build/release/Norva2.vst3"
