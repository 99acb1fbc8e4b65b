#!/usr/bin/env bash
# Nothing is written where a run cannot succeed, and the hand-over is
# private: transfer started outside a VEP program directory says so in one
# line and leaves the folder as it was; a target directory that cannot take
# files is refused at its prompt (box, prompt again) and by phase 2 run by
# hand (one line naming it, exit code 1) before any ZUB return is
# rewritten; Asc files are readable by their owner only, also where they
# replace an older, readable one.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_programs transfer Zub2Asc Asc2Vep taxfixture
make_work start_checks
umask 022
export PATH="$bin:$PATH"

# ---- an empty folder ----
mkdir "$work/empty"
rc=0
(cd "$work/empty" && printf '\r\r\rAx' | "$bin/transfer" >"$work/out" 2>"$work/err") || rc=$?
[ "$rc" = 1 ] || fail "empty folder: exit code $rc"
[ ! -s "$work/out" ] || fail "empty folder: standard output: $(cat "$work/out")"
[ "$(wc -l <"$work/err")" = 1 ] || fail "empty folder: not one line: $(cat "$work/err")"
grep -q '^Can not transfer: the VEP program files .* are not in the current directory$' "$work/err" ||
  fail "empty folder: $(cat "$work/err")"
[ -z "$(ls -A "$work/empty")" ] || fail "empty folder: written: $(ls -A "$work/empty")"

# ---- an installation ----
mkdir "$work/zub" "$work/vep" "$work/data" "$work/out1"
fixture zub "$work/zub"
fixture vep "$work/vep"
fixture returns "$work/data" --count 3 --seed 11
names=($(cd "$work/data" && ls | sort))
(cd "$work/data" && ls | sort | sed 's/$/\r/') >"$work/vep/Transfer.ssn"
old="${names[0]%US}AS"
echo old >"$work/out1/$old"
chmod 644 "$work/out1/$old"
cp -a "$work/data" "$work/before"

# ---- Asc files 0600, also over an old 0644 one ----
rc=0
(cd "$work/vep" && printf 'x' | "$bin/Zub2Asc" "$work/zub/,$work/data/,$work/out1/" >"$work/out" 2>&1) || rc=$?
[ "$rc" = 0 ] || fail "a whole run: exit code $rc: $(cat "$work/out")"
for n in "${names[@]}"; do
  a="$work/out1/${n%US}AS"
  [ "$(stat -c %s "$a")" = 4158 ] || fail "$a is not an Asc file"
  [ "$(stat -c %a "$a")" = 600 ] || fail "$a has mode $(stat -c %a "$a")"
done

# ---- a target directory that cannot take files ----
# Root writes through access rights: a read-only mount stands for a
# read-only disk there; elsewhere the directory's rights do.
mkdir "$work/ro"
if [ "$(id -u)" = 0 ]; then
  mount -t tmpfs -o ro,size=64k tmpfs "$work/ro" 2>/dev/null || skip "cannot mount a read-only tmpfs here"
  trap 'umount "$work/ro" 2>/dev/null || true; zv_cleanup' EXIT
else
  chmod 555 "$work/ro"
fi
rm -rf "$work/data" && cp -a "$work/before" "$work/data"
rm -f "$work/vep/Transfer.csv" "$work/vep/Transfer.txt"
rc=0
(cd "$work/vep" && printf 'x' | "$bin/Zub2Asc" "$work/zub/,$work/data/,$work/ro/" >"$work/out" 2>&1) || rc=$?
[ "$rc" = 1 ] || fail "read-only target by hand: exit code $rc: $(cat "$work/out")"
grep -qE "^Can not transfer: files can not be made in the target directory $work/ro/\\\\? \($work/ro\) \(DOS error [0-9]+\)$" "$work/out" ||
  fail "read-only target by hand: $(cat "$work/out")"
diff -r "$work/data" "$work/before" >/dev/null || fail "read-only target by hand: a ZUB return changed"
[ ! -e "$work/vep/Transfer.csv" ] || fail "read-only target by hand: a report was written"

# At the prompt: the box, then the prompt again (the keys run out there).
clear='\033[3;5~'
rc=0
(cd "$work/vep" && printf "${clear}$work/zub\r${clear}$work/data\r${clear}$work/ro\r" |
  "$bin/transfer" >"$work/out" 2>&1) || rc=$?
[ "$rc" = 1 ] || fail "read-only target at the prompt: exit code $rc: $(cat "$work/out")"
grep -q "no keyboard input left at: .*Can not write in the Target directory" "$work/out" ||
  fail "read-only target at the prompt: no box: $(cat "$work/out")"
rc=0
(cd "$work/vep" && printf "${clear}$work/zub\r${clear}$work/data\r${clear}$work/ro\rx" |
  "$bin/transfer" >"$work/out" 2>&1) || rc=$?
grep -q "no keyboard input left at: Enter the Target drive" "$work/out" ||
  fail "read-only target at the prompt: no prompt after the box: $(cat "$work/out")"
diff -r "$work/data" "$work/before" >/dev/null || fail "read-only target at the prompt: a ZUB return changed"
echo "start checks: ok"
