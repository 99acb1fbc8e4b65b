#!/usr/bin/env bash
# A return saved by another program while a phase works on it keeps the
# other program's version. strace holds every new file for 0.4 seconds before
# it is given its name (delay on linkat), and meanwhile the return is
# saved by "another program":
#  - phase 2: the ZUB return, once its Asc file is there; no VEP return is
#    built from the version before the save;
#  - phase 3: an existing VEP return, and a VEP return that did not exist
#    when the run looked, once the marker "Transfer.OK" is there (it is
#    written just before the return is saved);
#  - phase 2 again, the save in the last moment: strace holds the swap (or
#    the rename) that puts the new ZUB return in place for 2 seconds, and
#    the return is saved meanwhile, after the check before it.
# Each phase says that the return changed during the transfer.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_strace
make_work changed_meanwhile
z="$work/zub" v="$work/vep" s="$work/src" t="$work/tgt"
fixture zub "$z"
fixture vep "$v"
fixture returns "$s" --count 1 --seed 11
fixture returns "$work/other" --count 1 --seed 12
mkdir "$t"
name="$(ls "$s")"
base="${name%.*}"
c="${name##*.}"
c="${c:0:1}"
printf '%s\r\n' "$name" >"$v/Transfer.ssn"
param="$z/,$s/,$t/"

# delayed WATCH ACTION PROGRAM...: runs the program under strace (the
# delay: $inject) and, as soon as WATCH is true, runs ACTION; sets out and
# status.
inject='-e trace=linkat -e inject=linkat:delay_exit=400000'
delayed() {
  local watch="$1" action="$2"
  shift 2
  # shellcheck disable=SC2086
  (cd "$v" && printf 'x' | strace -f -qq -o /dev/null $inject "$@" >"$work/out.txt" 2>&1) &
  local pid=$!
  for _ in $(seq 1000); do
    if eval "$watch"; then eval "$action"; break; fi
    sleep 0.01
  done
  status=0
  wait "$pid" || status=$?
  out="$(tr -d '\r' <"$work/out.txt")"
}

# ---- Phase 2: the ZUB return ------------------------------------------------
other="$work/other/$(ls "$work/other")"
# changed_row: the report's row of the return says that it changed and is
# to be moved again, and no VEP return was built from the version before.
changed_row() {
  [ "$status" = 1 ] || fail "$1: exit code $status with a return not moved"
  grep -q "^$name,.*,failed,.*changed during the transfer: run again to move the new version" "$v/Transfer.csv" ||
    fail "$1: the report does not say so: $(cat "$v/Transfer.csv")"
  [ ! -e "$t/$base.${c}PR" ] || fail "$1: a VEP return was built from the version before the save"
}
delayed '[ -e "$t/$base.${c}AS" ]' 'cat "$other" >"$s/$name"' "$bin/Zub2Asc" "$param"
cmp -s "$other" "$s/$name" || fail "phase 2 overwrote the other program's ZUB return: $out"
grep -q "not rewritten: changed during the transfer" <<<"$out" || fail "phase 2 did not say so: $out"
changed_row "phase 2"

# ---- Phase 3: an existing VEP return -------------------------------------------
(cd "$v" && printf 'x' | "$bin/Zub2Asc" "$param" >/dev/null 2>&1) || fail "phases 2 and 3 did not run"
[ -f "$t/$base.${c}PR" ] || fail "phase 3 made no VEP return"
printf 'the other program' >"$work/other.pr"
rm -f "$v/Transfer.OK"
delayed '[ -e "$v/Transfer.OK" ]' 'printf "the other program" >"$t/$base.${c}PR"' "$bin/Asc2Vep" "$param"
cmp -s "$work/other.pr" "$t/$base.${c}PR" || fail "phase 3 overwrote the other program's VEP return"
[ "$status" = 1 ] || fail "phase 3: exit code $status with a return not saved"
grep -q "not saved: changed during the transfer" <<<"$out" || fail "phase 3 did not say so: $out"
grep -q "failed.*changed during the transfer" "$v/Transfer.csv" || fail "the report does not say so"

# ---- Phase 3: a VEP return that appeared ------------------------------------------
rm -f "$v/Transfer.OK" "$t/$base.${c}PR"
delayed '[ -e "$v/Transfer.OK" ]' 'printf "the other program" >"$t/$base.${c}PR"' "$bin/Asc2Vep" "$param"
cmp -s "$work/other.pr" "$t/$base.${c}PR" || fail "phase 3 replaced a VEP return that appeared"
grep -q "not saved: changed during the transfer" <<<"$out" || fail "phase 3 did not say so: $out"
grep -q "failed.*changed during the transfer" "$v/Transfer.csv" || fail "the report does not say so"
# ---- Phase 2: a save in the last moment ---------------------------------------
rm -rf "$s/$name" "$s/ORIGINAL" "$t"/*
fixture returns "$s" --count 1 --seed 13
name="$(ls "$s")"
base="${name%.*}"
c="${name##*.}"
c="${c:0:1}"
printf '%s\r\n' "$name" >"$v/Transfer.ssn"
inject='-e trace=rename,renameat2 -e inject=rename,renameat2:delay_enter=2000000:when=1'
# The fresh return is linked in beside the old one just before the swap.
delayed '[ -n "$(find "$s" -maxdepth 1 -type f ! -name "$name")" ]' 'cat "$other" >"$s/$name"' "$bin/Zub2Asc" "$param"
cmp -s "$other" "$s/$name" || fail "a save just before the swap was overwritten: $out"
grep -q "not rewritten: changed during the transfer" <<<"$out" || fail "phase 2 did not say so: $out"
changed_row "the last moment"

leftover="$(find "$v" "$s" "$t" -name '.*')"
[ -z "$leftover" ] || fail "left behind: $leftover"
echo "changed meanwhile: ok"
