#!/usr/bin/env bash
# The module's description section must hold exactly one zstd frame of at most 3 MiB whose text
# is the builder's description.
set -euo pipefail
so="$1"
text="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
objcopy -O binary --only-section=norva2_uidesc "$so" "$work/frame.zst"
zstd -q -t "$work/frame.zst"
listing=$(zstd -lv "$work/frame.zst")
echo "$listing"
frames=$(awk '/^# Zstandard Frames:/ {print $4}' <<<"$listing")
if [ "$frames" != "1" ]; then
  echo "FAIL: $frames frames in the embedded description"
  exit 1
fi
limit=$((3 * 1024 * 1024))
frame_size=$(stat -c %s "$work/frame.zst")
zstd -q -d -c "$work/frame.zst" >"$work/description.json"
text_size=$(stat -c %s "$work/description.json")
if [ "$frame_size" -gt "$limit" ] || [ "$text_size" -gt "$limit" ]; then
  echo "FAIL: frame $frame_size bytes, text $text_size bytes, limit $limit"
  exit 1
fi
cmp "$work/description.json" "$text"
jq -e '."vstgui-ui-description".templates.Empty.attributes.size == "1190, 740"' "$work/description.json" >/dev/null
echo "PASS: one frame of $frame_size bytes holding $text_size bytes"
