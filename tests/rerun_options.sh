#!/usr/bin/env bash
# A re-run in one step, without a terminal: over a target that holds the
# VEP returns of some of the returns, `transfer --skip-existing` shows no
# overwrite question (the keys hold no answer to one: a question would
# leave the run without keyboard input), declines those returns and keeps
# their bytes, transfers the others and ends with 0;
# `transfer --replace-existing` replaces them all without a question. The
# two together, and an unknown option, are usage errors (exit code 64)
# that draw and write nothing.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_programs transfer Zub2Asc Asc2Vep taxfixture
make_work rerun
out=""
on_fail() { echo "$out"; }

cd "$work"
fixture zub .
fixture vep .
fixture returns DATA --count 4 --seed 8
mkdir OUT
mapfile -t n < <(cd DATA && ls | sort)
run() {  # run KEYS OPTION...: sets rc and out
  local keys="$1"
  shift
  rc=0
  out="$(printf "$keys" | PATH="$bin:$PATH" "$bin/transfer" "$@" 2>&1)" || rc=$?
}
outcomes() { tr -d '\r' <Transfer.csv | tail -n +2 | cut -d, -f1,3; }

# Two returns were moved before; their VEP returns stand in the target.
run '\rDATA\rOUT\rx'
[ "$rc" = 0 ] || fail "first run: exit code $rc"
rm "OUT/${n[1]%US}PR" "OUT/${n[3]%US}PR"
mkdir kept
cp -p OUT/*.1PR kept/

run '\rDATA\rOUT\rx' --skip-existing
[ "$rc" = 0 ] || fail "--skip-existing: exit code $rc"
[ "$(outcomes)" = "$(printf '%s,declined\n%s,transferred\n%s,declined\n%s,transferred' "${n[@]}")" ] ||
  fail "--skip-existing: $(outcomes)"
for i in 0 2; do cmp -s "OUT/${n[$i]%US}PR" "kept/${n[$i]%US}PR" || fail "${n[$i]%US}PR changed"; done

# The options stand anywhere among the display switches.
run '\rDATA\rOUT\rx' /cm --replace-existing
[ "$rc" = 0 ] || fail "--replace-existing: exit code $rc"
[ "$(outcomes)" = "$(printf '%s,transferred\n' "${n[@]}")" ] || fail "--replace-existing: $(outcomes)"

before="$(ls -lA --time-style=full-iso . OUT DATA)"
for args in "--skip-existing --replace-existing" "--nonsense" "/cm --replace-existing --skip-existing"; do
  # shellcheck disable=SC2086 # the options are split on purpose
  run '\rDATA\rOUT\rx' $args
  [ "$rc" = 64 ] || fail "$args: exit code $rc"
  grep -qF "see transfer --help" <<<"$out" || fail "$args: $out"
done
grep -qF "transfer: --skip-existing and --replace-existing cannot be given together" <<<"$(
  run '' --replace-existing --skip-existing; echo "$out")" || fail "no line for the two together"
[ "$(ls -lA --time-style=full-iso . OUT DATA)" = "$before" ] ||
  fail "a usage error changed the folders: $(diff <(echo "$before") <(ls -lA --time-style=full-iso . OUT DATA))"
echo "rerun options: ok"
