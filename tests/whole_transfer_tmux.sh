#!/usr/bin/env bash
# The whole transfer as a person runs it: `transfer` in a real terminal
# (an isolated tmux server, 80 x 25), started from a VEP program directory
# that also holds the ZUB program, 20 stored ZUB returns in DATA, the VEP
# returns going to OUT where one of them exists already. The prompts are
# answered (Enter, "DATA", "OUT"), the overwrite question with Y, and the
# closing box with a key; then the 20 VEP returns are checked through
# taxdump --json against the Asc files phase 2 left, the terminal screen
# must be back with the summary line, the report must list every return,
# and the exit code be 0.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_programs transfer Zub2Asc Asc2Vep taxfixture taxdump
need_tmux
make_work wt
on_fail() {
  echo "--- screen ---"
  tm capture-pane -p -t main 2>/dev/null
}

# Waits (up to a minute: a guard against a hang, not a timing check) until
# the screen shows the text.
wait_for() { wait_screen main "$1" 600 || fail "the screen never showed: $1"; }

dos() { local p="${1//\//\\}"; printf 'C:%s\\' "$p"; }

# ---- the installation ------------------------------------------------------
mkdir -p "$work/DATA" "$work/OUT"
fixture zub "$work"
fixture vep "$work"
fixture returns "$work/DATA" --count 20 --seed 7
mapfile -t names < <(cd "$work/DATA" && ls | grep -E '^[0-9]{8}\.[0-9]US$' | sort)
[ "${#names[@]}" = 20 ] || fail "expected 20 generated returns, got ${#names[@]}"

# One VEP return exists already: converted alone by an earlier run of the
# two converters (no terminal: the closing box takes its key from stdin).
first="${names[0]}"
printf '%s\r\n' "$first" >"$work/Transfer.ssn"
(cd "$work" && printf '\r' | "$bin/Zub2Asc" "$(dos "$work"),$(dos "$work/DATA"),$(dos "$work/OUT")" \
  >"$work/pre.out" 2>&1) || fail "the earlier conversion failed: $(cat "$work/pre.out")"
existing="$work/OUT/${first%US}PR"
[ -f "$existing" ] || fail "the earlier conversion left no $existing"
rm -f "$work/OUT/"*.?AS "$work/Transfer.ssn" "$work/Transfer.OK"

# ---- the run in a terminal ---------------------------------------------------
tm new-session -d -s main -x 80 -y 25 \
  "cd '$work' && PATH='$bin':\"\$PATH\" '$bin/transfer'; echo \$? >'$work/rc'; sleep 600"
tm set -g escape-time 0

wait_for "ZUB Program files are located"
tm send-keys -t main Enter                      # the program directory: this one
wait_for "ZUB data files are located"
tm send-keys -t main -l DATA                    # appended to the default
tm send-keys -t main Enter
wait_for "VEP data files will be located"
tm send-keys -t main -l OUT
tm send-keys -t main Enter
wait_for "already exists"
tm capture-pane -p -t main | grep -qF "${first%US}PR" || fail "the question names another return"
tm send-keys -t main y                          # override this return
wait_for "Transfer Finished !!"
tm send-keys -t main Enter
wait_file "$work/rc" 600 || fail "transfer did not end"
[ "$(cat "$work/rc")" = 0 ] || fail "exit code $(cat "$work/rc")"

screen="$(tm capture-pane -p -t main)"
if grep -qF "TRANSFER PROGRAM" <<<"$screen" || grep -qF "Transfer Finished" <<<"$screen"; then
  fail "the terminal screen was not restored"
fi
# The summary line stays on the restored screen; the report lists every
# return as transferred, in the order phase 1 took them.
grep -qE '^Transferred 20 of 20 returns; 20 have values to re-enter \([0-9]+ values\): see Transfer.txt$' \
  <<<"$(tm capture-pane -p -J -t main)" || fail "no summary line on the screen: $screen"
[ "$(tr -d '\r' <"$work/Transfer.csv" | tail -n +2 | cut -d, -f1,3)" = "$(printf '%s,transferred\n' "${names[@]}")" ] ||
  fail "Transfer.csv does not list the 20 returns as transferred"
grep -qF "Transferred 20 of 20 returns" "$work/Transfer.txt" || fail "Transfer.txt has no summary"
[ "$(stat -c %a "$work/Transfer.csv" "$work/Transfer.txt")" = $'600\n600' ] || fail "the report is not private"

# ---- the results -----------------------------------------------------------
[ "$(cat "$work/Transfer.OK")" = "Transfer.OK"$'\r' ] || fail "Transfer.OK does not hold its one line"
[ -f "$work/Transfer.ssn" ] || fail "Transfer.ssn is gone"
[ "$(wc -l <"$work/Transfer.ssn")" = 20 ] || fail "Transfer.ssn does not list the 20 returns"

