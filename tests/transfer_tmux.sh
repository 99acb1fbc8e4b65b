#!/usr/bin/env bash
# Runs the real transfer program in a real terminal (an isolated tmux
# server, 80 x 25) as a person would: types the three directories, answers
# the overwrite questions, and checks the screen, the transfer list, the
# argument that reaches the next program (a stub "Zub2Asc" beside the
# program; a "Zub2Asc" planted in the current directory must not run), the
# restored user screen and the line on standard output.
# A second run aborts with Esc.
set -euo pipefail

. "$(dirname "$0")/lib.sh"
need_tmux
need_programs transfer
transfer="$bin/transfer"
make_work zv_tmux
on_fail() {
  echo "---- screen ----"
  tm capture-pane -p -t t
}

# Screen text, one line per row, trailing blanks removed.
screen() { tm capture-pane -p -t t | sed 's/[[:space:]]*$//'; }

# Waits (at most about 20 s, only to end a hang) until the screen shows text.
wait_for() { wait_screen t "$1" || fail "screen never showed: $1"; }

# Waits until a whole screen line matches the extended regular expression.
wait_for_line() {
  local re="$1" i
  for ((i = 0; i < 200; i++)); do
    if screen | grep -qE -- "$re"; then return 0; fi
    sleep 0.1
  done
  fail "screen never showed a line like: $re"
}

# Waits until the cursor's visibility and row match the glob "flag row".
wait_cursor() {
  local want="$1" i
  for ((i = 0; i < 200; i++)); do
    # shellcheck disable=SC2053
    [[ "$(tm display -p -t t '#{cursor_flag} #{cursor_y}')" == $want ]] && return 0
    sleep 0.1
  done
  return 1
}

# ---- installation: the VEP directory (current directory), ZUB program,
# ZUB returns and a target with two existing VEP returns ----
mkdir -p "$work/vep" "$work/zubprog" "$work/zubdata" "$work/target"
fixture vep "$work/vep"
for n in 12345678.1US 12345678.2US ABCDEFGH.3US; do : > "$work/zubdata/$n"; done
: > "$work/zubdata/NOTES.TXT"
echo old > "$work/target/12345678.1PR"
echo old > "$work/target/12345678.2PR"
mkdir -p "$work/prog"
cp "$transfer" "$work/prog/transfer"
transfer="$work/prog/transfer"
cat > "$work/prog/Zub2Asc" <<'EOF'
#!/bin/sh
printf '%s\n' "$#" > stub.args
printf '%s\n' "$1" >> stub.args
EOF
chmod +x "$work/prog/Zub2Asc"
printf '#!/bin/sh\ntouch planted.ran\n' > "$work/vep/Zub2Asc"
chmod +x "$work/vep/Zub2Asc"

tm -f /dev/null new-session -d -s t -x 80 -y 25 -c "$work/vep" \
  "env -i HOME='$work' HISTFILE= PATH=/usr/bin:/bin TERM=screen PS1='$ ' bash --norc --noprofile"
tm set -g escape-time 0
tm set -g status off
tm resize-window -t t -x 80 -y 25 2>/dev/null || true

wait_for '$'
tm send-keys -t t 'echo USER-SCREEN-MARK' Enter
wait_for 'USER-SCREEN-MARK'

# ---- first run: a whole transfer, standard output on the terminal ----
tm send-keys -t t "echo RUN-1-START; \"$transfer\"; echo EXIT:\$?" Enter
wait_for 'ZUB Program files are located :'

# Colours as on the PC: bright white on blue for the title; the editor's
# cursor is visible in the field's row.
coloured="$(tm capture-pane -p -e -t t | sed -n 3p)"
grep -qE $'\e\\[([0-9]+;)*44(;[0-9]+)*m' <<<"$coloured" || fail "title is not on blue"
grep -qE $'\e\\[([0-9]+;)*97(;[0-9]+)*m' <<<"$coloured" || fail "title is not bright white"
wait_cursor "1 10" || fail "editor cursor: $(tm display -p -t t '#{cursor_flag} #{cursor_x},#{cursor_y}')"

