#!/usr/bin/env bash
# Installs Norva 2 from the release tree (built first when it is missing):
#
#   bash scripts/install.sh                  for the current user, inside $HOME only:
#                                              ~/.vst3/Norva2.vst3
#                                              ~/.local/lib/norva2/ (lumohost, its resources)
#                                              ~/.local/bin/lumohost, ~/.local/bin/norva2
#                                              ~/.local/share/applications/norva2.desktop
#                                              the content folder "~/Documents/Vell/Norva 2 Presets"
#   bash scripts/install.sh --system         the program files for all users under /usr/local
#                                              (/usr/local/lib/vst3, /usr/local/bin, ...)
#   bash scripts/install.sh --prefix DIR     the same under DIR (DIR/lib/vst3, DIR/bin, ...)
#   bash scripts/install.sh --content        only the current user's content folder
#   ... --uninstall                          removes what the install of that kind put there
#
# Running it again updates the program files and the default skin and adds what is missing; it
# never changes a file of the user's (presets, samples, tables, the preset database, an edited
# init preset or scale file). Each install keeps a manifest of what it wrote (the program files'
# in <prefix>/share/norva2, the content folder's in ~/.local/share/norva2); --uninstall removes
# the entries of the manifest that are still as installed, and folders only when empty.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NORVA_INSTALL_FROM:-$root/build/release}"

usage() {
  sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
}

scope=user
prefix=""
uninstall=0
while [ $# -gt 0 ]; do
  case "$1" in
    --system) scope=system; prefix="${prefix:-/usr/local}" ;;
    --prefix) [ $# -ge 2 ] || usage; scope=system; prefix="$2"; shift ;;
    --prefix=*) scope=system; prefix="${1#--prefix=}" ;;
    --content) scope=content ;;
    --uninstall) uninstall=1 ;;
    -h|--help) usage ;;
    *) echo "install.sh: unknown option $1" >&2; usage ;;
  esac
  shift
done

[ -n "${HOME:-}" ] && [ "${HOME#/}" != "$HOME" ] || { echo "install.sh: HOME is not set" >&2; exit 1; }
data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
documents="${XDG_DOCUMENTS_DIR:-$HOME/Documents}"
content="$documents/Vell/Norva 2 Presets"

if [ "$scope" = user ]; then
  prefix="$HOME/.local"
  vst3_dir="$HOME/.vst3"
  applications="$data_home/applications"
  program_manifest="$data_home/norva2/install-manifest.txt"
