#!/usr/bin/env bash
# What a person sees while the returns are worked on: a transfer of a few
# thousand returns runs in a real terminal (an isolated tmux server,
# 80 x 25) and is stopped (SIGSTOP) at random moments; each time, once the
# terminal has shown all the program sent, the screen is read and the
# program let go on (SIGCONT). In each phase at least three screens in
# four must name a return ("Transferring NAME" in the progress box), not
# an empty box or the title alone between two returns. The count of
# screens is the test; no time is measured. ZV_SAMPLE_RETURNS sets the
# number of returns (default 2000); the counts are printed.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_programs transfer Zub2Asc Asc2Vep taxfixture
need_tmux
make_work samples
on_fail() {
  echo "--- screen ---"
  tm capture-pane -p -t main 2>/dev/null
}

count="${ZV_SAMPLE_RETURNS:-2000}"
mkdir -p "$work/DATA" "$work/OUT"
fixture zub "$work"
fixture vep "$work"
fixture returns "$work/DATA" --count "$count" --seed 11

tm new-session -d -s main -x 80 -y 25 \
  "cd '$work' && PATH='$bin':\"\$PATH\" '$bin/transfer'; echo \$? >'$work/rc'; sleep 600"
tm set -g escape-time 0
wait_screen main "ZUB Program files are located" 600 || fail "no first prompt"
tm send-keys -t main Enter
wait_screen main "ZUB data files are located" 600 || fail "no second prompt"
tm send-keys -t main -l DATA
tm send-keys -t main Enter
wait_screen main "VEP data files will be located" 600 || fail "no third prompt"
tm send-keys -t main -l OUT
tm send-keys -t main Enter

shell_pid="$(tm display-message -p -t main '#{pane_pid}')"
pid="$(pgrep -P "$shell_pid" | head -n 1)"
[ -n "$pid" ] || fail "no program runs in the pane"

declare -A named=([2]=0 [3]=0) total=([2]=0 [3]=0)
# Samples until the closing box; the program is always let go on, also
# when the test fails.
trap 'kill -CONT "$pid" 2>/dev/null || true; zv_cleanup' EXIT
while :; do
  # A random moment: 20 to 270 ms after the program went on.
  sleep "0.$(printf '%03d' $((20 + RANDOM % 250)))"
  kill -STOP "$pid" 2>/dev/null || break
  sleep 0.15  # the terminal shows what was sent before the stop
  screen="$(tm capture-pane -p -t main)"
  kill -CONT "$pid" 2>/dev/null || break
  grep -qF "Transfer Finished" <<<"$screen" && break
  phase=""
  grep -qF "(PHASE 2)" <<<"$screen" && phase=2
  grep -qF "(PHASE 3)" <<<"$screen" && phase=3
  [ -n "$phase" ] || continue
  total[$phase]=$((total[$phase] + 1))
  if grep -qE "Transferring [0-9]{8}\.[0-9]US" <<<"$screen"; then
    named[$phase]=$((named[$phase] + 1))
  fi
done
wait_screen main "Transfer Finished !!" 1800 || fail "the run did not reach its closing box"
tm send-keys -t main Enter
wait_file "$work/rc" 600 || fail "transfer did not end"
[ "$(cat "$work/rc")" = 0 ] || fail "exit code $(cat "$work/rc")"

for phase in 2 3; do
  echo "phase $phase: ${named[$phase]} of ${total[$phase]} screens name a return"
done
for phase in 2 3; do
  [ "${total[$phase]}" -ge 8 ] || fail "only ${total[$phase]} screens caught in phase $phase"
  [ $((4 * named[$phase])) -ge $((3 * total[$phase])) ] ||
    fail "phase $phase: only ${named[$phase]} of ${total[$phase]} screens name a return"
done
