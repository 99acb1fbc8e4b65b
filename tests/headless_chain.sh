#!/usr/bin/env bash
# A whole transfer without a terminal: the keys come from standard input and
# every program of the chain reads only the keys it uses, so the key that
# closes phase 3's last box is still there after two hand-overs.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
make_work headless_chain
cd "$work"
fixture zub .
fixture vep .
fixture returns . --count 3 --seed 5
status=0
out="$(printf '\r\r\rx' | PATH="$bin:$PATH" "$bin/transfer" 2>&1)" || status=$?
on_fail() { echo "$out"; }
[ "$status" = 0 ] || fail "exit code $status"
grep -q 'Loading Pass #2, wait one moment....' <<<"$out" || fail "no phase 2 line"
grep -q 'Loading Pass #3, wait one moment....' <<<"$out" || fail "no phase 3 line"
grep -q 'no keyboard input left' <<<"$out" && fail "a key was lost at a hand-over"
n=$(ls | grep -c '\.1PR$' || true)
[ "$n" = 3 ] || fail "expected 3 VEP returns, found $n"
# Run again: every return now exists, so each asks before overwriting; the
# script answers only the first question, and the run must say that the
# input ran out instead of waiting or guessing.
status=0
out="$(printf '\r\r\rn' | PATH="$bin:$PATH" "$bin/transfer" 2>&1)" || status=$?
[ "$status" = 1 ] || fail "exit code $status when the keys ran out"
grep -qF 'no keyboard input left at: The Vep data file, ' <<<"$out" || fail "no message when the keys ran out"
# Each wait names itself when the keys run out before it: a script's author
# sees which answer is missing.
while IFS='|' read -r keys waiting; do
  status=0
  # shellcheck disable=SC2059
  out="$(printf "$keys" | PATH="$bin:$PATH" "$bin/transfer" 2>&1 >/dev/null)" || status=$?
  [ "$status" = 1 ] || fail "exit code $status for keys '$keys'"
  [ "$out" = "no keyboard input left at: $waiting" ] || fail "keys '$keys': '$out'"
done <<'KEYS'
|Enter the drive or directory path where your
\r|Enter the Source drive or directory path where your
\r\r|Enter the Target drive or directory path where your
\r\r\rA|Transfer Finished !!
\033|Transfer Aborted !!
KEYS
# Esc at any prompt ends the run (exit code 0) with nothing changed but the
# display options file, which every end saves.
mkdir "$work/esc"
cd "$work/esc"
fixture zub .
fixture vep .
fixture returns . --count 2 --seed 6
state() { find . ! -name TaxOpt.us0 -type f -exec md5sum {} + | sort; ls -A | grep -vx TaxOpt.us0; }
for before in '' '\r' '\r\r'; do
  rm -f TaxOpt.us0
  expected="$(state)"
  status=0
  out="$(keys_apart "$before\033" x | PATH="$bin:$PATH" "$bin/transfer" 2>&1)" || status=$?
  [ "$status" = 0 ] || fail "Esc after '$before': exit code $status"
  [ -f TaxOpt.us0 ] || fail "Esc after '$before': no display options file"
  [ "$(state)" = "$expected" ] || fail "Esc after '$before' changed: $(diff <(echo "$expected") <(state))"
done
echo "headless chain: ok"
