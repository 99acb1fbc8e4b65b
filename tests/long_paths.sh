#!/usr/bin/env bash
# Directories too long for the programs' 255-character strings are refused
# by phases 2 and 3 alike, before anything is written, never cut: a target
# that leaves no room for "\" and a 12-character name, and a parameter of
# more than 255 characters. A target of the longest length that fits works.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
make_work long_paths
fixture zub "$work/z"
fixture vep "$work/v"
fixture returns "$work/s" --count 2 --seed 13
(cd "$work/s" && ls) | sed 's/$/\r/' >"$work/v/Transfer.ssn"
rm -f "$work/v/TaxOpt.us0" "$work/v/TaxOpt.pr0"
# A directory whose host path has exactly N characters (without its "/").
deep() {
  local n="$1" d="$work/t"
  while [ $((${#d} + 1 + 100)) -lt "$n" ]; do d="$d/$(printf 'd%.0s' $(seq 99))"; done
  local rest=$((n - ${#d} - 1))
  d="$d/$(printf 'e%.0s' $(seq "$rest"))"
  mkdir -p "$d"
  echo "$d"
}
snapshot() { (cd "$work" && find . -print | sort); }

too_long="$(deep 243)"   # 243 + "/" leaves only 11 characters for a name
over="$work/z/,$work/s/,$work/s/$(printf 'x%.0s' $(seq 150))/../../$(printf '/.%.0s' $(seq 20))"
before="$(snapshot)"
for target in "$too_long" "$too_long/"; do
  for p in Zub2Asc Asc2Vep; do
    status=0
    out="$(cd "$work/v" && printf 'xxxx' | env PATH="/usr/bin:/bin" "$bin/$p" ",,$target" 2>&1)" || status=$?
    [ "$status" = 1 ] || fail "$p with a ${#target}-character target: exit code $status: $out"
    grep -q 'Error directory names!' <<<"$out" || fail "$p: no refusal line: $out"
    [ "$(snapshot)" = "$before" ] || fail "$p with a ${#target}-character target wrote files"
  done
done
[ "${#over}" -gt 255 ] || fail "the long parameter is only ${#over} characters"
for p in Zub2Asc Asc2Vep; do
  status=0
  out="$(cd "$work/v" && printf 'xxxx' | env PATH="/usr/bin:/bin" "$bin/$p" "$over" 2>&1)" || status=$?
  [ "$status" = 1 ] || fail "$p with a ${#over}-character parameter: exit code $status: $out"
  grep -q 'Error directory names!' <<<"$out" || fail "$p: no refusal line: $out"
  [ "$(snapshot)" = "$before" ] || fail "$p with a ${#over}-character parameter wrote files"
done

# The longest target that fits: 242 characters and its "\", in a parameter
# of exactly 255 characters.
fits="$(deep 242)"
status=0
out="$(cd "$work/v" && printf 'x' | env PATH="$bin:$PATH" "$bin/Zub2Asc" "../z/,../s/,$fits\\" 2>&1)" || status=$?
[ "$status" = 0 ] || fail "a 243-character target: exit code $status: $out"
n=$(ls "$fits" | grep -c 'PR$' || true)
[ "$n" = 2 ] || fail "a 243-character target holds $n VEP returns, not 2"
echo "long paths: ok"
