#!/usr/bin/env bash
# Two transfers at once. Run A is started from its VEP program directory,
# types its three directories and waits at phase 3's closing box, holding
# its directories. While it waits, a second transfer from the same VEP
# program directory, and phase 2 started by hand with a directory of its
# own that shares only A's source or only A's target, are each refused
# with exit code 1 and write nothing; in a real terminal (tmux) the refusal
# is one message box. Then A ends with all its returns.
# Where the file system cannot lock (flock fails, by tests/faults_shim.c),
# a run goes on after one warning line.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_tmux
make_work concurrent
a_pid=""
cleanup() {
  if [ -n "$a_pid" ]; then kill "$a_pid" 2>/dev/null || true; fi
  zv_cleanup
}
trap cleanup EXIT
on_fail() { if [ -f "$work/a.out" ]; then cat "$work/a.out"; fi; }

count=30
fixture zub "$work/zub"
fixture vep "$work/vep"
fixture vep "$work/vep2"
fixture returns "$work/src" --count "$count" --seed 7
fixture returns "$work/src2" --count 3 --seed 8
mkdir "$work/tgt" "$work/tgt2"

# The keys of one transfer: each prompt's default cleared (Ctrl+Delete),
# the directory typed, Enter.
keys() { printf '\e[3;5~%s\r\e[3;5~%s\r\e[3;5~%s\r' "$work/zub" "$work/src" "$work/tgt"; }
snapshot() { (cd "$work" && find vep vep2 tgt tgt2 src src2 -type f -print0 | sort -z | xargs -0 md5sum); }

mkfifo "$work/a.keys"
(cd "$work/vep" && exec env PATH="$bin:$PATH" "$bin/transfer" <"$work/a.keys" >"$work/a.out" 2>&1) &
a_pid=$!
exec 3>"$work/a.keys"
keys >&3
# A is at its closing box once its marker and every return are there.
for _ in $(seq 600); do
  n=$(ls "$work/tgt" | grep -c '\.1PR$' || true)
  [ -f "$work/vep/Transfer.OK" ] && [ "$n" = "$count" ] && break
  kill -0 "$a_pid" 2>/dev/null || fail "run A ended early"
  sleep 0.1
done
sleep 0.5
kill -0 "$a_pid" 2>/dev/null || fail "run A ended before its closing box"
before="$(snapshot)"

expect_refused() {  # expect_refused WHAT DIR COMMAND...
  local what="$1" dir="$2"
  shift 2
  local status=0 out
  out="$(cd "$dir" && { keys; printf 'xxxx'; } | env PATH="$bin:$PATH" "$@" 2>&1)" || status=$?
  [ "$status" = 1 ] || fail "$what: exit code $status, not 1: $out"
  grep -q 'Another transfer is using that directory' <<<"$out" || fail "$what: no refusal line: $out"
  [ "$(snapshot)" = "$before" ] || fail "$what: files were written"
}
expect_refused "same VEP program directory" "$work/vep" "$bin/transfer"
expect_refused "shared source" "$work/vep2" "$bin/Zub2Asc" "$work/zub/,$work/src/,$work/tgt2/"
expect_refused "shared target" "$work/vep2" "$bin/Asc2Vep" "$work/zub/,$work/src2/,$work/tgt/"
expect_refused "shared target (phase 2)" "$work/vep2" "$bin/Zub2Asc" "$work/zub/,$work/src2/,$work/tgt/"
[ ! -e "$work/vep2/TaxOpt.us0" ] || fail "a refused run wrote an options file"

# In a terminal: one box, a key closes it, exit code 1, nothing written.
tm new-session -d -s t -x 80 -y 25 -c "$work/vep" \
  "env -i HOME='$work' PATH='$bin:/usr/bin:/bin' TERM=screen bash --norc --noprofile -c '\"$bin/transfer\"; echo EXIT:\$?; sleep 30'"
tm set -g escape-time 0
# Waits (at most about 10 s) until the screen shows TEXT; sets shown.
wait_shown() {
  wait_screen t "$1" 100 || true
  shown="$(tm capture-pane -p -t t)"
}
wait_shown 'Another transfer is using that directory'
grep -q 'Another transfer is using that directory' <<<"$shown" || fail "no box in the terminal: $shown"
[ "$(grep -c 'Another transfer' <<<"$shown")" = 1 ] || fail "more than one box: $shown"
grep -qF "$work/vep" <<<"$shown" || fail "the box does not name the directory: $shown"
tm send-keys -t t x
wait_shown 'EXIT:'
grep -q 'EXIT:1' <<<"$shown" || fail "the terminal run did not end with exit code 1: $shown"
[ "$(snapshot)" = "$before" ] || fail "the terminal run wrote files"
tm kill-server 2>/dev/null || true

printf 'x' >&3
exec 3>&-
status=0
wait "$a_pid" || status=$?
a_pid=""
[ "$status" = 0 ] || fail "run A: exit code $status"
n=$(ls "$work/tgt" | grep -c '\.1PR$' || true)
[ "$n" = "$count" ] || fail "run A: $n of $count VEP returns"
for f in "$work"/tgt/*.1PR; do "$bin/taxdump" "$work/vep" "$f" >/dev/null || fail "$f does not load"; done

# Once A has ended, its directories are free again.
status=0
out="$(cd "$work/vep2" && env PATH="$bin:$PATH" "$bin/Zub2Asc" "$work/zub/,$work/src2/,$work/tgt/" </dev/null 2>&1)" ||
  status=$?
grep -q 'Another transfer' <<<"$out" && fail "a lock outlived its run: $out"
# A file system that cannot lock: one warning line, and the run goes on.
need_shim
rm -rf "$work/tgt3" && mkdir "$work/tgt3"
(cd "$work/src2" && ls) | sed "s/$/\r/" >"$work/vep2/Transfer.ssn"
status=0
out="$(cd "$work/vep2" && printf 'x' | env PATH="$bin:$PATH" ZV_FAULT_NO_FLOCK=1 LD_PRELOAD="$shim" \
  "$bin/Zub2Asc" "$work/zub/,$work/src2/,$work/tgt3/" 2>&1)" || status=$?
c=$(grep -c 'cannot be locked' <<<"$out" || true)
[ "$c" = 2 ] || fail "without locks: $c warning lines (one per phase), not 2: $out"
n=$(ls "$work/tgt3" | grep -c 'PR$' || true)
[ "$n" = 3 ] || fail "without locks: $n of 3 VEP returns: $out"
echo "concurrent runs: ok"
