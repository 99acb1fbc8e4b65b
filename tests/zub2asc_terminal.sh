#!/bin/bash
# Zub2Asc on a terminal (tmux) gives the same files and exit code as
# without one, and its lines on standard output are seen once the screen
# is left.
set -u
BIN=${ZV_BIN:?ZV_BIN must name the program folder}
command -v tmux >/dev/null || { echo "tmux not installed: skipped"; exit 0; }
T=$(mktemp -d /tmp/zub2asc_term.XXXXXX)
SOCK="zub2asc_term_$$"
cleanup() { tmux -L "$SOCK" kill-server 2>/dev/null; rm -rf "$T"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; tmux -L "$SOCK" capture-pane -p 2>/dev/null; exit 1; }

mkdir -p "$T/bin" "$T/zub" "$T/data" "$T/new" "$T/new2"
cp "$BIN/Zub2Asc" "$T/bin/"
"$BIN/taxfixture" zub "$T/zub" >/dev/null || fail "taxfixture zub"
# Phase 2 converts only where phase 3 can run: the VEP program files in the
# current directory and a stand-in for Asc2Vep beside the program.
"$BIN/taxfixture" vep "$T" >/dev/null || fail "taxfixture vep"
printf '#!/bin/sh\nexit 0\n' > "$T/bin/Asc2Vep" && chmod +x "$T/bin/Asc2Vep"
"$BIN/taxfixture" returns "$T/data" --count 5 --seed 31 >/dev/null || fail "taxfixture returns"
( cd "$T/data" && ls ) | sed 's/$/\r/' > "$T/Transfer.ssn"
cp -r "$T/data" "$T/data2"

tmux -L "$SOCK" -f /dev/null new-session -d -x 80 -y 25 \
  "cd '$T' && PATH=/usr/bin:/bin ./bin/Zub2Asc 'zub,data,new'; echo \"rc=\$?\" > rc.txt; sleep 120"
for _ in $(seq 1 1200); do [ -s "$T/rc.txt" ] && break; sleep 0.1; done
[ -s "$T/rc.txt" ] || fail "no end on the terminal"
[ "$(cat "$T/rc.txt")" = "rc=0" ] || fail "terminal run: $(cat "$T/rc.txt")"
tmux -L "$SOCK" capture-pane -p | grep -q "Loading Pass #3, wait one moment" || fail "closing line not shown"

( cd "$T" && PATH=/usr/bin:/bin ./bin/Zub2Asc 'zub,data2,new2' </dev/null >out.txt 2>&1 ) || fail "headless run"
grep -q "Loading Pass #3, wait one moment" "$T/out.txt" || fail "headless closing line"
[ "$(ls "$T/new" | wc -l)" -eq 5 ] || fail "terminal run wrote $(ls "$T/new" | wc -l) Asc files"
for f in "$T/new/"*; do
  cmp -s "$f" "$T/new2/$(basename "$f")" || fail "$(basename "$f") differs between terminal and headless runs"
done
for f in "$T/data/"*; do
  cmp -s "$f" "$T/data2/$(basename "$f")" || fail "return $(basename "$f") differs between the runs"
done
echo "ok"
