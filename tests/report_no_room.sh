#!/usr/bin/env bash
# The VEP program directory (where the hand-over record and the report go)
# on a small file system with no inodes left. Phase 2 cannot make its
# record: it says so and ends with exit code 1 before any ZUB return is
# rewritten. Phase 3 by hand (--without-record) cannot write the report:
# it says so, with the DOS error of the failed create (101, as for a full
# disk), and what the Transfer.txt in place is, and ends with exit code 1.
# The earlier run's report stays as it was. A target drive with under
# 2,000 bytes free: phase 1 refuses with its line also without a terminal.
# Needs root for the mounts (skipped without).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
[ "$(id -u)" = 0 ] || skip "needs root to mount a small file system"
make_work report_no_room
out=""
on_fail() { echo "$out"; }
mnt="$work/vep" full="$work/full"
mkdir -p "$mnt" "$full" "$work/zub" "$work/data" "$work/out" "$work/kept"
mount -t tmpfs -o size=4m,nr_inodes=64 tmpfs "$mnt" 2>/dev/null || skip "cannot mount a tmpfs here"
cleanup_mount() {
  for m in "$mnt" "$full"; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true; done
  zv_cleanup
}
trap cleanup_mount EXIT

fixture zub "$work/zub"
fixture vep "$mnt"
fixture returns "$work/data" --count 2 --seed 23
(cd "$work/data" && ls) | sed 's/$/\r/' >"$mnt/Transfer.ssn"
param="$work/zub/,$work/data/,$work/out/"
# Enter for the closing box and for each I/O error box the full disk
# brings (the options files).
printf '\r%.0s' {1..20} >"$work/keys"
run() {  # run PROGRAM [ARG...]: in the VEP program directory; sets rc, out
  rc=0
  (cd "$mnt" && exec "$@" <"$work/keys" >"$work/out.txt" 2>&1) || rc=$?
  out="$(tr -d '\r' <"$work/out.txt")"
}
# A first run while there is room: the earlier report.
run "$bin/Zub2Asc" "$param"
[ "$rc" = 0 ] || fail "the run with room: exit code $rc"
cp "$mnt/Transfer.txt" "$work/data/"*.?US "$work/kept/"
# Every inode taken.
i=0
while { : >"$mnt/filler.$i"; } 2>/dev/null; do i=$((i + 1)); done
((i > 0)) || fail "no inode was free to take"

run "$bin/Zub2Asc" "$param"
[ "$rc" = 1 ] || fail "phase 2 without room for its record: exit code $rc"
grep -qF "Can not transfer: the hand-over record Transfer.ph2 could not be made (DOS error 101); no return was changed" \
  <<<"$out" || fail "phase 2 does not say that its record could not be made"
for f in "$work/data/"*.?US; do cmp -s "$f" "$work/kept/${f##*/}" || fail "phase 2 rewrote ${f##*/}"; done

run "$bin/Asc2Vep" --without-record "$param"
[ "$rc" = 1 ] || fail "phase 3 without room for its report: exit code $rc"
grep -qF "The transfer report could not be written (DOS error 101)" <<<"$out" || fail "no line with DOS error 101"
grep -qF ": the report was not written (the Transfer.txt in place is an earlier run's)" <<<"$out" ||
  fail "the summary line does not say that the report was not written"
grep -qF "see Transfer.txt" <<<"$out" && fail "the run points to a Transfer.txt it did not write"
cmp -s "$mnt/Transfer.txt" "$work/kept/Transfer.txt" || fail "the earlier report changed"

# A target with no room, phase 1 without a terminal: its box's key, then
# its line and exit code 1.
mount -t tmpfs -o size=64k tmpfs "$full"
dd if=/dev/zero of="$full/filler" bs=4k 2>/dev/null || true
mkdir -p "$work/p1"
cp -r "$work/zub/." "$work/p1/"
fixture vep "$work/p1"
rc=0
out="$(cd "$work/p1" && printf '\r\e[3;5~%s\r\e[3;5~%s\r\r' "$work/data" "$full" | "$bin/transfer" 2>&1)" || rc=$?
[ "$rc" = 1 ] || fail "no room on the target: exit code $rc"
grep -qF "Can not transfer: each return needs at least 2,000 bytes free on the target drive (0 bytes free)" <<<"$out" ||
  fail "no line for the free-space refusal"
echo "no room: ok"
