#!/bin/bash
# Zub2Asc on a terminal (tmux) gives the same files and exit code as
# without one, and its lines on standard output are seen once the screen
# is left.
set -u
. "$(dirname "$0")/lib.sh"
need_tmux
make_work zub2asc_term
on_fail() { tm capture-pane -p 2>/dev/null; }

mkdir -p "$work/bin" "$work/zub" "$work/data" "$work/new" "$work/new2"
cp "$bin/Zub2Asc" "$work/bin/"
fixture zub "$work/zub"
# Phase 2 converts only where phase 3 can run: the VEP program files in the
# current directory and a stand-in for Asc2Vep beside the program.
fixture vep "$work"
printf '#!/bin/sh\nexit 0\n' > "$work/bin/Asc2Vep" && chmod +x "$work/bin/Asc2Vep"
fixture returns "$work/data" --count 5 --seed 31
( cd "$work/data" && ls ) | sed 's/$/\r/' > "$work/Transfer.ssn"
cp -r "$work/data" "$work/data2"

tm new-session -d -x 80 -y 25 \
  "cd '$work' && PATH=/usr/bin:/bin ./bin/Zub2Asc 'zub,data,new'; echo \"rc=\$?\" > rc.txt; sleep 120"
wait_file "$work/rc.txt" 1200 || fail "no end on the terminal"
[ "$(cat "$work/rc.txt")" = "rc=0" ] || fail "terminal run: $(cat "$work/rc.txt")"
tm capture-pane -p | grep -q "Loading Pass #3, wait one moment" || fail "closing line not shown"

( cd "$work" && PATH=/usr/bin:/bin ./bin/Zub2Asc 'zub,data2,new2' </dev/null >out.txt 2>&1 ) || fail "headless run"
grep -q "Loading Pass #3, wait one moment" "$work/out.txt" || fail "headless closing line"
[ "$(ls "$work/new" | wc -l)" -eq 5 ] || fail "terminal run wrote $(ls "$work/new" | wc -l) Asc files"
for f in "$work/new/"*; do
  cmp -s "$f" "$work/new2/$(basename "$f")" || fail "$(basename "$f") differs between terminal and headless runs"
done
for f in "$work/data/"*.?US; do
  cmp -s "$f" "$work/data2/$(basename "$f")" || fail "return $(basename "$f") differs between the runs"
done
echo "ok"
