#!/usr/bin/env bash
# What the phases hand one another besides the transfer parameter, in the
# chain's environment variable: the locks (each descriptor named with its
# directory's device and inode) and phase 2's run id, which phase 3 needs
# to find the record of that very run.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
make_work chain_handover
out=""
on_fail() { echo "$out"; }

transfer() {  # transfer: the whole chain in the current directory; sets rc, out
  rc=0
  out="$(printf '\r\r\rAx' | "$bin/transfer" 2>&1)" || rc=$?
}

# ---- A shell's open directory is not a lock ------------------------------
# Started from a shell that holds the VEP program directory open, the run
# locks with descriptors of its own: when it ends, no lock stays behind
# with the shell, and a transfer started elsewhere is not refused.
w="$work/held"
one_folder "$w" 3 31
cd "$w"
exec 3<"$w"
transfer
[ "$rc" = 0 ] || fail "the run from a shell holding the directory: exit code $rc"
(exec 3<&-; transfer; [ "$rc" = 0 ] || fail "the next run was refused: exit code $rc: $out")
exec 3<&-
cd "$work"

# ---- Phase 3 builds only from the record of the run that started it -------
# Transfer.ssn replaced while phase 2 hands over (its exec of phase 3
# delayed by strace): phase 2's record belongs to the list it read, not to
# the one now in place, so phase 3 converts nothing (every row not-reached)
# and ends with exit code 1 instead of building from whatever Asc files the
# new list names.
need_strace  # skips where strace cannot trace (the parts before passed)
w="$work/replaced"
one_folder "$w" 3 32
cd "$w"
: >Transfer.ph2
rc=0
{ printf '\r\r\rAx' | strace -f -qq -o /dev/null -P "$bin/Asc2Vep" -e trace=execve \
  -e inject=execve:delay_enter=3000000 "$bin/transfer" >"$work/out.txt" 2>&1; } &
chain=$!
# Phase 2's record is in place (no longer empty) before it hands over.
wait_file Transfer.ph2 || fail "phase 2 wrote no record"
returns=(*.?US)
printf '%s\r\n' "${returns[@]:0:2}" >Transfer.ssn.new
mv Transfer.ssn.new Transfer.ssn
wait "$chain" || rc=$?
out="$(cat "$work/out.txt")"
[ "$rc" = 1 ] || fail "phase 3 after the list was replaced: exit code $rc"
grep -qF "Nothing converted: phase 2's record of this run is not there for this Transfer.ssn" <<<"$out" ||
  fail "phase 3 does not say why it converted nothing"
ls ./*.?PR >/dev/null 2>&1 && fail "phase 3 built a VEP return"
[ "$(grep -c ',not-reached,' Transfer.csv)" = 2 ] || fail "not every row is not-reached: $(cat Transfer.csv)"
cd "$work"

echo "chain hand-over: ok"
