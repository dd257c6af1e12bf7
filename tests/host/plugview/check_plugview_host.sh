#!/usr/bin/env bash
# The bundle's editor in plugview-host on a virtual display:
#  - it reports the "Empty" template's 1190x740 before opening and its window has that size
#    (xwininfo), mapped, while the host runs; the screenshot is a valid PNG;
#  - a content scale of 1.25 asks the host for 1487x925 and accepts the onSize that follows;
#  - removed() leaves no handler or timer registered;
#  - a host without a run loop is refused, and the host carries on to say so;
#  - two instances open, and the one left keeps its handlers when the first closes;
#  - with a valid presets folder holding the drawn default skin the editor shows "NorvaGUI" at
#    1190x740 (its background at the corner), without one the black "Empty"; 20 opens and closes
#    leave nothing registered; Alt+2 typed into it shows the routing page.
# usage: check_plugview_host.sh <plugview-host> <bundle> <output folder> <default skin folder>
set -euo pipefail
host="$1"
bundle="$2"
out="$3/plugview-host-check"
skin="$4"
fail() {
  echo "FAIL: $*"
  for f in "$out"/plugview-*.log "$out"/plugview-*.err; do
    [ -f "$f" ] && { echo "--- $f"; cat "$f"; }
  done
  exit 1
}
rm -rf "$out"
mkdir -p "$out"

# The xwininfo text of the editor's window, once the host started in the background has logged
# its window.
editor_window_info() {
  local log="$1"
  for _ in $(seq 100); do
    grep -q '^window ' "$log" && break
    sleep 0.1
  done
  local parent
  parent=$(awk '/^window /{print $2}' "$log")
  [ -n "$parent" ] || fail "the editor did not open ($log)"
  sleep 0.5
  local child
  child=$(xwininfo -children -id "$parent" | awk '$1 ~ /^0x/ {print $1; exit}')
  [ -n "$child" ] || fail "the host window has no child window ($log)"
  xwininfo -id "$child"
}

"$host" "$bundle" --seconds 3 --screenshot "$out/plugview-empty.png" >"$out/plugview-open.log" 2>"$out/plugview-open.err" &
pid=$!
info=$(editor_window_info "$out/plugview-open.log")
width=$(echo "$info" | awk '/Width:/{print $2}')
height=$(echo "$info" | awk '/Height:/{print $2}')
[ "${width}x${height}" = "1190x740" ] || fail "the editor window is ${width}x${height}"
grep -q "Map State: IsViewable" <<< "$info" || fail "the editor window is not mapped"
wait "$pid" || fail "plugview-host failed"
grep -qx "size 1190x740" "$out/plugview-open.log" || fail "the size before opening is not 1190x740"
grep -qx "attached ok" "$out/plugview-open.log" || fail "attached was refused"
grep -qx "removed handlers 0 timers 0" "$out/plugview-open.log" || fail "handlers left after removed()"
pngcheck -q "$out/plugview-empty.png" || fail "the screenshot is no valid PNG"

"$host" "$bundle" --seconds 0.3 --scale 1.25 >"$out/plugview-scale.log" 2>"$out/plugview-scale.err" ||
  fail "plugview-host failed with a content scale"
grep -qx "resize 1487x925 onSize ok" "$out/plugview-scale.log" || fail "no 1487x925 negotiation"
grep -qx "removed handlers 0 timers 0" "$out/plugview-scale.log" || fail "handlers left after removed() (scaled)"

status=0
"$host" "$bundle" --no-run-loop --seconds 0.1 >"$out/plugview-norunloop.log" 2>"$out/plugview-norunloop.err" ||
  status=$?
[ "$status" -eq 3 ] || fail "plugview-host without a run loop ended with status $status"
grep -qx "attached refused" "$out/plugview-norunloop.log" || fail "a host without a run loop was not refused"
grep -q "no run loop" "$out/plugview-norunloop.err" || fail "the refusal gave no reason"

"$host" "$bundle" --instances 2 --seconds 0.5 >"$out/plugview-two.log" 2>"$out/plugview-two.err" ||
  fail "plugview-host failed with two instances"
[ "$(grep -c '^attached ok' "$out/plugview-two.log")" -eq 2 ] || fail "two editors did not both open"
first=$(grep -m1 '^removed ' "$out/plugview-two.log")
last=$(grep '^removed ' "$out/plugview-two.log" | tail -1)
[ "$first" != "removed handlers 0 timers 0" ] || fail "the editor left open lost its handlers"
[ "$last" = "removed handlers 0 timers 0" ] || fail "handlers left after both closed"
# A home of its own: with a valid presets folder, then without one.
with_home() {
  local home="$1"
  shift
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_DOCUMENTS_DIR="$home/Documents" "$@"
}
home="$out/home"
presets="$home/Documents/Vell/Norva 2 Presets"
mkdir -p "$presets/Multisamples" "$presets/Presets" "$presets/Samples" "$presets/System" "$presets/Tables" "$presets/Skins"
cp -r "$skin" "$presets/Skins/Default"
with_home "$home" "$host" "$bundle" --seconds 3 >"$out/plugview-main.log" 2>"$out/plugview-main.err" &
pid=$!
info=$(editor_window_info "$out/plugview-main.log")
size="$(echo "$info" | awk '/Width:/{print $2}')x$(echo "$info" | awk '/Height:/{print $2}')"
[ "$size" = "1190x740" ] || fail "the main editor window is $size"
wait "$pid" || fail "plugview-host failed with a presets folder"
# NorvaGUI opens with its header strip across the top-left corner.
grep -qx "corner 30,32,38" "$out/plugview-main.log" || fail "the editor does not show NorvaGUI"

# Alt+2 typed into the editor's window switches the upper page to the routing page: the first
# routing slot's routing display (its orange input node) shows where the empty oscillator page was.
with_home "$home" "$host" "$bundle" --seconds 4 --screenshot "$out/plugview-alt2.png" \
  >"$out/plugview-alt2.log" 2>"$out/plugview-alt2.err" &
pid=$!
child=$(editor_window_info "$out/plugview-alt2.log" | awk '/Window id:/{print $4; exit}')
[ -n "$child" ] || fail "no editor window for Alt+2"
xdotool windowfocus --sync "$child" key alt+2 || fail "xdotool could not type Alt+2"
wait "$pid" || fail "plugview-host failed typing Alt+2"
probe=$(/usr/bin/python3 "$(dirname "$0")/png_pixel.py" "$out/plugview-alt2.png" 24 96) ||
  fail "the Alt+2 screenshot cannot be read"
[ "$probe" = "255,176,46" ] || fail "Alt+2 did not show the routing page (pixel $probe)"

with_home "$home" "$host" "$bundle" --seconds 0.2 --cycles 20 >"$out/plugview-cycles.log" 2>"$out/plugview-cycles.err" ||
  fail "plugview-host failed opening and closing 20 times"
grep -qx "cycles 20" "$out/plugview-cycles.log" || fail "the editor did not open 20 times"
grep -qx "removed handlers 0 timers 0" "$out/plugview-cycles.log" || fail "handlers left after 20 cycles"

mkdir -p "$out/bare"
with_home "$out/bare" "$host" "$bundle" --seconds 0.2 >"$out/plugview-bare.log" 2>"$out/plugview-bare.err" ||
  fail "plugview-host failed without a presets folder"
grep -qx "corner 0,0,0" "$out/plugview-bare.log" || fail "without a presets folder the editor is not Empty"
echo "PASS"
