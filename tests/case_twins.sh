#!/usr/bin/env bash
# Names that differ only in letter case are never guessed:
#  - folders "smith" and "Smith" (and a target "out" beside "Out"), typed
#    at a prompt (which upper-cases): a box names them and the prompt asks
#    again (in a real terminal, tmux); given in the transfer parameter: one
#    line and exit code 1, nothing changed;
#  - returns whose names differ only in case, national letters too
#    ("1234567é.1US", "1234567É.1US"): every one of them is not-listed, none
#    is converted; the other returns move.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
make_work case_twins
v="$work/vep" t="$work/tgt"
fixture vep "$v"
fixture zub "$v"
mkdir "$t" "$work/tz" "$work/tz/out" "$work/tz/Out" "$work/smith" "$work/Smith"
fixture returns "$work/smith" --count 1 --seed 51
fixture returns "$work/Smith" --count 1 --seed 52
snapshot() { find "$work" -path "$v" -prune -o -type f -print0 | sort -z | xargs -0 md5sum; }
before="$(snapshot)"

# ---- In the transfer parameter ----------------------------------------------
for case in "Zub2Asc|$v/,$work/SMITH/,$t/|SMITH" "Asc2Vep|$v/,$work/smith/,$work/TZ/OUT/|OUT"; do
  IFS='|' read -r program param what <<<"$case"
  status=0
  out="$(cd "$v" && printf 'x' | "$bin/$program" "$param" 2>&1)" || status=$?
  out="$(tr -d '\r' <<<"$out")"
  [ "$status" = 1 ] || fail "$program $param: exit code $status: $out"
  grep -q "The directory .*$what/.* is ambiguous: several folders match it without regard to case" <<<"$out" ||
    fail "$program $param: $out"
  [ "$(snapshot)" = "$before" ] || fail "$program $param changed files: $(diff <(snapshot) <(echo "$before"))"
done

# ---- At a prompt, in a real terminal ------------------------------------------
if command -v tmux >/dev/null 2>&1; then
  need_tmux
  on_fail() { tm capture-pane -p -t t 2>/dev/null; }
  tm new-session -d -s t -x 80 -y 25 "cd '$v' && PATH='$bin:/usr/bin:/bin' '$bin/transfer'; echo \$? >'$v/rc'; sleep 600"
  tm set -g escape-time 0
  wait_screen t "ZUB" || fail "no first prompt"
  tm send-keys -t t Enter
  sleep 0.5
  tm send-keys -t t C-DC "$work/smith" Enter
  wait_screen t "Several folders have this name" || fail "no box for the ambiguous source"
  screen="$(tm capture-pane -p -t t)"
  grep -q "Smith" <<<"$screen" && grep -q "smith" <<<"$screen" || fail "the box does not name both: $screen"
  grep -q "start from inside the one you mean" <<<"$screen" || fail "the box gives no advice: $screen"
  tm send-keys -t t x
  sleep 0.5
  tm send-keys -t t Escape
  wait_screen t "Transfer Aborted" || fail "the prompt did not come again"
  tm send-keys -t t x
  wait_file "$v/rc" 100 || fail "transfer did not end"
  [ "$(snapshot)" = "$before" ] || fail "the prompt run changed files"
fi

# ---- Returns that differ only in case ------------------------------------------
s="$work/src"
fixture returns "$s" --count 3 --seed 53
mapfile -t names < <(cd "$s" && ls | sort)
mv "$s/${names[0]}" "$s/1234567$(printf '\xc3\xa9').1US"
cp "$s/1234567$(printf '\xc3\xa9').1US" "$s/1234567$(printf '\xc3\x89').1US"
mv "$s/${names[1]}" "$s/abcdefgh.1us"
cp "$s/abcdefgh.1us" "$s/ABCDEFGH.1US"
cp -a "$s" "$work/src.before"
status=0
out="$(cd "$v" && printf '\033[3;5~%s\r\033[3;5~%s\r\033[3;5~%s\rAx' "$v" "$s" "$t" |
  PATH="$bin:$PATH" "$bin/transfer" 2>&1)" || status=$?
[ "$status" -le 1 ] || fail "the transfer with case twins: exit code $status: $out"
for n in "1234567$(printf '\xc3\xa9').1US" "1234567$(printf '\xc3\x89').1US" abcdefgh.1us ABCDEFGH.1US; do
  grep -q "^$n,.*,not-listed,.*the same name in another letter case" "$v/Transfer.csv" ||
    fail "$n is not not-listed: $(cat "$v/Transfer.csv")"
  cmp -s "$s/$n" "$work/src.before/$n" || fail "$n was rewritten"
done
grep -q "^${names[2]},.*,transferred," "$v/Transfer.csv" || fail "the sound return did not move: $(cat "$v/Transfer.csv")"
[ "$(find "$t" -iname '1234567*' -o -iname 'abcdefgh*' | wc -l)" = 0 ] || fail "a case twin was converted: $(ls "$t")"
echo "case twins: ok"
