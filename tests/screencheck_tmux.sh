#!/usr/bin/env bash
# The screen and keyboard as a person meets them: screencheck runs in a
# tmux pane of exactly 80 x 25; tmux types keys in the forms a terminal
# sends them and the pane is read back. Also: a terminal smaller than
# 80 x 25 is refused with one line on standard error, and keys piped into
# standard input script a run without a terminal.
set -u

if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIP: tmux is not installed"
  exit 0
fi
BIN=${ZV_BIN:?ZV_BIN must name the program folder}
PROG="$BIN/screencheck"
[ -x "$PROG" ] || { echo "FAIL: $PROG not built"; exit 1; }

SOCK="zvsc-$$-$RANDOM"
TMP=$(mktemp -d)
tm() { tmux -L "$SOCK" -f /dev/null "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1
  rm -rf "$TMP"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Polls the pane until it shows the text (generous limit; the check is on
# the content, never on how long it took).
wait_for() {
  local pane=$1 text=$2 i
  for ((i = 0; i < 400; i++)); do
    if tm capture-pane -p -t "$pane" | grep -qF -- "$text"; then return 0; fi
    sleep 0.05
  done
  return 1
}
wait_file() {
  local f=$1 i
  for ((i = 0; i < 400; i++)); do
    [ -s "$f" ] && return 0
    sleep 0.05
  done
  return 1
}

# --- 80 x 25: frame, shadow, key words, the user's screen restored --------
tm new-session -d -s big -x 80 -y 25 "env -i PATH=/usr/bin:/bin TERM=screen HOME=$TMP PS1=zv-prompt: bash --norc --noprofile"
tm set -g escape-time 0
tm set -g status off
tm resize-window -t big -x 80 -y 25 >/dev/null 2>&1
wait_for big 'zv-prompt:' || fail "no shell prompt"
tm send-keys -t big "echo MARKER-before-run; $PROG; echo \$? > $TMP/rc" Enter

if ! wait_for big "SCREEN AND KEYBOARD CHECK"; then
  fail "the title window did not appear"
  tm capture-pane -p -t big
  exit 1
fi
screen=$(tm capture-pane -p -t big)
row() { sed -n "$1p" <<<"$screen"; }
[[ $(row 1) == "╒"*"═╕" ]] || fail "title frame top: $(row 1)"
[[ $(row 5) == "╘"*"═╛" ]] || fail "title frame bottom: $(row 5)"
[[ $(row 7) == "         ╒"*"╕" ]] || fail "window frame top: $(row 7)"
[[ $(row 8) == "         │"*"│"* ]] || fail "window frame side: $(row 8)"
[[ $(row 22) == "         ╘"*"╛"* ]] || fail "window frame bottom: $(row 22)"
grep -qF '?' <<<"$screen" && fail "a character came out as '?'"
grep -qF 'Group 10' <<<"$screen" || fail "the attribute groups are not shown"
# The shadow: one column right of the frame and the row below it, dim
# white on black over the blue background.
# (The SGR codes tmux reports may come one per sequence or combined.)
coloured=$(tm capture-pane -p -e -t big)
crow() { sed -n "$1p" <<<"$coloured"; }
black_bg=$'(\e\\[([0-9]+;)*(40|37)(;[0-9]+)*m)+'
grep -qE "│${black_bg} " <<<"$(crow 8)" || fail "no shadow right of the window"
grep -qE "${black_bg} {60}" <<<"$(crow 23)" || fail "no shadow below the window"
[ "$(tm capture-pane -p -t big | wc -l)" -le 25 ] || fail "more than 25 rows"

# key name | line the program must show
while IFS='|' read -r key expect; do
  tm send-keys -t big "$key"
  wait_for big "$expect" || fail "$key: expected '$expect', got '$(tm capture-pane -p -t big | sed -n 21p)'"
  tm send-keys -t big F1  # a different line in between, so a repeat is seen
  wait_for big "key 3B00 cmd 12 shift 0" || fail "F1 after $key"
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
if wait_file "$TMP/rc"; then
  [ "$(cat "$TMP/rc")" = 0 ] || fail "exit code $(cat "$TMP/rc"), expected 0"
else
  fail "screencheck did not end after Esc Esc"
fi
after=$(tm capture-pane -p -t big)
grep -qF "MARKER-before-run" <<<"$after" || fail "the user's screen is not back"
grep -qF "SCREEN AND KEYBOARD CHECK" <<<"$after" && fail "the program's screen stayed"

# --- a smaller terminal: one line on standard error, exit code 1 ----------
tm new-session -d -s small -x 60 -y 20 "env -i PATH=/usr/bin:/bin TERM=screen HOME=$TMP PS1=zv-prompt: bash --norc --noprofile"
tm resize-window -t small -x 60 -y 20 >/dev/null 2>&1
wait_for small 'zv-prompt:' || fail "no shell prompt (small)"
tm send-keys -t small "$PROG 2>$TMP/err; echo \$? > $TMP/rc2" Enter
if wait_file "$TMP/rc2"; then
  [ "$(cat "$TMP/rc2")" = 1 ] || fail "small terminal: exit code $(cat "$TMP/rc2"), expected 1"
  [ "$(wc -l <"$TMP/err")" = 1 ] || fail "small terminal: expected one line, got: $(cat "$TMP/err")"
  grep -qF "80 x 25" "$TMP/err" || fail "small terminal: unclear message: $(cat "$TMP/err")"
else
  fail "small terminal: screencheck did not end"
fi

# --- no terminal: keys from standard input --------------------------------
printf 'a\033[18~\033\033' | "$PROG" >/dev/null 2>"$TMP/err3"
rc=$?
[ $rc = 0 ] || fail "piped keys: exit code $rc, expected 0 ($(cat "$TMP/err3"))"
printf 'a\033' | "$PROG" >/dev/null 2>"$TMP/err4"
rc=$?
[ $rc = 1 ] || fail "input ending early: exit code $rc, expected 1"
grep -qxF "no keyboard input left" "$TMP/err4" || fail "input ending early: stderr $(cat "$TMP/err4")"

if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "screencheck: all checks passed"
