#!/usr/bin/env bash
# Files planted at the names the phases open: nothing waits for them.
#  - a FIFO (whose open for reading waits for a writer) and a link to a
#    device at the names of two VEP returns: those two rows are failed and
#    say what stands there, the other returns are transferred, the FIFO
#    and the device are left as they are;
#  - a FIFO at the list or at a record: the phase stops with one line and
#    exit code 1, before any return is rewritten.
# Every run has a time limit: a hang is a failure, not a stuck test.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
make_work planted_files
chain_folders 3 21
vep_name() { local b="${1%.*}" e="${1##*.}"; echo "$b.${e:0:1}PR"; }
fifo="$t/$(vep_name "${names[0]}")"
device="$t/$(vep_name "${names[1]}")"
mkfifo "$fifo"
ln -s /dev/null "$device"

# run PROGRAM: runs it in the VEP program directory with 60 s to end; sets
# out and status.
run() {
  status=0
  out="$(cd "$v" && printf 'x' | timeout 60 "$bin/$1" "$param" 2>&1)" || status=$?
  out="$(tr -d '\r' <<<"$out")"
  [ "$status" != 124 ] || fail "$1 hung: $out"
}

# ---- At the names of VEP returns --------------------------------------------
run Zub2Asc
[ "$status" = 1 ] || fail "exit code $status with two returns not transferred: $out"
grep -q "^${names[0]},.*,failed,.*the name of the VEP return holds a FIFO, not a file" "$v/Transfer.csv" ||
  fail "the FIFO's row: $(cat "$v/Transfer.csv")"
grep -q "^${names[1]},.*,failed,.*the name of the VEP return holds a device, not a file" "$v/Transfer.csv" ||
  fail "the device's row: $(cat "$v/Transfer.csv")"
grep -q "^${names[2]},.*,transferred," "$v/Transfer.csv" || fail "the third return: $(cat "$v/Transfer.csv")"
[ -p "$fifo" ] || fail "the FIFO was replaced"
[ "$(readlink "$device")" = /dev/null ] || fail "the link to the device was replaced"

# ---- At the list and at a record --------------------------------------------
rm -f "$fifo" "$device"
cp -a "$s" "$work/before"
for planted in Transfer.ssn Transfer.ph1 Transfer.ph2; do
  for program in Zub2Asc Asc2Vep; do
    [ "$program/$planted" != Asc2Vep/Transfer.ph1 ] || continue  # phase 3 never reads it
    printf '%s\r\n' "${names[@]}" >"$v/Transfer.ssn"
    rm -f "$v/$planted"
    mkfifo "$v/$planted"
    run "$program"
    [ "$status" = 1 ] || fail "$program with a FIFO at $planted: exit code $status: $out"
    grep -qiF "$planted holds a FIFO, not a file: nothing was transferred" <<<"$out" ||
      fail "$program with a FIFO at $planted: $out"
    [ -p "$v/$planted" ] || fail "$program replaced the FIFO at $planted"
    diff -r "$work/before" "$s" >/dev/null || fail "$program rewrote returns with a FIFO at $planted"
    rm -f "$v/$planted"
  done
done
echo "planted files: ok"
