#!/usr/bin/env bash
# The report's figures are computed on private copies of the VEP returns in
# a directory of TMPDIR: that directory is made once, for the owner only
# (mode 0700), for the whole run, and nothing of it is left afterwards.
set -euo pipefail
bin="${ZV_BIN:?ZV_BIN names the program folder}"
command -v strace >/dev/null || { echo "FAIL: strace is missing (scripts/setup.sh installs it)"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/zub" "$work/vep" "$work/src" "$work/tgt" "$work/tmp"
"$bin/taxfixture" zub "$work/zub" >/dev/null
"$bin/taxfixture" vep "$work/vep" >/dev/null
"$bin/taxfixture" returns "$work/src" --count 3 --seed 5 >/dev/null
(cd "$work/src" && ls | sort | sed 's/$/\r/') >"$work/vep/Transfer.ssn"
fail() { echo "FAIL: $*"; exit 1; }
# The leak checker of a sanitizer build cannot run under strace.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
status=0
(cd "$work/vep" && printf '\r' | TMPDIR="$work/tmp" strace -f -qq -e trace=mkdir,mkdirat -o "$work/trace" \
  "$bin/Zub2Asc" "$work/zub/,$work/src/,$work/tgt/" >/dev/null 2>&1) || status=$?
[ "$status" = 0 ] || fail "exit code $status"
[ "$(ls "$work/tgt" | grep -c 'PR$')" = 3 ] || fail "not every VEP return was made"
made="$(grep -c "\"$work/tmp/" "$work/trace" || true)"
[ "$made" = 1 ] || { cat "$work/trace"; fail "$made directories made in TMPDIR, not one"; }
grep "\"$work/tmp/" "$work/trace" | grep -q ', 0700) = 0' || { cat "$work/trace"; fail "the private directory is not for the owner only"; }
[ -z "$(ls -A "$work/tmp")" ] || fail "left in TMPDIR: $(ls -A "$work/tmp")"
echo "report copies private: ok"
