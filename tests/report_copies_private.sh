#!/usr/bin/env bash
# The report's figures are computed on copies of the VEP returns held in
# memory: no client return is copied to disk, so nothing is made in TMPDIR
# (neither a directory nor a file) and nothing is left there afterwards.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_strace
make_work report_private
mkdir "$work/zub" "$work/vep" "$work/src" "$work/tgt" "$work/tmp"
fixture zub "$work/zub"
fixture vep "$work/vep"
fixture returns "$work/src" --count 3 --seed 5
(cd "$work/src" && ls | sort | sed 's/$/\r/') >"$work/vep/Transfer.ssn"
# The leak checker of a sanitizer build cannot run under strace.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
status=0
(cd "$work/vep" && printf '\r' | TMPDIR="$work/tmp" strace -f -qq -e trace=mkdir,mkdirat,open,openat,creat -o "$work/trace" \
  "$bin/Zub2Asc" "$work/zub/,$work/src/,$work/tgt/" >/dev/null 2>&1) || status=$?
[ "$status" = 0 ] || fail "exit code $status"
[ "$(ls "$work/tgt" | grep -c 'PR$')" = 3 ] || fail "not every VEP return was made"
made="$(grep -c "\"$work/tmp/" "$work/trace" || true)"
[ "$made" = 0 ] || { grep "\"$work/tmp/" "$work/trace"; fail "$made files or directories made or opened in TMPDIR"; }
[ -z "$(ls -A "$work/tmp")" ] || fail "left in TMPDIR: $(ls -A "$work/tmp")"
echo "report copies private: ok"
