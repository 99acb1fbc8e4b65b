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

echo "chain hand-over: ok"