# Little-endian reads of the Asc files and of saved headers.
u8() { od -An -tu1 -j "$2" -N 1 "$1" | tr -d ' '; }
i32() { od -An -td4 -j "$2" -N 4 "$1" | tr -d ' '; }
str() { # file offset: the length-prefixed text
  local n; n="$(u8 "$1" "$2")"
  [ "$n" = 0 ] && return 0
  dd if="$1" bs=1 skip=$(($2 + 1)) count="$n" status=none
}
trim() { sed -e 's/^ *//' -e 's/ *$//'; }
wrap32() { local v=$(($1 & 0xFFFFFFFF)); ((v >= 0x80000000)) && v=$((v - 0x100000000)); echo "$v"; }

# One line per stored field of copy 1: "form line value" from taxdump --json.
fields() {
  "$bin/taxdump" "$work" "$1" --json | tr -d '\n' |
    sed -e 's/{"form":/\n&/g' -e 's/{"copy":/\n&/g' -e 's/{"line":/\n&/g' |
    awk '
      /^\{"form":/ { match($0, /^\{"form": *[0-9]+/); f = substr($0, RSTART, RLENGTH); gsub(/[^0-9]/, "", f) }
      /^\{"copy":/ { match($0, /^\{"copy": *[0-9]+/); c = substr($0, RSTART, RLENGTH); gsub(/[^0-9]/, "", c) }
      /^\{"line":/ && c == 1 {
        match($0, /^\{"line": *[0-9]+/); l = substr($0, RSTART, RLENGTH); gsub(/[^0-9]/, "", l)
        v = $0; sub(/.*"value": */, "", v)
        if (v ~ /^"/) { sub(/^"/, "", v); sub(/".*/, "", v) } else { sub(/[,}].*/, "", v) }
        print f, l, v
      }'
}
value() { awk -v f="$2" -v l="$3" '$1 == f && $2 == l { $1 = ""; $2 = ""; sub(/^  /, ""); print; exit }' <<<"$1"; }

basic=3176; sched=2508
for name in "${names[@]}"; do
  base="${name%US}"
  pr="$work/OUT/${base}PR"; as="$work/OUT/${base}AS"
  [ -f "$pr" ] || fail "$pr was not written"
  [ "$(stat -c %s "$as")" = 4158 ] || fail "$as is not 4158 bytes"
  # Header: stamp word 1 cleared, return flag, the "X" at 212, the name text.
  [ "$(od -An -tu2 -j 128 -N 2 "$pr" | tr -d ' ')" = 0 ] || fail "$name: stamp word 1 is not 0"
  [ "$(u8 "$pr" 134)" = 1 ] || fail "$name: return flag is not 1"
  [ "$(u8 "$pr" 212)" = 88 ] || fail "$name: no X at 212"
  [ "$(str "$pr" 138)" = "$(str "$as" $((basic + 131)) | head -c 15)" ] || fail "$name: header text at 138"

  dump="$(fields "${pr}")" || fail "taxdump cannot read $pr"
  # Texts trimmed, marks unchanged, amounts and the wrapping sums.
  for field in "2 1 131" "2 3 79" "2 4 105" "2 10 265"; do
    set -- $field
    want="$(str "$as" $((basic + $3)) | trim)"
    got="$(value "$dump" "$1" "$2")"
    [ "$got" = "$want" ] || fail "$name: form $1 line $2 is '$got', Asc has '$want'"
  done
  for field in "2 22 523" "1 10 733" "1 114 1305"; do
    set -- $field
    rec=$basic; [ "$1" = 1 ] && rec=0
    want="$(i32 "$as" $((rec + $3)))"
    got="$(value "$dump" "$1" "$2")"
    [ "${got:-0}" = "$want" ] || fail "$name: form $1 line $2 is '$got', Asc has $want"
  done
  want="$(wrap32 $(($(i32 "$as" 701) + $(i32 "$as" 693) + $(i32 "$as" 697))))"
  got="$(value "$dump" 1 8)"
  [ "${got:-0}" = "$want" ] || fail "$name: form 1 line 8 is '$got', want $want"
  want="$(wrap32 $(($(i32 "$as" $((sched + 489))) + $(i32 "$as" $((sched + 421))))))"
  got="$(value "$dump" 1 76)"
  [ "${got:-0}" = "$want" ] || fail "$name: form 1 line 76 is '$got', want $want"
done

echo "whole transfer: 20 returns converted in a terminal"
