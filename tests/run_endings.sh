#!/usr/bin/env bash
# Every end of a run says why, and a run that could not say what it did is
# no success: the summary line written into a full device or a closed pipe
# ends with exit code 1 (a write into a closed pipe is a failed write, not
# a signal).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
make_work run_endings
out=""
on_fail() { echo "$out"; }


# ---- The summary line cannot be written ---------------------------------
# The same run into a terminal-less standard output that takes it (exit
# code 0), into /dev/full, into a pipe whose reader has ended.
for where in file full pipe; do
  w="$work/$where"
  one_folder "$w" 3 21
  cd "$w"
  rc=0
  case "$where" in
    file) printf '\r\r\rAx' | "$bin/transfer" >"$work/out" 2>&1 || rc=$? ;;
    full)
      [ -w /dev/full ] || continue
      printf '\r\r\rAx' | "$bin/transfer" >/dev/full 2>"$work/out" || rc=$?
      ;;
    pipe)
      # The reader ends at once; the phases write only after their work.
      set +o pipefail
      printf '\r\r\rAx' | "$bin/transfer" 2>"$work/out" | true
      rc="${PIPESTATUS[1]}"
      set -o pipefail
      ;;
  esac
  out="$(cat "$work/out")"
  case "$where" in
    file)
      [ "$rc" = 0 ] || fail "$where: exit code $rc"
      grep -q "^Transferred 3 of 3 returns.*: see Transfer.txt$" "$work/out" || fail "$where: no summary line"
      ;;
    *) [ "$rc" = 1 ] || fail "the summary line into a $where: exit code $rc" ;;
  esac
  # The returns moved all the same, and the report says so.
  grep -c ',transferred,' Transfer.csv | grep -qx 3 || fail "$where: not every return transferred"
  cd "$work"
done

echo "run endings: ok"
