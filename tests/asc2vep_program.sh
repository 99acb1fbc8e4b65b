#!/usr/bin/env bash
# The Asc2Vep program as phase 2 starts it, without a terminal: exit codes
# and standard-output lines of a normal run, of the orderly stop on a
# missing Asc file, and of a run whose closing box gets no key.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_programs Zub2Asc Asc2Vep taxfixture
make_work a3
dos() { local p="${1//\//\\}"; printf 'C:%s\\' "$p"; }

mkdir -p "$work/DATA" "$work/OUT"
fixture zub "$work"
fixture vep "$work"
fixture returns "$work/DATA" --count 3 --seed 3
cd "$work"
(cd DATA && ls | grep -E '^[0-9]{8}\.[0-9]US$' | sort | sed 's/$/\r/') >Transfer.ssn
param="$(dos "$work"),$(dos "$work/DATA"),$(dos "$work/OUT")"

# Phase 2 writes the Asc files and starts phase 3, which waits for one key.
out="$(printf '\r' | PATH="$bin:$PATH" "$bin/Zub2Asc" "$param" 2>&1)" || fail "chain ended with $?: $out"
n="$(ls OUT | grep -c 'PR$' || true)"
[ "$n" = 3 ] || fail "expected 3 VEP returns, found $n"
[ "$(cat Transfer.OK)" = "Transfer.OK"$'\r' ] || fail "Transfer.OK"

# The same run again: the returns exist now and are brought up to date.
before="$(ls -l OUT | wc -l)"
printf '\r' | "$bin/Asc2Vep" "$param" >out.txt 2>&1 || fail "second run ended with $?"
[ "$(ls -l OUT | wc -l)" = "$before" ] || fail "the second run left other files"

# A listed return without its Asc file: the orderly stop with error 2,
# the line names the file, and the later return is not touched.
first="$(head -n 1 Transfer.ssn | tr -d '\r')"
last="$(tail -n 1 Transfer.ssn | tr -d '\r')"
rm -f "OUT/${first%US}AS" "OUT/${last%US}PR"
set +e
out="$(printf '\r' | "$bin/Asc2Vep" "$param" 2>&1)"
rc=$?
set -e
[ "$rc" = 2 ] || fail "missing Asc file: exit code $rc, want 2 ($out)"
grep -q "Runtime error 2" <<<"$out" || fail "no run-time error line: $out"
grep -qF "${first%US}AS" <<<"$out" || fail "the error line does not name the file: $out"
[ ! -e "OUT/${last%US}PR" ] || fail "a return after the stop was written"

# Another list: phase 2's record is not of it. Started by hand, phase 3
# then says that phase 2 must run first, with exit code 1, before it draws
# or writes anything; with --without-record (wherever it stands) it builds
# every listed return from its Asc file, and the report says that the Asc
# file was not checked.
printf '%s\r\n' "$last" >Transfer.ssn
listing() { ls -l --time-style=full-iso . OUT; md5sum Transfer.* TaxOpt.pr0 SysFrm.pr0; }
before_files="$(listing)"
set +e
out="$(printf '\r' | "$bin/Asc2Vep" "$param" 2>&1)"
rc=$?
set -e
[ "$rc" = 1 ] || fail "by hand without a record: exit code $rc ($out)"
[ "$out" = "Phase 2 must run first: Transfer.ph2 holds no record of its run for this Transfer.ssn (start the transfer with transfer, or give --without-record to build every listed return from its Asc file)" ] ||
  fail "by hand without a record: $out"
[ "$(listing)" = "$before_files" ] || fail "a refused start changed files"
out="$(printf '\r' | "$bin/Asc2Vep" "$param" --without-record 2>&1)" || fail "--without-record: exit code $?: $out"
grep -q "^${last},${last%US}PR,transferred,.*,the Asc file was not checked against phase 2's record (--without-record)," \
  Transfer.csv || fail "the row does not say that the Asc file was not checked: $(cat Transfer.csv)"

# No key for the closing box: the run ends with exit code 1 after its work.
set +e
out="$("$bin/Asc2Vep" --without-record "$param" 2>&1 </dev/null)"
rc=$?
set -e
[ "$rc" = 1 ] || fail "no keyboard input: exit code $rc, want 1"
grep -q "no keyboard input left" <<<"$out" || fail "no 'no keyboard input left': $out"
[ -e "OUT/${last%US}PR" ] || fail "the return was not written before the closing box"
[ -s TaxOpt.pr0 ] || fail "the options file was not written"

echo "Asc2Vep program: normal run, rerun, orderly stop, no keys"
