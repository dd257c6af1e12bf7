#!/usr/bin/env bash
# The install command on a fresh home, as a musician meets it:
#  - it writes only inside HOME: the bundle in ~/.vst3, LumoHost with its resources, launcher and
#    desktop entry in ~/.local, the content folder with the skin at 1x and 2x, the folder tree,
#    the init preset and the scale definitions;
#  - the installed bundle's editor, opened in plugview-host, draws its knobs, keyboard and page
#    buttons where the editor without a content folder shows its empty frame;
#  - installing again restores the skin and keeps the user's preset, scale file and database
#    byte for byte;
#  - --uninstall removes what the install wrote and nothing of the user's;
#  - --prefix installs the program files below the prefix and uninstalls them again.
# usage: check_install.sh <source folder> <release tree> <plugview-host> <output folder>
set -euo pipefail
src="$1"
tree="$2"
host="$3"
out="$4/install-check"
here="$(cd "$(dirname "$0")" && pwd)"
fail() {
  echo "FAIL: $*"
  for f in "$out"/*.log "$out"/*.err; do
    [ -f "$f" ] && { echo "--- $f"; tail -30 "$f"; }
  done
  exit 1
}
rm -rf "$out"
mkdir -p "$out"
home="$out/home"
mkdir -p "$home"

# A fresh user: nothing of the machine's own configuration.
as_user() {
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_DOCUMENTS_DIR -u XDG_CACHE_HOME \
    HOME="$1" NORVA_INSTALL_FROM="$tree" "${@:2}"
}
install_cmd=(bash "$src/scripts/install.sh")

as_user "$home" "${install_cmd[@]}" >"$out/install.log" 2>"$out/install.err" || fail "the install failed"
content="$home/Documents/Vell/Norva 2 Presets"
for path in .vst3/Norva2.vst3/Contents/x86_64-linux/Norva2.so .local/lib/norva2/lumohost \
  .local/lib/norva2/lumohost-resources/images .local/lib/norva2/lumohost-resources/text \
  .local/share/applications/norva2.desktop "Documents/Vell/Norva 2 Presets/ScaleDefinitions.json" \
  "Documents/Vell/Norva 2 Presets/Presets/User/Init.NorvaPreset"; do
  [ -e "$home/$path" ] || fail "the install left out $path"
done
for dir in Multisamples Presets Samples Skins/Default/1x Skins/Default/2x System Tables; do
  [ -d "$content/$dir" ] || fail "the content folder lacks $dir"
done
[ "$(ls "$content/Skins/Default/1x" | wc -l)" -eq "$(ls "$tree/Skins/Default/1x" | wc -l)" ] ||
  fail "the skin's 1x bitmaps were not all installed"
cmp -s "$tree/Skins/Default/2x/overlay_tooltip.png" "$content/Skins/Default/2x/overlay_tooltip.png" ||
  fail "the 2x skin differs from the build's"
[ -x "$home/.local/bin/lumohost" ] && [ -x "$home/.local/bin/norva2" ] || fail "no lumohost or norva2 command"
[ "$(readlink -f "$home/.local/lib/norva2/Norva2.vst3")" = "$(readlink -f "$home/.vst3/Norva2.vst3")" ] ||
  fail "LumoHost's bundle link does not lead to the installed bundle"
grep -qx 'Exec="'"$home"'/.local/lib/norva2/Norva2"' "$home/.local/share/applications/norva2.desktop" ||
  fail "the desktop entry does not start Norva 2 in LumoHost"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$home/.local/share/applications/norva2.desktop" || fail "the desktop entry is not valid"
fi
/usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert len(d["ScaleDefinitions"]) == 51' \
  "$content/ScaleDefinitions.json" || fail "the scale definitions are not the 51 built-in scales"
# Everything the manifests name lies inside HOME.
outside=$(cut -f3 "$home/.local/share/norva2/install-manifest.txt" "$home/.local/share/norva2/content-manifest.txt" |
  grep -v "^$home/" || true)
[ -z "$outside" ] || fail "the install wrote outside HOME: $outside"

# The installed bundle's editor against the one without a content folder: pixels of a knob, a key
# of the keyboard and a page button, each drawn over the empty frame's black.
with_home() {
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_DOCUMENTS_DIR -u XDG_CACHE_HOME HOME="$1" "${@:2}"
}
with_home "$home" "$host" "$home/.vst3/Norva2.vst3" --seconds 2 --screenshot "$out/installed.png" \
  >"$out/installed.log" 2>"$out/installed.err" || fail "plugview-host failed on the installed bundle"
grep -qx "corner 30,32,38" "$out/installed.log" || fail "the installed editor does not show its main page"
mkdir -p "$out/bare"
with_home "$out/bare" "$host" "$home/.vst3/Norva2.vst3" --seconds 2 --screenshot "$out/bare.png" \
  >"$out/bare.log" 2>"$out/bare.err" || fail "plugview-host failed without a content folder"
pixel() { /usr/bin/python3 "$src/tests/host/plugview/png_pixel.py" "$1" "$2" "$3"; }
while read -r what x y; do
  drawn=$(pixel "$out/installed.png" "$x" "$y")
  empty=$(pixel "$out/bare.png" "$x" "$y")
  [ "$drawn" != "$empty" ] || fail "the $what looks as in the editor without a content folder ($empty)"
  [ "$drawn" != "0,0,0" ] && [ "$drawn" != "30,32,38" ] || fail "the $what is not drawn ($drawn)"
done < <(grep -v "^#" "$here/drawn_points.txt")

# Installed again over the user's own files.
mkdir -p "$content/Presets/User" "$content/Samples/User"
printf 'my preset bytes\001\002' >"$content/Presets/User/My Pad.NorvaPreset"
printf 'a user sample' >"$content/Samples/User/kick.wav"
printf 'database' >"$content/System/presets.db"
printf '{"ScaleDefinitions": []}' >"$content/ScaleDefinitions.json"
printf 'edited init' >"$content/Presets/User/Init.NorvaPreset"
rm "$content/Skins/Default/1x/overlay_tooltip.png"
printf 'broken' >"$content/Skins/Default/2x/overlay_tooltip.png"
sums_before=$(cd "$content" && sha256sum "Presets/User/My Pad.NorvaPreset" Samples/User/kick.wav System/presets.db \
  ScaleDefinitions.json Presets/User/Init.NorvaPreset)
as_user "$home" "${install_cmd[@]}" >"$out/reinstall.log" 2>"$out/reinstall.err" || fail "installing again failed"
sums_after=$(cd "$content" && sha256sum "Presets/User/My Pad.NorvaPreset" Samples/User/kick.wav System/presets.db \
  ScaleDefinitions.json Presets/User/Init.NorvaPreset)
[ "$sums_before" = "$sums_after" ] || fail "installing again changed the user's files"
cmp -s "$tree/Skins/Default/1x/overlay_tooltip.png" "$content/Skins/Default/1x/overlay_tooltip.png" &&
  cmp -s "$tree/Skins/Default/2x/overlay_tooltip.png" "$content/Skins/Default/2x/overlay_tooltip.png" ||
  fail "installing again did not restore the skin"

# Uninstalled: what the manifests name goes, every other file stays (the user's, and what the
# editor wrote while it ran).
manifests=("$home/.local/share/norva2/install-manifest.txt" "$home/.local/share/norva2/content-manifest.txt")
expected=$( (cd "$home" && find . -type f -o -type l | sed 's|^\.|'"$home"'|'; awk -F'\t' '$1 != "d" {print $3}' "${manifests[@]}";
  printf '%s\n' "${manifests[@]}") | sort | uniq -u)
as_user "$home" "${install_cmd[@]}" --uninstall >"$out/uninstall.log" 2>"$out/uninstall.err" ||
  fail "the uninstall failed"
left=$(cd "$home" && find . -type f -o -type l | sed 's|^\.|'"$home"'|' | sort)
[ "$left" = "$expected" ] || fail "the uninstall left or removed the wrong files: $(diff <(echo "$expected") <(echo "$left"))"
[ -z "$(grep -e '/.vst3/' -e '/.local/lib/' -e '/Skins/' <<<"$left")" ] || fail "the uninstall left program files"
[ -z "$(cd "$home" && find .vst3 .local -depth -type d -empty 2>/dev/null)" ] || fail "the uninstall left empty folders"
[ "$(cd "$content" && sha256sum "Presets/User/My Pad.NorvaPreset" Samples/User/kick.wav System/presets.db \
  ScaleDefinitions.json Presets/User/Init.NorvaPreset)" = "$sums_before" ] || fail "the uninstall changed the user's files"

# For all users below a prefix (as --system does below /usr/local).
prefix="$out/prefix"
home2="$out/home2"
mkdir -p "$home2" "$prefix"
as_user "$home2" "${install_cmd[@]}" --prefix "$prefix" >"$out/prefix.log" 2>"$out/prefix.err" ||
  fail "the install below a prefix failed"
for path in lib/vst3/Norva2.vst3/Contents/x86_64-linux/Norva2.so bin/lumohost bin/norva2 lib/norva2/lumohost \
  share/applications/norva2.desktop; do
  [ -e "$prefix/$path" ] || fail "the install below a prefix left out $path"
done
[ ! -e "$home2/.vst3" ] && [ ! -e "$home2/.local/bin" ] || fail "the install below a prefix wrote the user's program folders"
as_user "$home2" "${install_cmd[@]}" --prefix "$prefix" --uninstall >"$out/prefix-uninstall.log" 2>&1 ||
  fail "the uninstall below a prefix failed"
[ -z "$(find "$prefix" -mindepth 1)" ] || fail "the uninstall below a prefix left $(find "$prefix" -mindepth 1 | head -3)"
# A content folder that is a link leading to no folder is refused with a sentence, and left alone.
home3="$out/home3"
mkdir -p "$home3/Documents/Vell"
for kind in loop missing; do
  link="$home3/Documents/Vell/Norva 2 Presets"
  rm -f "$link" "$home3/Documents/Vell/other"
  if [ "$kind" = loop ]; then
    ln -s "other" "$link" && ln -s "Norva 2 Presets" "$home3/Documents/Vell/other"
  else
    ln -s "$out/nowhere" "$link"
  fi
  if as_user "$home3" "${install_cmd[@]}" --content >"$out/link-$kind.log" 2>"$out/link-$kind.err"; then
    fail "the install into a content folder link ($kind) succeeded"
  fi
  grep -q "Norva 2 Presets cannot be used" "$out/link-$kind.err" || fail "the install did not say the folder cannot be used ($kind)"
  ! grep -q "^mkdir:" "$out/link-$kind.err" || fail "the install ended with mkdir's error ($kind)"
  [ -L "$link" ] || fail "the install replaced the content folder link ($kind)"
done
echo "PASS"
