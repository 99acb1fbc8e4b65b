#!/usr/bin/env bash
# The folders stand in layers, each using only the ones before it:
#   host, console, taxdata, handover, calc, the three phases (launcher,
#   zub2asc, asc2vep), tools.
# The programs' folders are used by none but themselves: no phase uses
# another, and the tools stand on calc, not on a program.
# Checked on every #include "folder/..." of every source and header of these
# folders and on the libraries each folder's CMakeLists.txt links. Tests and
# their helpers (files with "test" in the name) may also include what the
# tests share (testsupport/); nothing else outside the layers is included.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
src="${ZV_SRC:?ZV_SRC names the source folder}"

readonly programs=6
declare -A rank=([host]=1 [console]=2 [taxdata]=3 [handover]=4 [calc]=5
                 [launcher]=$programs [zub2asc]=$programs [asc2vep]=$programs [tools]=7)

problems=()
# allowed FOLDER USED: may FOLDER use USED?
allowed() {
  local r="${rank[$1]}" u="${rank[$2]:-}"
  [ -n "$u" ] || return 1
  [ "$1" = "$2" ] && return 0
  ((u < r && u != programs))
}

for folder in "${!rank[@]}"; do
  dir="$src/$folder"
  [ -d "$dir" ] || continue
  for file in "$dir"/*.cc "$dir"/*.h; do
    [ -f "$file" ] || continue
    name="$(basename "$file")"
    while IFS= read -r used; do
      allowed "$folder" "$used" && continue
      [ "$used" = testsupport ] && [[ "$name" == *test* ]] && continue
      problems+=("$folder/$name includes $used/")
    done < <(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([A-Za-z0-9_]*\)/.*|\1|p' "$file" | sort -u)
  done
  if [ -f "$dir/CMakeLists.txt" ]; then
    while IFS= read -r lib; do
      used="${lib#zv_}"
      case "$used" in folder | test | testsupport) continue ;; esac
      allowed "$folder" "$used" || problems+=("$folder/CMakeLists.txt links $lib")
    done < <(grep -o 'zv_[a-z0-9_]*' "$dir/CMakeLists.txt" | sort -u)
  fi
done

if ((${#problems[@]})); then
  printf '  %s\n' "${problems[@]}" >&2
  fail "${#problems[@]} use(s) against the layers host, console, taxdata, handover, calc, the programs (launcher, zub2asc, asc2vep), tools"
fi
echo "include layers: ok"
