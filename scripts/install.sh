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
start_dir="$PWD"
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
  case "$prefix" in /*) ;; *) prefix="$start_dir/$prefix" ;; esac
  vst3_dir="$prefix/lib/vst3"
  applications="$prefix/share/applications"
  program_manifest="$prefix/share/norva2/install-manifest.txt"
fi
libdir="$prefix/lib/norva2"
bindir="$prefix/bin"
content_manifest="$data_home/norva2/content-manifest.txt"

# --- the manifest: one entry a line, tab-separated: "f <sha256> <path>", "l <target> <path>",
# "d - <path>" (a folder the install made). A file written in this run is recorded with "-" until
# the manifest is saved, which hashes all of them at once.
#
# Every command started costs far more than copying a small file on a loaded machine, so files
# are copied, hashed and moved in batches, and the rest is done by the shell itself.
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
  make_parent_dir "$1"
  local path written=() tmp="$1.new"
  for path in "${order[@]}"; do
    [ "${entries[$path]-}" != f$'\t'- ] || written+=("$path")
  done
  hash_files "${written[@]}"
  for path in "${written[@]}"; do
    entries[$path]=f$'\t'"${hashes[$path]}"
  done
  for path in "${order[@]}"; do
    [ -z "${entries[$path]+set}" ] || printf '%s\t%s\n' "${entries[$path]}" "$path"
  done >"$tmp"
  mv -f "$tmp" "$1"
}

declare -A hashes=()
hash_files() {  # paths...: their sha256 sums in hashes[path]
  hashes=()
  [ $# -gt 0 ] || return 0
  local line
  # "<64 hex digits>  <path>", each ended by a NUL; the names are not escaped.
  while IFS= read -r -d '' line; do
    hashes[${line:66}]="${line%% *}"
  done < <(sha256sum -z -- "$@")
}

# The folders a path needs that are not there yet, parents first, in missing_dirs (made by
# make_planned_dirs); each is recorded as planned.
declare -a missing_dirs=()
declare -A planned_dirs=()
plan_dir() {  # folder
  local dir="$1" missing=()
  while [ -z "${planned_dirs[$dir]+set}" ] && [ ! -e "$dir" ] && [ ! -L "$dir" ]; do
    missing=("$dir" "${missing[@]}")
    dir="${dir%/*}"
    dir="${dir:-/}"
  done
  if [ -z "${planned_dirs[$dir]+set}" ] && [ -e "$dir" ] && [ ! -d "$dir" ]; then
    echo "install.sh: $dir is in the way: it is not a folder" >&2
    exit 1
  fi
  # A link that leads to no folder: its links go round in a loop, or its target is missing.
  if [ -L "$dir" ] && [ ! -e "$dir" ]; then
    local why
    why="$(LC_ALL=C stat -L -- "$dir" 2>&1 >/dev/null || true)"
    if [[ "$why" == *"Too many levels of symbolic links"* ]]; then
      echo "install.sh: $dir cannot be used: it is a link whose links lead in a loop; remove it or point it at a folder and run the install again" >&2
    else
      echo "install.sh: $dir cannot be used: it is a link to $(readlink -- "$dir"), which does not exist; make that folder or remove the link and run the install again" >&2
    fi
    exit 1
  fi
  for dir in "${missing[@]}"; do
    planned_dirs[$dir]=1
    missing_dirs+=("$dir")
    record d - "$dir"
  done
}

make_planned_dirs() {
  [ ${#missing_dirs[@]} -eq 0 ] || mkdir -- "${missing_dirs[@]}"
  missing_dirs=()
  planned_dirs=()
}

# Makes a folder and its missing parents, recording each one made.
make_dir() {  # folder
  plan_dir "$1"
  make_planned_dirs
}

make_parent_dir() {  # path
  local parent="${1%/*}"
  make_dir "${parent:-/}"
}

# Installs one file, replacing the installed copy.
put_file() {  # source target [mode]
  make_parent_dir "$2"
  install -m "${3:-644}" "$1" "$2.norva-new"
  mv -f "$2.norva-new" "$2"
  record f - "$2"
}

# Installs a file of the given text, replacing the installed copy.
put_text() {  # text target mode
  make_parent_dir "$2"
  printf '%s' "$1" >"$2.norva-new"
  chmod "$3" "$2.norva-new"
  mv -f "$2.norva-new" "$2"
  record f - "$2"
}

# Installs one file only where none is: a file of the user's is never changed. A file this
# install put there and that is still as installed is updated.
put_user_file() {  # source target
  if [ -e "$2" ] || [ -L "$2" ]; then
    local entry="${entries[$2]-}"
    if [ "${entry%%$'\t'*}" = f ] && [ -f "$2" ] && [ ! -L "$2" ]; then
      hash_files "$2"
      if [ "${entry#*$'\t'}" = "${hashes[$2]-}" ]; then
        put_file "$1" "$2"
        return 0
      fi
    fi
    unset "entries[$2]"
    return 0
  fi
  put_file "$1" "$2"
}

put_link() {  # target link
  make_parent_dir "$2"
  ln -sfn "$1" "$2"
  record l "$1" "$2"
}

# Every file of a tree replaced: the files are copied into a staging folder inside the target
# and renamed into place, a folder's files at a time, so that each file is swapped whole.
put_tree() {  # source folder, target folder
  local files=() file staging="$2/.norva-new"
  while IFS= read -r -d '' file; do
    files+=("$file")
  done < <(find "$1" -type f -printf '%P\0' | sort -z)
  [ ${#files[@]} -gt 0 ] || return 0
  for file in "${files[@]}"; do
    file="$2/$file"
    plan_dir "${file%/*}"
    record f - "$file"
  done
  [ ! -e "$staging" ] || rm -rf -- "$staging"
  missing_dirs+=("$staging")
  make_planned_dirs
  cd "$1"
  cp --parents -t "$staging" -- "${files[@]}"
  cd "$staging"
  chmod 644 -- "${files[@]}"
  cd "$start_dir"
  local dir run=() run_dir=""
  for file in "${files[@]}"; do
    dir="$2/$file"
    dir="${dir%/*}"
    if [ ${#run[@]} -gt 0 ] && [ "$dir" != "$run_dir" ]; then
      mv -f -t "$run_dir" -- "${run[@]}"
      run=()
    fi
    run_dir="$dir"
    run+=("$staging/$file")
  done
  mv -f -t "$run_dir" -- "${run[@]}"
  rm -rf -- "$staging"
}

# Whether a folder holds nothing but what is in "gone".
declare -A gone=()
empty_but_gone() {  # folder
  local entry contents
  shopt -s nullglob dotglob
  contents=("$1"/*)
  shopt -u nullglob dotglob
  for entry in "${contents[@]}"; do
    [ -n "${gone[$entry]+set}" ] || return 1
  done
}

remove_listed() {  # manifest
  local path entry kind value i removed=0 kept=0 listed=() files=() dirs=()
  for path in "${order[@]}"; do
    [ "${entries[$path]%%$'\t'*}" != f ] || [ ! -f "$path" ] || [ -L "$path" ] || listed+=("$path")
  done
  hash_files "${listed[@]}"
  gone=()
  rm -f "$1"
  gone[$1]=1
  # Decided entry by entry, newest first; then the files and links go at once, and the folders
  # after them, each before its parent.
  for ((i = ${#order[@]} - 1; i >= 0; i--)); do
    path="${order[$i]}"
    entry="${entries[$path]}"
    kind="${entry%%$'\t'*}"
    value="${entry#*$'\t'}"
    case "$kind" in
      f) if [ -n "${hashes[$path]+set}" ] && [ "${hashes[$path]}" = "$value" ]; then
           files+=("$path"); gone[$path]=1; removed=$((removed + 1))
         elif [ -e "$path" ]; then
           echo "kept (changed since the install): $path"; kept=$((kept + 1))
         fi ;;
      l) if [ -L "$path" ] && [ "$(readlink "$path")" = "$value" ]; then
           files+=("$path"); gone[$path]=1; removed=$((removed + 1))
         fi ;;
      d) if [ -d "$path" ] && [ ! -L "$path" ]; then
           if empty_but_gone "$path"; then
             dirs+=("$path"); gone[$path]=1; removed=$((removed + 1))
           else
             echo "kept (not empty): $path"; kept=$((kept + 1))
           fi
         fi ;;
    esac
  done
  [ ${#files[@]} -eq 0 ] || rm -f -- "${files[@]}"
  [ ${#dirs[@]} -eq 0 ] || rmdir -- "${dirs[@]}"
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
    local file stale=()
    while IFS= read -r -d '' file; do
      [ -e "$build/Norva2.vst3/${file#"$bundle"/}" ] || stale+=("$file")
    done < <(find "$bundle" -type f -print0)
    [ ${#stale[@]} -eq 0 ] || rm -f -- "${stale[@]}"
  fi
  put_tree "$build/Norva2.vst3" "$bundle"
  chmod 755 "$bundle/Contents/x86_64-linux/Norva2.so"
  put_file "$build/lumohost" "$libdir/lumohost" 755
  put_tree "$build/lumohost-resources" "$libdir/lumohost-resources"
  # LumoHost plays the bundle beside it that bears its program's name.
  put_link lumohost "$libdir/Norva2"
  put_link "$bundle" "$libdir/Norva2.vst3"
  put_link "$libdir/lumohost" "$bindir/lumohost"
  local text
  IFS= read -r -d '' text <<EOF || true
#!/bin/sh
# Norva 2 in LumoHost.
exec "$libdir/Norva2" "\$@"
EOF
  put_text "$text" "$bindir/norva2" 755
  IFS= read -r -d '' text <<EOF || true
[Desktop Entry]
Type=Application
Name=Norva 2
GenericName=Wavetable Synthesizer
Comment=Play the Norva 2 synthesizer in LumoHost
Exec="$libdir/Norva2"
Terminal=false
Categories=AudioVideo;Audio;Music;
EOF
  put_text "$text" "$applications/norva2.desktop" 644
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
  plan_dir "$content"
  local sub
  # The folders the plug-in needs to take the content folder as valid; it makes the others.
  for sub in Presets/User Samples Multisamples Tables System Skins; do
    plan_dir "$content/$sub"
  done
  make_planned_dirs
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
