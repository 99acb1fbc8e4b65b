#!/usr/bin/env bash
# Terminals that cannot show the screen, in a real terminal (tmux): with
# TERM=dumb or TERM unset, every program that draws says so in one line on
# standard error and ends with exit code 1, draws nothing and leaves the
# current directory as it was. On a terminal without an alternate screen
# (TERM=linux) the lines a phase writes for after its screen still reach
# the shell when the next phase draws.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_tmux
make_work zv_term
on_fail() { tm capture-pane -p -S -100 -t t 2>/dev/null; }

vep="$work/vep"
mkdir -p "$vep"
fixture vep "$vep"
fixture zub "$vep"
fixture returns "$vep" --count 2 --seed 3
ls -lA --time-style=full-iso "$vep" >"$work/before"

# Windows are made with a session target that ends in ':' (the next free
# index): a bare name may also be read as the start of a window's name, and
# a new window is briefly named "tmux", the program that starts it.
tm new-session -d -s t -x 80 -y 25 "sleep 600"
tm set -g escape-time 0
n=0
for prog in transfer Zub2Asc Asc2Vep screencheck; do
  for term in dumb unset; do
    n=$((n + 1))
    setterm="env TERM=dumb"
    [[ "$term" == unset ]] && setterm="env -u TERM"
    tm new-window -t t: -n "w$n" \
      "cd '$vep' && $setterm '$bin/$prog' 'C:\\,C:\\,C:\\' 2>'$work/err$n'; echo \$? >'$work/rc$n'; sleep 600"
    wait_file "$work/rc$n" 300 || fail "no $work/rc$n"
    [[ "$(cat "$work/rc$n")" == 1 ]] || fail "$prog, TERM $term: exit code $(cat "$work/rc$n")"
    [[ "$(wc -l <"$work/err$n")" == 1 ]] || fail "$prog, TERM $term: stderr $(cat "$work/err$n")"
    if [[ "$term" == dumb ]]; then
      grep -qF "The terminal (TERM=dumb) cannot place the cursor" "$work/err$n" || fail "$prog: $(cat "$work/err$n")"
    else
      grep -qF "TERM is not set" "$work/err$n" || fail "$prog: $(cat "$work/err$n")"
    fi
    # Nothing drawn: no frame, no title, the terminal's modes untouched.
    screen="$(tm capture-pane -p -t "t:w$n")"
    grep -q '[═║╔]\|TRANSFER\|CHECK' <<<"$screen" && fail "$prog, TERM $term: something was drawn"
    [[ "$(tm display -p -t "t:w$n" '#{alternate_on}')" == 0 ]] || fail "$prog: alternate screen left on"
  done
done
ls -lA --time-style=full-iso "$vep" >"$work/after"
diff "$work/before" "$work/after" >/dev/null || fail "the directory changed: $(diff "$work/before" "$work/after")"

# TERM=linux has no alternate screen: phase 1's "Loading Pass #2" line must
# not be drawn over by phase 2 and 3, which write their own lines after it.
# Each key is typed once its prompt shows: keys typed before the program
# takes the terminal are discarded with the rest of the typed-ahead input.
tm new-window -t t: -n chain \
  "cd '$vep' && TERM=linux PATH='$bin:/usr/bin:/bin' '$bin/transfer'; echo \$? >'$work/rc_chain'; sleep 600"
for prompt in "ZUB Program files are located" "ZUB data files are located" "VEP data files will be located"; do
  wait_screen t:chain "$prompt" 600 || fail "chain on TERM=linux: no prompt \"$prompt\""
  tm send-keys -t t:chain Enter
done
wait_screen t:chain "Transfer Finished" 600 || fail "chain on TERM=linux: no closing box"
tm send-keys -t t:chain x
wait_file "$work/rc_chain" 300 || fail "no $work/rc_chain"
[[ "$(cat "$work/rc_chain")" == 0 ]] || fail "chain on TERM=linux: exit code $(cat "$work/rc_chain")"
history="$(tm capture-pane -p -S -200 -t t:chain)"
grep -qF "Loading Pass #2, wait one moment...." <<<"$history" || fail "phase 1's line was lost"
grep -qF "Loading Pass #3" <<<"$history" || fail "phase 2's line was lost"

# ./run-demo checks the terminal as the programs do, before it writes the
# sample folder.
src="${ZV_SRC:?ZV_SRC must name the source folder}"
tm new-session -d -s small -x 60 -y 20 "sleep 600"
n=0
while IFS='|' read -r session setterm said; do
  n=$((n + 1))
  tm new-window -t "$session:" -n "demo$n" \
    "ZV_BIN='$bin' $setterm '$src/run-demo' '$work/demo$n' 2>'$work/demo_err$n'; echo \$? >'$work/demo_rc$n'; sleep 600"
  wait_file "$work/demo_rc$n" 300 || fail "no $work/demo_rc$n"
  [[ "$(cat "$work/demo_rc$n")" == 1 ]] || fail "run-demo ($said): exit code $(cat "$work/demo_rc$n")"
  grep -qF "$said" "$work/demo_err$n" || fail "run-demo ($said): $(cat "$work/demo_err$n")"
  [[ -e "$work/demo$n" ]] && fail "run-demo ($said) wrote its folder"
done <<'RUNS'
small|env|The terminal is 60 x 20; this program needs at least 80 x 25.
t|env TERM=dumb|The terminal (TERM=dumb) cannot place the cursor
t|env -u TERM|TERM is not set
RUNS
echo "terminal types: ok"
