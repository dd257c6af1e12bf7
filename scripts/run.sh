#!/usr/bin/env bash
# Installs what is missing, builds the release tree and runs the main job: the bundle is loaded
# through the test host, which prints its factory and classes, and then plays a short demo phrase
# with the init patch into a wave file in the build tree, printing its path, its peak and RMS
# level and the measured pitch of each note.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" release
"$root/build/release/tests/module/vst3_probe" "$root/build/release/Norva2.vst3"

demo="$root/build/release/demo"
mkdir -p "$demo"
csvmidi "$root/tests/data/render/phrase.csv" "$demo/phrase.mid"
"$root/build/release/tests/module/vst3_render" "$root/build/release/Norva2.vst3" "$demo/phrase.mid" \
    "$demo/phrase.wav" --rate 48000 --block 128 --oversampling high --report
echo "wave file: $demo/phrase.wav"
