#!/usr/bin/env bash
# Temporary files that a killed run leaves are removed by the next run.
# Phase 2 is killed (strace: SIGKILL at its first rename or swap, where the
# first rewritten ZUB return is put in place), which leaves the return's
# temporary file beside it. The next run removes it, and the ones a killed
# run left in the target and the VEP program directory, before it writes,
# and says so in Transfer.txt; a link, a directory, another user's file and
# user files of other names stay as they are.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_strace
make_work leftover_temps
chain_folders 3 31

# What stays: not this program's temporary files, or not the user's.
printf 'user file\n' >"$s/.${names[0]}.Ab12Cd"
printf 'user file\n' >"$t/.zubtovep-temp.notes"
ln -s "$s/${names[1]}" "$s/.zubtovep-temp.${names[1]}.Lk12Lk"
mkdir "$t/.zubtovep-temp.DIR.Dr12Dr"
theirs=""
if [ "$(id -u)" = 0 ]; then
  theirs="$t/.zubtovep-temp.X.1PR.Th12Th"
  printf 'theirs\n' >"$theirs"
  chown 65534:65534 "$theirs"
fi
hidden() { find "$s" "$t" "$v" -maxdepth 1 -name '.*' ! -name '.' | sort; }
hidden >"$work/planted"

status=0
(cd "$v" && printf 'x' | strace -f -qq -o /dev/null -e trace=rename,renameat2 \
  -e inject=rename,renameat2:signal=SIGKILL:when=1 "$bin/Zub2Asc" "$param" >/dev/null 2>&1) || status=$?
[ "$status" = 137 ] || fail "phase 2 was not killed: exit code $status"
left="$(comm -13 "$work/planted" <(hidden))"
[ -n "$left" ] || fail "the kill left no temporary file"
# As kills in the other phases leave them.
printf 'a killed save\n' >"$t/.zubtovep-temp.${names[0]%.*}.1PR.Ta12Ta"
printf 'a killed save\n' >"$v/.zubtovep-temp.SysFrm.pr0.Sy12Sy"

status=0
out="$(cd "$v" && printf 'x' | "$bin/Zub2Asc" "$param" 2>&1)" || status=$?
[ "$status" = 0 ] || fail "the second run: exit code $status: $out"
[ "$(hidden)" = "$(cat "$work/planted")" ] ||
  fail "left behind: $(comm -13 "$work/planted" <(hidden)); gone: $(comm -23 "$work/planted" <(hidden))"
tr -d '\r' <"$v/Transfer.txt" | tr '\n' ' ' | tr -s ' ' |
  grep -qF "Removed 3 temporary files (.zubtovep-temp.*) that an interrupted transfer had left behind" ||
  fail "Transfer.txt does not say what was removed: $(head -12 "$v/Transfer.txt")"
for f in "$s/.${names[0]}.Ab12Cd" "$t/.zubtovep-temp.notes"; do
  [ "$(cat "$f")" = "user file" ] || fail "a user file changed: $f"
done
[ -z "$theirs" ] || [ "$(cat "$theirs")" = theirs ] || fail "another user's file changed"
echo "leftover temporary files: ok"
