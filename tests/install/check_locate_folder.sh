#!/usr/bin/env bash
# The editor on a fresh home whose preferences name a presets folder that is gone:
#  - it shows the empty frame with the locate dialog over it (its panel and its "Locate" button);
#  - a click on the button (XTEST, xdotool) opens the folder selector (a fake zenity first on
#    PATH) titled "Locate Norva 2 Presets folder from install";
#  - a file, a link that leads to itself and a folder lacking the content's folders are refused:
#    the dialog shows again and the preferences keep the folder they named;
#  - an installed content folder is taken: the preference names it and the editor draws its main
#    page with its knobs, keyboard and page buttons.
# usage: check_locate_folder.sh <source folder> <release tree> <plugview-host> <output folder>
set -euo pipefail
src="$1"
tree="$2"
host="$3"
out="$4/locate-check"
here="$(cd "$(dirname "$0")" && pwd)"
fail() {
  echo "FAIL: $*"
  for f in "$out"/*.log "$out"/*.err "$out"/zenity/args.*; do
    [ -f "$f" ] && { echo "--- $f"; tail -30 "$f"; }
  done
  exit 1
}
rm -rf "$out"
mkdir -p "$out"
with_home() {
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_DOCUMENTS_DIR -u XDG_CACHE_HOME HOME="$1" "${@:2}"
}

# A content folder installed for another user, and the bad choices.
with_home "$out/installed" env NORVA_INSTALL_FROM="$tree" bash "$src/scripts/install.sh" --content \
  >"$out/install.log" 2>"$out/install.err" || fail "the content install failed"
good="$out/installed/Documents/Vell/Norva 2 Presets"
printf 'not a folder' >"$out/a file"
ln -s "$out/loop" "$out/loop"
mkdir -p "$out/partial/Presets" "$out/partial/Samples"

# The user's preferences name a folder that vanished.
home="$out/home"
prefs="$home/.config/Vell/Norva 2/Norva2Prefs.json"
mkdir -p "$(dirname "$prefs")"
printf '{\n"Norva Presets Path":"%s/vanished/"\n}' "$out" >"$prefs"
presets_pref() { /usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["Norva Presets Path"])' "$prefs"; }

# The fake folder selector answers, one run each, with the next line of its answers.
fake="$out/zenity"
mkdir -p "$fake"
printf '%s\n' "$out/a file" "$out/loop" "$out/partial" "$good" >"$fake/answers"
cat >"$fake/zenity" <<EOF
#!/bin/sh
n=\$(ls "$fake" | grep -c '^args\.' || true)
printf '%s\n' "\$@" >"$fake/args.\$n"
answer=\$(sed -n 1p "$fake/answers")
sed -i 1d "$fake/answers"
[ -n "\$answer" ] || exit 1
printf '%s\n' "\$answer"
EOF
chmod +x "$fake/zenity"

with_home "$home" env PATH="$fake:$PATH" "$host" "$tree/Norva2.vst3" --seconds 40 --screenshot "$out/final.png" \
  >"$out/host.log" 2>"$out/host.err" &
pid=$!
for _ in $(seq 200); do
  grep -q '^window ' "$out/host.log" 2>/dev/null && break
  sleep 0.1
done
parent=$(awk '/^window /{print $2}' "$out/host.log")
[ -n "$parent" ] || fail "the editor did not open"
# The editor's window inside the host's; the editor makes a new one each time it opens again.
child=""
find_child() {
  for _ in $(seq 50); do
    child=$(xwininfo -children -id "$parent" 2>/dev/null | awk '$1 ~ /^0x/ {print $1; exit}')
    [ -n "$child" ] && return 0
    sleep 0.1
  done
  fail "the host window has no editor window"
}
# Pixels of the editor's window as shown now: "r,g,b" a line for each "x,y" (empty while the
# editor opens again).
shown() {
  find_child
  xwd -silent -id "$child" -out "$out/shown.xwd" 2>/dev/null || return 0
  /usr/bin/python3 "$here/xwd_pixels.py" "$out/shown.xwd" "$@"
}
sleep 1
# The dialog covers the editor: its panel beside the title, its "Locate" button.
expect_dialog() {
  local panel button
  for _ in $(seq 50); do
    panel=$(shown 100,400 | tail -1)
    button=$(shown 560,665 | tail -1)
    # The button's blue (hovered or not) under the dialog's 0.99 opacity.
    IFS=, read -r r g b <<<"${button:-0,0,0}"
    [ "$r" -ge 70 ] && [ "$r" -le 95 ] && [ "$g" -ge 195 ] && [ "$b" -ge 245 ] && [ -n "$panel" ] &&
      [ "$panel" != "0,0,0" ] && return 0
    sleep 0.2
  done
  fail "$1: no locate dialog (panel $panel, button $button)"
}
click_locate() {
  find_child
  xdotool mousemove --window "$child" 595 659 click 1 || fail "xdotool could not click"
  for _ in $(seq 100); do
    [ -e "$fake/args.$1" ] && return 0
    sleep 0.1
  done
  fail "the click opened no folder selector"
}

expect_dialog "a vanished folder"
run=0
for bad in "a file" "a link loop" "a folder without the content's folders"; do
  click_locate "$run"
  sleep 1
  expect_dialog "after choosing $bad"
  [ "$(presets_pref)" = "$out/vanished/" ] || fail "choosing $bad changed the preferences"
  run=$((run + 1))
done
grep -qx -- "--directory" "$fake/args.0" || fail "the selector does not choose a folder"
grep -qx -- "--title=Locate Norva 2 Presets folder from install" "$fake/args.0" || fail "the selector's title"
click_locate "$run"
ok=""
for _ in $(seq 50); do
  [ "$(shown 0,0 | tail -1)" = "30,32,38" ] && { ok=1; break; }
  sleep 0.2
done
[ -n "$ok" ] || fail "the editor did not draw its main page after the folder was chosen"
while read -r what x y; do
  drawn=$(shown "$x,$y" | tail -1)
  [ "$drawn" != "0,0,0" ] && [ "$drawn" != "30,32,38" ] || fail "the $what is not drawn ($drawn)"
done < <(grep -v "^#" "$here/drawn_points.txt")
[ "$(presets_pref)" = "$good/" ] || fail "the preference does not name the chosen folder"
wait "$pid" || fail "plugview-host failed"
echo "PASS"
