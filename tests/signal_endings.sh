#!/usr/bin/env bash
# The report survives every ending: Ctrl-C in phase 2 and SIGTERM in phase
# 3 of 800 returns end with 130 / 143, one row for every return, a row
# transferred exactly where the run wrote the VEP return, and every ZUB
# return that differs from its bytes before the run has them in ORIGINAL;
# keys running out at "Transfer Finished !!", and (in a terminal) Ctrl-C
# and the terminal closed there, leave a report in which every return is
# transferred.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_programs Zub2Asc Asc2Vep taxfixture
make_work signal_endings
mkdir "$work/zub" "$work/vep" "$work/before"
fixture zub "$work/zub"
fixture vep "$work/vep"
fixture returns "$work/before" --count 800 --seed 7 --extras
s="$work/src" t="$work/out"
(cd "$work/before" && ls | sort | sed 's/$/\r/') >"$work/vep/Transfer.ssn"
fresh() { rm -rf "$s" "$t"; cp -a "$work/before" "$s"; mkdir "$t"; rm -f "$work/vep/Transfer.csv" "$work/vep/Transfer.txt"; }

check() {  # check LABEL: the report's rows against what the run left
  python3 - "$work" "$1" <<'PY' || fail "$1: the report"
import csv, filecmp, os, sys
work, label = sys.argv[1], sys.argv[2]
rows = list(csv.reader(open(work + "/vep/Transfer.csv", newline="", encoding="utf-8")))[1:]
names = sorted(os.listdir(work + "/before"))
assert [r[0] for r in rows] == names, f"{len(rows)} rows for {len(names)} returns"
for r in rows:
    written = os.path.exists(work + "/out/" + r[1])
    assert (r[2] == "transferred") == written, (r[0], r[2], written)
    if not filecmp.cmp(work + "/src/" + r[0], work + "/before/" + r[0], shallow=False):
        assert filecmp.cmp(work + "/src/ORIGINAL/" + r[0], work + "/before/" + r[0], shallow=False), r[0]
print(label, sum(r[2] == "transferred" for r in rows), "transferred of", len(rows))
PY
}

# signal_when SIGNAL WATCH: a headless run, the signal sent to it (by its
# process id) once WATCH is true; sets rc.
signal_when() {
  local sig="$1" watch="$2" i
  (cd "$work/vep" && exec "$bin/Zub2Asc" "$work/zub/,$s/,$t/" </dev/null >"$work/out.txt" 2>&1) &
  local pid=$!
  for ((i = 0; i < 600; i++)); do
    if eval "$watch"; then break; fi
    sleep 0.05
  done
  kill "-$sig" "$pid" 2>/dev/null || true
  rc=0
  wait "$pid" || rc=$?
}
fresh
signal_when INT '[ "$(ls "$t" | wc -l)" -ge 100 ]'
[ "$rc" = 130 ] || fail "Ctrl-C in phase 2: exit code $rc: $(cat "$work/out.txt")"
grep -q "^Transferred 0 of 800 returns" "$work/out.txt" || fail "Ctrl-C in phase 2: no summary line"
grep -q "ended by Ctrl-C (SIGINT) in phase 2" "$work/vep/Transfer.csv" || fail "Ctrl-C in phase 2: no reason"
check "Ctrl-C in phase 2"

fresh
signal_when TERM '[ "$(ls "$t" | grep -c PR)" -ge 50 ]'
[ "$rc" = 143 ] || fail "SIGTERM in phase 3: exit code $rc: $(cat "$work/out.txt")"
grep -q "ended by SIGTERM in phase 3" "$work/vep/Transfer.csv" || fail "SIGTERM in phase 3: no reason"
check "SIGTERM in phase 3"

# ---- at "Transfer Finished !!" ----
find "$work/before" -name "*US" | sort | tail -n +21 | xargs rm -f  # 20 returns
(cd "$work/before" && ls | sort | sed 's/$/\r/') >"$work/vep/Transfer.ssn"
fresh
rc=0
(cd "$work/vep" && "$bin/Zub2Asc" "$work/zub/,$s/,$t/" </dev/null >"$work/out.txt" 2>&1) || rc=$?
[ "$rc" = 1 ] || fail "no keys at the last box: exit code $rc"
grep -q "no keyboard input left at: Transfer Finished" "$work/out.txt" || fail "no keys at the last box: $(cat "$work/out.txt")"
check "no keys at the last box"
[ -z "$(cut -d, -f3 "$work/vep/Transfer.csv" | tail -n +2 | grep -v transferred)" ] || fail "no keys at the last box: not all transferred"

command -v tmux >/dev/null 2>&1 || { echo "signal endings: ok (no tmux: the terminal runs skipped)"; exit 0; }
need_tmux
for how in ctrl-c close; do
  fresh
  tm -f /dev/null new-session -d -s "$how" -x 80 -y 25 -c "$work/vep" \
    "env TERM=screen PATH='$bin:/usr/bin:/bin' '$bin/Zub2Asc' '$work/zub/,$s/,$t/'; echo \$? >'$work/rc.$how'; sleep 30"
  wait_screen "$how" "Transfer Finished !!" 600 || fail "$how: the last box never came"
  if [ "$how" = ctrl-c ]; then
    tm send-keys -t "$how" C-c
    wait_file "$work/rc.$how" || fail "ctrl-c: the program did not end"
    [ "$(cat "$work/rc.$how")" = 130 ] || fail "ctrl-c at the last box: exit code $(cat "$work/rc.$how")"
  else
    tm kill-session -t "$how"
    sleep 1
  fi
  check "$how at the last box"
  [ -z "$(cut -d, -f3 "$work/vep/Transfer.csv" | tail -n +2 | grep -v transferred)" ] || fail "$how at the last box: not all transferred"
done
echo "signal endings: ok"
