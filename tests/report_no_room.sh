#!/usr/bin/env bash
# A report that cannot be written is a failed run: the VEP program
# directory (where the report goes) on a small file system with no inodes
# left. The run says that the report was not written, with the DOS error of
# the failed create (101, as for a full disk), and what the Transfer.txt in
# place is, and ends with exit code 1; the earlier report stays as it was.
# Needs root for the mount (skipped without).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
[ "$(id -u)" = 0 ] || skip "needs root to mount a small file system"
make_work report_no_room
out=""
on_fail() { echo "$out"; }
mnt="$work/vep"
mkdir -p "$mnt" "$work/zub" "$work/data" "$work/out"
mount -t tmpfs -o size=4m,nr_inodes=64 tmpfs "$mnt" 2>/dev/null || skip "cannot mount a tmpfs here"
cleanup_mount() { umount "$mnt" 2>/dev/null || umount -l "$mnt" 2>/dev/null || true; zv_cleanup; }
trap cleanup_mount EXIT

fixture zub "$work/zub"
fixture vep "$mnt"
fixture returns "$work/data" --count 2 --seed 23
(cd "$work/data" && ls) | sed 's/$/\r/' >"$mnt/Transfer.ssn"
printf 'an earlier run' >"$mnt/Transfer.txt"
# Every inode taken.
i=0
while { : >"$mnt/filler.$i"; } 2>/dev/null; do i=$((i + 1)); done
((i > 0)) || fail "no inode was free to take"

rc=0
# Enter for each I/O error box the full disk brings (the options files).
printf '\r%.0s' {1..20} >"$work/keys"
(cd "$mnt" && exec "$bin/Zub2Asc" "$work/zub/,$work/data/,$work/out/" <"$work/keys" >"$work/out.txt" 2>&1) || rc=$?
out="$(tr -d '\r' <"$work/out.txt")"
[ "$rc" = 1 ] || fail "exit code $rc"
grep -qF "The transfer report could not be written (DOS error 101)" <<<"$out" || fail "no line with DOS error 101"
grep -qF ": the report was not written (the Transfer.txt in place is an earlier run's)" <<<"$out" ||
  fail "the summary line does not say that the report was not written"
grep -qF "see Transfer.txt" <<<"$out" && fail "the run points to a Transfer.txt it did not write"
[ "$(cat "$mnt/Transfer.txt")" = "an earlier run" ] || fail "the earlier report changed"
echo "report with no room: ok"
