#!/bin/bash
# The calculation tools as a user calls them: splaycode filters texts in
# the compressed text format, taxdump --recalc lists a VEP file after one
# pass of the form calculations and leaves the file alone.
set -u
. "$(dirname "$0")/lib.sh"
make_work calc_tools
S="$bin/splaycode"

"$S" --help | grep -q '^usage: splaycode' || fail "splaycode --help"
"$S" >/dev/null 2>&1 && fail "splaycode without a command succeeded"
"$S" squeeze </dev/null >/dev/null 2>"$work/err" && fail "unknown command succeeded"
grep -q usage "$work/err" || fail "unknown command: no usage on stderr"

# Round trips: empty, text with runs, every byte value, a long text.
: > "$work/t0"
printf 'Hello    world\n\n\n====================\n' > "$work/t1"
for i in $(seq 0 255); do printf "\\$(printf %03o "$i")"; done > "$work/t2"
for i in $(seq 1 400); do echo "line $i of the help text   with blanks"; done > "$work/t3"
for f in t0 t1 t2 t3; do
  "$S" encode < "$work/$f" > "$work/$f.z" || fail "encode $f"
  "$S" decode < "$work/$f.z" > "$work/$f.back" || fail "decode $f"
  cmp -s "$work/$f" "$work/$f.back" || fail "round trip of $f"
done
[ "$(stat -c %s "$work/t3.z")" -lt "$(stat -c %s "$work/t3")" ] || fail "a repetitive text did not shrink"

# The worked example, and a text that ends before its announced length.
[ "$(printf '\003\000\301\202\102\302' | "$S" decode)" = "ABC" ] || fail "3, 0, 193, 130, 66, 194 is not ABC"
printf '\050\000\301\202' | "$S" decode > /dev/null 2> "$work/err" && fail "a short text decoded"
grep -q 'ends after' "$work/err" || fail "short text: no message"
printf '\001' | "$S" decode > /dev/null 2>&1 && fail "a 1-byte input decoded"
head -c 70000 /dev/zero | "$S" encode > /dev/null 2>&1 && fail "70000 bytes encoded"

# taxdump --recalc on the system forms of a VEP installation.
D="$bin/taxdump"
mkdir -p "$work/vep" "$work/zub"
fixture vep "$work/vep"
sum_before=$(md5sum "$work/vep/"* | md5sum)
"$D" --help | grep -q -- '--recalc' || fail "taxdump --help names --recalc"
"$D" --recalc "$work/vep" "$work/vep/SysFrm.pr0" > "$work/out" || fail "taxdump --recalc"
grep -q '^Form 8' "$work/out" || fail "no form 8 in the listing"
grep -Eq '^ +39 .* amount +1$' "$work/out" || fail "printer type not 1"
"$D" --recalc --json "$work/vep" "$work/vep/SysFrm.pr0" | grep -q '^{"header": ' || fail "--recalc --json"
[ "$(md5sum "$work/vep/"* | md5sum)" = "$sum_before" ] || fail "the installation changed"
[ "$(ls "$work/vep" | wc -l)" = "$(ls "$work/vep" | grep -v -i -e wrk -e tmp | wc -l)" ] || fail "work files left"

# A whole transfer of five returns (one per filing status), then
# taxdump --recalc of each VEP return: every one has a taxable income
# (line 81) and a tax (line 82), and the return file is left alone.
fixture zub "$work/run"
fixture vep "$work/run"
fixture returns "$work/run" --count 5 --seed 7
( cd "$work/run" && printf '\r\r\rx' | PATH="$bin:$PATH" "$bin/transfer" > /dev/null 2>&1 ) || fail "the transfer"
n=0
for R in "$work/run/"*.1PR; do
  before=$(md5sum < "$R")
  "$D" --recalc "$work/run" "$R" > "$work/out" 2> "$work/err" || fail "taxdump --recalc $R"
  [ -s "$work/err" ] && fail "notes for $R: $(cat "$work/err")"
  for line in 81 82; do
    awk -v l="$line" '/^Form 1 /{f=1; next} /^Form /{f=0} f && $1 == l && $NF > 0 {ok=1} END {exit !ok}' "$work/out" ||
      fail "line $line of form 1 is not positive in $R"
  done
  [ "$(md5sum < "$R")" = "$before" ] || fail "$R changed"
  n=$((n + 1))
done
[ "$n" = 5 ] || fail "expected 5 VEP returns, found $n"

# A ZUB return has no form calculations.
fixture zub "$work/zub"
fixture returns "$work/zub" --count 1
R=$(ls "$work/zub" | grep -i 'US$' | head -1)
"$D" --recalc "$work/zub" "$work/zub/$R" > /dev/null 2> "$work/err" && fail "--recalc of a ZUB return succeeded"
grep -q 'ZUB' "$work/err" || fail "ZUB refusal: no message"
echo OK