rows="$(tm capture-pane -p -t t)"
row0="$(sed -n 1p <<<"$rows" | sed 's/[[:space:]]*$//')"
row2="$(sed -n 3p <<<"$rows" | sed 's/[[:space:]]*$//')"
row4="$(sed -n 5p <<<"$rows" | sed 's/[[:space:]]*$//')"
bar="$(printf '═%.0s' $(seq 77))"
[[ "$row0" == "╒${bar}╕" ]] || fail "title frame top: $row0"
[[ "$row4" == "╘${bar}╛" ]] || fail "title frame bottom: $row4"
pad="$(printf ' %.0s' $(seq 20))"
[[ "$row2" == "│${pad}ZUB TO VEP TRANSFER PROGRAM (PHASE 1)${pad}│" ]] || fail "title: $row2"

# Program directory: clear the default (Ctrl-Del), type, Enter.
tm send-keys -t t C-DC
tm send-keys -t t -l "$work/zubprog"
tm send-keys -t t Enter
wait_for 'ZUB data files are located :'
tm send-keys -t t C-DC
tm send-keys -t t -l "$work/zubdata"
tm send-keys -t t Enter
wait_for 'VEP data files will be located :'
tm send-keys -t t C-DC
tm send-keys -t t -l "$work/target"
tm send-keys -t t Enter

wait_for '12345678.1PR already exists in your'
screen | grep -qF 'Press A to override all returns' || fail "overwrite question not whole"
wait_cursor "0 *" || fail "cursor shown over the question"
tm send-keys -t t n
wait_for '12345678.2PR already exists in your'
tm send-keys -t t y
wait_for_line '^EXIT:[0-9]+$'

screen | grep -qx 'EXIT:0' || fail "exit code"
# The user's screen is back: the shell's lines, no program window.
screen | grep -qF 'USER-SCREEN-MARK' || fail "user screen not restored"
if screen | grep -qF 'TRANSFER PROGRAM'; then fail "program screen left behind"; fi

# The line written while the screen was up appears once it is left,
# between the command and the shell's next line.
[[ "$(screen | sed -n '/^RUN-1-START$/,/^EXIT:/p' | sed '1d;$d')" == \
   "Loading Pass #2, wait one moment...." ]] || fail "standard output on the terminal"
printf '12345678.2US\r\nABCDEFGH.3US\r\n' > "$work/expected.ssn"
cmp -s "$work/vep/Transfer.ssn" "$work/expected.ssn" ||
  fail "Transfer.ssn: $(od -c "$work/vep/Transfer.ssn" | head -5)"

upper="$(tr 'a-z' 'A-Z' <<<"$work")"
[[ -f "$work/vep/stub.args" ]] || fail "Zub2Asc was not started"
[[ ! -e "$work/vep/planted.ran" ]] || fail "the Zub2Asc planted in the current directory ran"
[[ "$(sed -n 1p "$work/vep/stub.args")" == "1" ]] || fail "argument count: $(cat "$work/vep/stub.args")"
expected_arg="${upper}/ZUBPROG\\,${upper}/ZUBDATA\\,${upper}/TARGET\\"
[[ "$(sed -n 2p "$work/vep/stub.args")" == "$expected_arg" ]] ||
  fail "argument: $(sed -n 2p "$work/vep/stub.args") (want $expected_arg)"
[[ "$(cat "$work/target/12345678.1PR")" == old ]] || fail "target written"

# ---- second run: Esc at the first prompt ----
rm -f "$work/vep/Transfer.ssn" "$work/vep/stub.args"
tm send-keys -t t 'clear' Enter
tm send-keys -t t "\"$transfer\" > out2.txt; echo EXIT2:\$?" Enter
wait_for 'ZUB Program files are located :'
tm send-keys -t t Escape
wait_for 'Transfer Aborted !!'
screen | grep -qF '│     Transfer Aborted !!' || fail "aborted box text"
screen | grep -qF 'Press Any Key to Continue' || fail "aborted box prompt"
tm send-keys -t t Enter
wait_for_line '^EXIT2:[0-9]+$'
screen | grep -qx 'EXIT2:0' || fail "abort exit code"
[[ ! -e "$work/vep/Transfer.ssn" ]] || fail "Transfer.ssn written on abort"
[[ ! -e "$work/vep/stub.args" ]] || fail "Zub2Asc started on abort"
[[ ! -s "$work/vep/out2.txt" ]] || fail "output on abort: $(cat "$work/vep/out2.txt")"

echo "transfer_tmux: ok"
