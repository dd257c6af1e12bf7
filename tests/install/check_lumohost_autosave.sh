#!/usr/bin/env bash
# LumoHost from the install command keeps the sound when "Autosave PlugIn Bank" is on:
#  - started as the installed "norva2" command with the autosave on, a knob of the editor is
#    dragged (xdotool); SIGTERM ends the session, which saves the bank beside the bundle;
#  - started again, the editor shows the knob where it was dragged;
#  - with a folder where the bank goes, the session still ends, says so and turns the autosave off;
#  - installed below a prefix that cannot be written (--prefix, mounted read-only as after
#    --system for a user), a fresh home keeps the bank in its settings folder and gets it back.
# usage: check_lumohost_autosave.sh <source folder> <release tree> <output folder>
set -euo pipefail
src="$1"
tree="$2"
out="$3/autosave-check"
here="$(cd "$(dirname "$0")" && pwd)"
fail() {
  echo "FAIL: $*"
  for f in "$out"/*.log "$out"/*.err "$home/.config/Tarn/Norva2.ini"; do
    [ -f "$f" ] && { echo "--- $f"; tail -30 "$f"; }
  done
  exit 1
}
rm -rf "$out"
mkdir -p "$out"
home="$out/home"
mkdir -p "$home"
as_user() {
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_DOCUMENTS_DIR -u XDG_CACHE_HOME HOME="$home" "$@"
}
as_user env NORVA_INSTALL_FROM="$tree" bash "$src/scripts/install.sh" >"$out/install.log" 2>"$out/install.err" ||
  fail "the install failed"
settings="$home/.config/Tarn"
mkdir -p "$settings"
printf '[Settings]\nDonateShown=1.43\n' >"$settings/LumoHost.ini"
printf '[Settings]\nFX_GUID={4B545257-6A67-6841-6C6F-736B20370000}\nAutoSaveFXB=1\n' >"$settings/Norva2.ini"
bank="$home/.local/lib/norva2/Norva2.vst3.LumoHost.fxb"

pid=""
launch=("$home/.local/bin/norva2")
start() {  # log name
  # Started by env, which the launcher and LumoHost replace: the id is LumoHost's.
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_DOCUMENTS_DIR -u XDG_CACHE_HOME HOME="$home" \
    "${launch[@]}" -noaudio -nomidi >"$out/$1.log" 2>"$out/$1.err" &
  pid=$!
  window=""
  for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name '^Norva 2 Program 0: ' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.2
  done
  [ -n "$window" ] || fail "LumoHost showed no window ($1)"
  editor=""
  for _ in $(seq 100); do
    editor=$(xwininfo -tree -id "$window" | awk '/1190x740\+0\+0/ {print $1}' | tail -1)
    [ -n "$editor" ] && break
    sleep 0.2
  done
  [ -n "$editor" ] || fail "LumoHost showed no editor ($1)"
  # The main page drawn: its header's colour at the corner.
  for _ in $(seq 100); do
    [ "$(shown 0,0)" = "30,32,38" ] && return 0
    sleep 0.2
  done
  fail "the editor did not draw its main page ($1)"
}
shown() {
  xwd -silent -id "$editor" -out "$out/shown.xwd" || fail "xwd could not capture the editor"
  /usr/bin/python3 "$here/xwd_pixels.py" "$out/shown.xwd" "$@"
}
stop() {
  kill -TERM "$pid"
  wait "$pid" || fail "LumoHost did not end cleanly"
}
read -r _ knob_x knob_y < <(grep '^knob ' "$here/drawn_points.txt")
area="$((knob_x - 20)),$((knob_y - 20)),40,40"

# Drags the knob up and waits until it settles; its pixels before and after in before, edited.
edit_knob() {
  before=$(shown "$area")
  xdotool mousemove --window "$editor" "$knob_x" "$knob_y" mousedown 1 mousemove_relative --sync 0 -40 \
    mousemove_relative --sync 0 -40 mouseup 1 || fail "xdotool could not drag the knob"
  xdotool mousemove --window "$editor" 5 700
  # The knob as it settles: two captures alike, half a second apart (a loaded machine redraws late).
  edited=""
  for _ in $(seq 60); do
    sleep 0.5
    now=$(shown "$area")
    [ "$now" != "$before" ] && [ "$now" = "$edited" ] && break
    edited="$now"
  done
  [ "$edited" != "$before" ] || fail "dragging the knob changed nothing"
}
expect_edited_knob() {  # what
  xdotool mousemove --window "$editor" 5 700
  # The restored sound may reach the knob a little after the page is drawn.
  restored=""
  for _ in $(seq 60); do
    sleep 0.5
    restored=$(shown "$area")
    [ "$restored" = "$edited" ] && return 0
  done
  fail "$1 does not show the edited knob"
}

start first
edit_knob
stop
[ -s "$bank" ] || fail "no bank was saved as $bank"
grep -q "FX_Bank = $bank" "$settings/Norva2.ini" || fail "the settings do not name the saved bank"

start second
expect_edited_knob "the restarted LumoHost"
stop

# Where the bank cannot be written (a folder in its place), the session still ends, says so and
# turns the autosave off.
rm -f "$bank"
mkdir "$bank"
printf '[Settings]\nFX_GUID={4B545257-6A67-6841-6C6F-736B20370000}\nAutoSaveFXB=1\n' >"$settings/Norva2.ini"
start third
stop
grep -q "could not be saved as $bank" "$out/third.err" || fail "the failed autosave said nothing"
grep -Eq "^AutoSaveFXB ?= ?0$" "$settings/Norva2.ini" || fail "the failed autosave left the autosave on"

# Installed for all users below a prefix, which LumoHost sees mounted read-only: a fresh home
# keeps the bank in its settings folder and starts with it.
prefix="$out/prefix"
home="$out/home-system"
settings="$home/.config/Tarn"
mkdir -p "$prefix" "$home"
as_user env NORVA_INSTALL_FROM="$tree" bash "$src/scripts/install.sh" --prefix "$prefix" >"$out/prefix.log" 2>&1 &&
  as_user env NORVA_INSTALL_FROM="$tree" bash "$src/scripts/install.sh" --content >>"$out/prefix.log" 2>&1 ||
  fail "the install below a prefix failed"
read_only=(unshare --map-root-user --mount sh -c 'mount --bind -o ro "$1" "$1" && shift && exec "$@"' sh "$prefix")
if ! "${read_only[@]}" sh -c '! touch "$1" 2>/dev/null' sh "$prefix/lib/norva2/probe" 2>"$out/unshare.err"; then
  echo "SKIP (the prefix cannot be mounted read-only here: $(head -1 "$out/unshare.err"))"
  echo "PASS"
  exit 0
fi
mkdir -p "$settings"
printf '[Settings]\nDonateShown=1.43\n' >"$settings/LumoHost.ini"
printf '[Settings]\nFX_GUID={4B545257-6A67-6841-6C6F-736B20370000}\nAutoSaveFXB=1\n' >"$settings/Norva2.ini"
launch=("${read_only[@]}" "$prefix/bin/norva2")
bank="$settings/Norva2.vst3.LumoHost.fxb"
start fourth
edit_knob
stop
[ -s "$bank" ] || fail "no bank was saved in the settings folder as $bank"
[ ! -e "$prefix/lib/norva2/Norva2.vst3.LumoHost.fxb" ] || fail "a bank was saved beside the read-only bundle"
! grep -q "could not be saved" "$out/fourth.err" || fail "the autosave below a read-only prefix failed"
grep -q "FX_Bank = $bank" "$settings/Norva2.ini" || fail "the settings do not name the bank in the settings folder"
grep -Eq "^AutoSaveFXB ?= ?1$" "$settings/Norva2.ini" || fail "the autosave was turned off"
start fifth
expect_edited_knob "LumoHost below the read-only prefix"
stop

echo "PASS"
