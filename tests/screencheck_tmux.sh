#!/usr/bin/env bash
# The screen and keyboard as a person meets them: screencheck runs in a
# tmux pane of exactly 80 x 25; tmux types keys in the forms a terminal
# sends them and the pane is read back. Also: a terminal smaller than
# 80 x 25 is refused with one line on standard error, and keys piped into
# standard input script a run without a terminal.
set -u

. "$(dirname "$0")/lib.sh"
need_tmux
PROG="$bin/screencheck"
[ -x "$PROG" ] || fail "$PROG not built"
make_work screencheck

# Every check runs; the failed ones are counted and reported at the end.
failures=0
note_failure() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

tm new-session -d -s big -x 80 -y 25 "env -i PATH=/usr/bin:/bin TERM=screen HOME=$work PS1=zv-prompt: bash --norc --noprofile"
tm set -g escape-time 0
tm set -g status off
tm resize-window -t big -x 80 -y 25 >/dev/null 2>&1
wait_screen big 'zv-prompt:' || note_failure "no shell prompt"
tm send-keys -t big "echo MARKER-before-run; $PROG; echo \$? > $work/rc" Enter

if ! wait_screen big "SCREEN AND KEYBOARD CHECK"; then
  note_failure "the title window did not appear"
  tm capture-pane -p -t big
  exit 1
fi
screen=$(tm capture-pane -p -t big)
row() { sed -n "$1p" <<<"$screen"; }
[[ $(row 1) == "╒"*"═╕" ]] || note_failure "title frame top: $(row 1)"
[[ $(row 5) == "╘"*"═╛" ]] || note_failure "title frame bottom: $(row 5)"
[[ $(row 7) == "         ╒"*"╕" ]] || note_failure "window frame top: $(row 7)"
[[ $(row 8) == "         │"*"│"* ]] || note_failure "window frame side: $(row 8)"
[[ $(row 22) == "         ╘"*"╛"* ]] || note_failure "window frame bottom: $(row 22)"
grep -qF '?' <<<"$screen" && note_failure "a character came out as '?'"
grep -qF 'Group 10' <<<"$screen" || note_failure "the attribute groups are not shown"
# The shadow: one column right of the frame and the row below it, dim
# white on black over the blue background.
# (The SGR codes tmux reports may come one per sequence or combined.)
coloured=$(tm capture-pane -p -e -t big)
crow() { sed -n "$1p" <<<"$coloured"; }
black_bg=$'(\e\\[([0-9]+;)*(40|37)(;[0-9]+)*m)+'
grep -qE "│${black_bg} " <<<"$(crow 8)" || note_failure "no shadow right of the window"
grep -qE "${black_bg} {60}" <<<"$(crow 23)" || note_failure "no shadow below the window"
[ "$(tm capture-pane -p -t big | wc -l)" -le 25 ] || note_failure "more than 25 rows"

# key name | line the program must show
while IFS='|' read -r key expect; do
  tm send-keys -t big "$key"
  wait_screen big "$expect" || note_failure "$key: expected '$expect', got '$(tm capture-pane -p -t big | sed -n 21p)'"
  tm send-keys -t big F1  # a different line in between, so a repeat is seen
  wait_screen big "key 3B00 cmd 12 shift 0" || note_failure "F1 after $key"
done <<'KEYS'
F7|key 4100 cmd 18 shift 0
S-F6|key 5900 cmd 17 shift 3
M-F7|key 6E00 cmd 18 shift 1
C-Left|key 7300 cmd 05 shift 2
C-t|key 1414 cmd 00 shift 2
KPEnter|key E00D cmd 11 shift 0
a|key 1E61 cmd 00 shift 0
KP7|key 4737 cmd 00 shift 0
S-Home|key 4700 cmd 01 shift 0
KEYS

tm send-keys -t big Escape Escape
if wait_file "$work/rc"; then
  [ "$(cat "$work/rc")" = 0 ] || note_failure "exit code $(cat "$work/rc"), expected 0"
else
  note_failure "screencheck did not end after Esc Esc"
fi
after=$(tm capture-pane -p -t big)
grep -qF "MARKER-before-run" <<<"$after" || note_failure "the user's screen is not back"
grep -qF "SCREEN AND KEYBOARD CHECK" <<<"$after" && note_failure "the program's screen stayed"

# --- a smaller terminal: one line on standard error, exit code 1 ----------
tm new-session -d -s small -x 60 -y 20 "env -i PATH=/usr/bin:/bin TERM=screen HOME=$work PS1=zv-prompt: bash --norc --noprofile"
tm resize-window -t small -x 60 -y 20 >/dev/null 2>&1
wait_screen small 'zv-prompt:' || note_failure "no shell prompt (small)"
tm send-keys -t small "$PROG 2>$work/err; echo \$? > $work/rc2" Enter
if wait_file "$work/rc2"; then
  [ "$(cat "$work/rc2")" = 1 ] || note_failure "small terminal: exit code $(cat "$work/rc2"), expected 1"
  [ "$(wc -l <"$work/err")" = 1 ] || note_failure "small terminal: expected one line, got: $(cat "$work/err")"
  grep -qF "80 x 25" "$work/err" || note_failure "small terminal: unclear message: $(cat "$work/err")"
else
  note_failure "small terminal: screencheck did not end"
fi

# --- no terminal: keys from standard input --------------------------------
printf 'a\033[18~\033\033' | "$PROG" >/dev/null 2>"$work/err3"
rc=$?
[ $rc = 0 ] || note_failure "piped keys: exit code $rc, expected 0 ($(cat "$work/err3"))"
printf 'a\033' | "$PROG" >/dev/null 2>"$work/err4"
rc=$?
[ $rc = 1 ] || note_failure "input ending early: exit code $rc, expected 1"
grep -qxF "no keyboard input left" "$work/err4" || note_failure "input ending early: stderr $(cat "$work/err4")"

if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "screencheck: all checks passed"