else
  case "$prefix" in /*) ;; *) prefix="$(pwd)/$prefix" ;; esac
  vst3_dir="$prefix/lib/vst3"
  applications="$prefix/share/applications"
  program_manifest="$prefix/share/norva2/install-manifest.txt"
fi
libdir="$prefix/lib/norva2"
bindir="$prefix/bin"
content_manifest="$data_home/norva2/content-manifest.txt"

# --- the manifest: one entry a line, tab-separated: "f <sha256> <path>", "l <target> <path>",
# "d - <path>" (a folder the install made).
declare -A entries=()
declare -a order=()

record() {  # kind value path
  [ -n "${entries[$3]+set}" ] || order+=("$3")
  entries[$3]="$1"$'\t'"$2"
}

load_manifest() {  # file
  [ -f "$1" ] || return 0
  local kind value path
  while IFS=$'\t' read -r kind value path; do
    [ -n "$path" ] && record "$kind" "$value" "$path"
  done <"$1"
}

save_manifest() {  # file
  make_dir "$(dirname "$1")"
  local path tmp="$1.new"
  : >"$tmp"
  for path in "${order[@]}"; do
    [ -z "${entries[$path]+set}" ] || printf '%s\t%s\n' "${entries[$path]}" "$path" >>"$tmp"
  done
  mv -f "$tmp" "$1"
}

hash_of() { sha256sum <"$1" | cut -d' ' -f1; }

# Makes a folder and its missing parents, recording each one made.
make_dir() {
  local dir="$1" missing=()
  while [ ! -e "$dir" ] && [ ! -L "$dir" ]; do
    missing=("$dir" "${missing[@]}")
    dir="$(dirname "$dir")"
  done
  if [ -e "$dir" ] && [ ! -d "$dir" ]; then
    echo "install.sh: $dir is in the way: it is not a folder" >&2
    exit 1
  fi
  for dir in "${missing[@]}"; do
    mkdir "$dir"
    record d - "$dir"
  done
}

# Installs one file, replacing the installed copy.
put_file() {  # source target [mode]
  make_dir "$(dirname "$2")"
  install -m "${3:-644}" "$1" "$2.norva-new"
  mv -f "$2.norva-new" "$2"
  record f "$(hash_of "$2")" "$2"
}

# Installs one file only where none is: a file of the user's is never changed. A file this
# install put there and that is still as installed is updated.
put_user_file() {  # source target
  if [ -e "$2" ] || [ -L "$2" ]; then
    local entry="${entries[$2]-}"
    if [ "${entry%%$'\t'*}" = f ] && [ -f "$2" ] && [ "${entry#*$'\t'}" = "$(hash_of "$2")" ]; then
      put_file "$1" "$2"
    else
      unset "entries[$2]"
    fi
    return 0
  fi
  put_file "$1" "$2"
}

put_link() {  # target link
  make_dir "$(dirname "$2")"
  ln -sfn "$1" "$2"
  record l "$1" "$2"
}

put_tree() {  # source folder, target folder (every file replaced)
  local file
  while IFS= read -r -d '' file; do
    put_file "$1/$file" "$2/$file"
  done < <(cd "$1" && find . -type f -printf '%P\0' | sort -z)
}

remove_listed() {  # manifest
  local path entry kind value i removed=0 kept=0
  rm -f "$1"
  for ((i = ${#order[@]} - 1; i >= 0; i--)); do
    path="${order[$i]}"
    entry="${entries[$path]}"
    kind="${entry%%$'\t'*}"
    value="${entry#*$'\t'}"
    case "$kind" in
      f) if [ -f "$path" ] && [ ! -L "$path" ] && [ "$(hash_of "$path")" = "$value" ]; then
           rm -f "$path"; removed=$((removed + 1))
         elif [ -e "$path" ]; then
           echo "kept (changed since the install): $path"; kept=$((kept + 1))
         fi ;;
      l) if [ -L "$path" ] && [ "$(readlink "$path")" = "$value" ]; then rm -f "$path"; removed=$((removed + 1)); fi ;;
      d) if [ -d "$path" ] && [ ! -L "$path" ]; then if rmdir "$path" 2>/dev/null; then removed=$((removed + 1)); else echo "kept (not empty): $path"; kept=$((kept + 1)); fi; fi ;;
    esac
  done
  echo "removed $removed entries of $1 ($kept kept)"
}

uninstall_from() {  # manifest
  entries=()
  order=()
  if [ ! -f "$1" ]; then
    echo "nothing to remove: no manifest $1"
    return 0
  fi
  load_manifest "$1"
  remove_listed "$1"
}

if [ "$uninstall" = 1 ]; then
  # The content folder's first: the user's install made the manifests' folder with its programs.
  [ "$scope" = system ] && [ "$(id -u)" = 0 ] || uninstall_from "$content_manifest"
  [ "$scope" = content ] || uninstall_from "$program_manifest"
  exit 0
fi

# --- the release tree
need=("$build/Norva2.vst3/Contents/x86_64-linux/Norva2.so" "$build/lumohost" "$build/lumohost-resources"
      "$build/Skins/Default/1x" "$build/Skins/Default/2x" "$build/Content/Presets/User/Init.NorvaPreset"
      "$build/Content/ScaleDefinitions.json")
for file in "${need[@]}"; do
  if [ ! -e "$file" ]; then
    if [ -n "${NORVA_INSTALL_FROM:-}" ]; then
      echo "install.sh: $file is missing" >&2
      exit 1
    fi
    echo "building the release tree first (scripts/build.sh release)"
    "$root/scripts/build.sh" release
    break
  fi
done

install_programs() {
  entries=()
  order=()
  load_manifest "$program_manifest"
  # The bundle as a whole: files that a newer build no longer has do not stay behind.
  local bundle="$vst3_dir/Norva2.vst3"
  if [ -d "$bundle" ]; then
    local stale
    while IFS= read -r -d '' stale; do
      [ -e "$build/Norva2.vst3/${stale#"$bundle"/}" ] || rm -f "$stale"
    done < <(find "$bundle" -type f -print0)
  fi
  put_tree "$build/Norva2.vst3" "$bundle"
  chmod 755 "$bundle/Contents/x86_64-linux/Norva2.so"
  put_file "$build/lumohost" "$libdir/lumohost" 755
  put_tree "$build/lumohost-resources" "$libdir/lumohost-resources"
  # LumoHost plays the bundle beside it that bears its program's name.
  put_link lumohost "$libdir/Norva2"
  put_link "$bundle" "$libdir/Norva2.vst3"
  put_link "$libdir/lumohost" "$bindir/lumohost"
  local launcher
  launcher="$(mktemp)"
  printf '#!/bin/sh\n# Norva 2 in LumoHost.\nexec "%s" "$@"\n' "$libdir/Norva2" >"$launcher"
  put_file "$launcher" "$bindir/norva2" 755
  cat >"$launcher" <<EOF
[Desktop Entry]
Type=Application
Name=Norva 2
GenericName=Wavetable Synthesizer
Comment=Play the Norva 2 synthesizer in LumoHost
Exec="$libdir/Norva2"
Terminal=false
Categories=AudioVideo;Audio;Music;
EOF
  put_file "$launcher" "$applications/norva2.desktop"
  rm -f "$launcher"
  save_manifest "$program_manifest"
  echo "installed the plug-in: $bundle"
  echo "installed LumoHost: $bindir/lumohost, $bindir/norva2 (Norva 2 in LumoHost)"
  echo "installed the desktop entry: $applications/norva2.desktop"
}

install_content() {
  entries=()
  order=()
  load_manifest "$content_manifest"
  if [ -e "$content" ] && [ ! -d "$content" ]; then
    echo "install.sh: $content exists and is not a folder; move it away and run the install again" >&2
    exit 1
  fi
  make_dir "$content"
  local sub
  # The folders the plug-in needs to take the content folder as valid; it makes the others.
  for sub in Presets/User Samples Multisamples Tables System Skins; do
    make_dir "$content/$sub"
  done
  put_tree "$build/Skins/Default" "$content/Skins/Default"
  put_user_file "$build/Content/Presets/User/Init.NorvaPreset" "$content/Presets/User/Init.NorvaPreset"
  put_user_file "$build/Content/ScaleDefinitions.json" "$content/ScaleDefinitions.json"
  save_manifest "$content_manifest"
  echo "installed the content folder: $content"
}

case "$scope" in
  user) install_programs; install_content ;;
  system)
    install_programs
    if [ "$(id -u)" = 0 ]; then
      echo "each user makes their content folder with: bash scripts/install.sh --content"
    else
      install_content
    fi ;;
  content) install_content ;;
esac
if [ "$scope" = user ]; then
  case ":$PATH:" in *":$bindir:"*) ;; *) echo "note: $bindir is not on PATH" ;; esac
fi
# The editor shows its file and folder selectors through zenity (or kdialog); scripts/run.sh, run
# as root, installs zenity with the other packages.
if ! command -v zenity >/dev/null 2>&1 && ! command -v kdialog >/dev/null 2>&1; then
  echo "note: no file selector program (zenity or kdialog) is installed: install zenity (apt-get install zenity)"
fi
