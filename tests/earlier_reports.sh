#!/usr/bin/env bash
# A run never replaces an earlier run's report: the pair that stands is
# kept as Transfer-YYYYMMDD-HHMMSS.csv/.txt (the earlier run's date line),
# byte for byte, and a declined return's row names the kept report of the
# run that moved it, through later runs that declined it too. A file at
# Transfer.txt that is no report is kept the same way (by its date).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_programs transfer Zub2Asc Asc2Vep taxfixture
make_work earlier_reports
mkdir "$work/zub" "$work/vep" "$work/data" "$work/out"
fixture zub "$work/zub"
fixture vep "$work/vep"
fixture returns "$work/data" --count 3 --seed 31
names=($(cd "$work/data" && ls | sort))
k='\033[3;5~'"$work/zub"'\r\033[3;5~'"$work/data"'\r\033[3;5~'"$work/out"'\r'
run() { (cd "$work/vep" && printf "$k$1" | PATH="$bin:$PATH" "$bin/transfer" >"$work/out.txt" 2>&1) || fail "run: $(cat "$work/out.txt")"; }
stamp() { sed -n 's/^Date and time: *\([0-9-]*\) \([0-9:]*\)\r$/\1\2/p' "$1" | tr -d ':-' | sed 's/^\(........\)/\1-/'; }

echo "my notes" >"$work/vep/Transfer.txt"
touch -d '2026-03-04 05:06:07' "$work/vep/Transfer.txt"
run 'Ax'
[ "$(cat "$work/vep/Transfer-20260304-050607.txt")" = "my notes" ] || fail "the notes at Transfer.txt were not kept"
cp "$work/vep/Transfer.csv" "$work/first.csv"
cp "$work/vep/Transfer.txt" "$work/first.txt"
first="Transfer-$(stamp "$work/first.txt")"
sleep 1
rm "$work/out/${names[2]%US}PR"
run 'nnx'  # the first two declined, the third moved again
cmp -s "$work/vep/$first.csv" "$work/first.csv" || fail "the first run's CSV was not kept as $first.csv"
cmp -s "$work/vep/$first.txt" "$work/first.txt" || fail "the first run's Transfer.txt was not kept as $first.txt"
for n in "${names[0]}" "${names[1]}"; do
  grep -qF "$n,${n%US}PR,declined,,,,,,,,,,,moved by an earlier run: its report is kept as $first.csv," \
    "$work/vep/Transfer.csv" || fail "$n: the declined row does not name $first.csv: $(cat "$work/vep/Transfer.csv")"
done
sleep 1
rm "$work/out/${names[2]%US}PR"
run 'nnx'  # declined again: the first two still name the run that moved them
for n in "${names[0]}" "${names[1]}"; do
  grep -qF "$n,${n%US}PR,declined,,,,,,,,,,,moved by an earlier run: its report is kept as $first.csv," \
    "$work/vep/Transfer.csv" || fail "third run: $n does not name $first.csv"
done
[ "$(ls "$work/vep" | grep -c '^Transfer-.*\.csv$')" = 2 ] || fail "kept reports: $(ls "$work/vep")"
echo "earlier reports: ok"
