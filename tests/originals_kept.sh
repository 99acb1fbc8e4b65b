#!/usr/bin/env bash
# Phase 2 keeps each ZUB return as it was in the folder ORIGINAL of the
# source directory before it rewrites it: a hard link to the original
# where it can, a copy where the return has a second link or links are
# refused (protected hard links), with the return's access rights; never
# replaced by a later run. A later run accounts a return against its kept
# original while the return is the compact version put in place, so it
# lists the same values to re-enter; a return changed since is accounted
# as it is now and its row says so. Where ORIGINAL cannot be used (a
# symbolic link, a file, a folder of another letter case) the returns are
# converted but not rewritten, and their rows say why.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_programs Zub2Asc Asc2Vep taxfixture
make_work originals_kept
umask 022
mkdir "$work/zub" "$work/vep" "$work/before"
fixture zub "$work/zub"
fixture vep "$work/vep"
fixture returns "$work/before" --count 4 --seed 21 --extras
names=($(cd "$work/before" && ls | sort))
s="$work/src" t="$work/out"

fresh() {  # the source as before any run, an empty target
  rm -rf "$s" "$t"
  cp -a "$work/before" "$s"
  mkdir "$t"
  (cd "$s" && ls | grep 'US$' | sort | sed 's/$/\r/') >"$work/vep/Transfer.ssn"
}
run() {  # run [PREFIX...]: phases 2 and 3 by hand; sets rc, out
  rc=0
  (cd "$work/vep" && printf x | "$@" "$bin/Zub2Asc" "$work/zub/,$s/,$t/" >"$work/out.txt" 2>&1) || rc=$?
  out="$(tr -d '\r' <"$work/out.txt")"
}
col() {  # col NAME COLUMN: a column of the return's row in Transfer.csv
  python3 - "$work/vep/Transfer.csv" "$1" "$2" <<'PY'
import csv, sys
for r in csv.reader(open(sys.argv[1], newline="", encoding="utf-8")):
    if r[0] == sys.argv[2]:
        print(r[int(sys.argv[3])])
PY
}
lists() {  # lists NAME: the return's counts and its lists in Transfer.txt
  python3 - "$work/vep" "$1" <<'PY'
import csv, re, sys
d, name = sys.argv[1], sys.argv[2]
rows = list(csv.reader(open(d + "/Transfer.csv", newline="", encoding="utf-8")))[1:]
text = open(d + "/Transfer.txt", newline="", encoding="utf-8").read()
body = text.split("Returns, in the order they were taken:\r\n\r\n", 1)[1]
for r, sec in zip(rows, re.split(r"\r\n(?=\S)", body.rstrip("\r\n"))):
    if r[0] == name:
        print(r[7], r[8])
        print(re.split(r"\r\n    (?:Reason|Original kept):", sec, maxsplit=1)[0])
PY
}

# ---- the first run: links, a copy for a second link, the rights kept ----
fresh
a="${names[0]}" b="${names[1]}" c="${names[2]}"
ln "$s/$b" "$work/second-link"
chmod 640 "$s/$c"
ino_a="$(stat -c %i "$s/$a")"
run
[ "$rc" = 0 ] || fail "first run: exit code $rc: $out"
for n in "${names[@]}"; do
  cmp -s "$s/ORIGINAL/$n" "$work/before/$n" || fail "ORIGINAL/$n is not the return as it was"
  cmp -s "$s/$n" "$work/before/$n" && fail "$n was not rewritten"
  [ "$(col "$n" 14)" = "$s/ORIGINAL/$n" ] || fail "$n: original column $(col "$n" 14)"
  grep -qF "    Original kept: $s/ORIGINAL/$n" "$work/vep/Transfer.txt" || fail "$n: no line in Transfer.txt"
done
[ "$(stat -c %i "$s/ORIGINAL/$a")" = "$ino_a" ] || fail "$a was not kept by a hard link"
[ "$(stat -c %h "$s/ORIGINAL/$b")" = 1 ] || fail "$b, with a second link, was not kept by a copy"
cmp -s "$work/second-link" "$work/before/$b" || fail "the second link of $b changed"
[ "$(stat -c %a "$s/ORIGINAL/$c")" = 640 ] || fail "$c kept with mode $(stat -c %a "$s/ORIGINAL/$c")"
[ "$(stat -c %a "$s/ORIGINAL")" = "$(stat -c %a "$s")" ] || fail "ORIGINAL has other rights than its folder"
for n in "${names[@]}"; do lists "$n" >"$work/first.$n"; done
grep -q '^[0-9]* [1-9]' "$work/first.$a" && grep -q "Dropped by the rewrite" "$work/first.$a" ||
  fail "the fixture's return $a has no dropped value"
cp -a "$s/ORIGINAL" "$work/kept1"

# ---- a second run: the same lists, the originals never replaced ----
# b edited meanwhile (here: another return's bytes, so its VEP return goes)
cp "$work/before/$a" "$s/$b"
rm "$t/${b%US}PR"
run
[ "$rc" = 0 ] || fail "second run: exit code $rc: $out"
for n in "$a" "$c" "${names[3]}"; do
  lists "$n" | cmp -s - "$work/first.$n" || fail "second run: $n lists other values than the first"
  [ -z "$(col "$n" 13)" ] || fail "second run: $n: reason $(col "$n" 13)"
done
col "$b" 13 | grep -q "changed since its original was kept" || fail "second run: the changed $b: $(col "$b" 13)"
for n in "${names[@]}"; do cmp -s "$s/ORIGINAL/$n" "$work/before/$n" || fail "second run replaced ORIGINAL/$n"; done

# ---- protected hard links: a copy ----
if command -v strace >/dev/null 2>&1 && strace -qq -o /dev/null true 2>/dev/null; then
  fresh
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  run strace -f -qq -o /dev/null -e trace=link -e inject=link:error=EPERM
  [ "$rc" = 0 ] || fail "links refused: exit code $rc: $out"
  for n in "${names[@]}"; do
    cmp -s "$s/ORIGINAL/$n" "$work/before/$n" || fail "links refused: ORIGINAL/$n"
    [ "$(stat -c %h "$s/ORIGINAL/$n")" = 1 ] || fail "links refused: ORIGINAL/$n is a link"
  done
fi

# ---- ORIGINAL cannot be used: converted, not rewritten, the row says why ----
for plant in symlink file othercase; do
  fresh
  mkdir "$work/elsewhere-$plant"
  case "$plant" in
    symlink) ln -s "$work/elsewhere-$plant" "$s/ORIGINAL" ;;
    file) echo notes >"$s/ORIGINAL" ;;
    othercase) mkdir "$s/Original" ;;
  esac
  run
  [ "$rc" = 0 ] || fail "$plant at ORIGINAL: exit code $rc: $out"
  for n in "${names[@]}"; do
    cmp -s "$s/$n" "$work/before/$n" || fail "$plant at ORIGINAL: $n was rewritten"
    [ "$(col "$n" 2)" = transferred ] || fail "$plant at ORIGINAL: $n $(col "$n" 2)"
    col "$n" 13 | grep -q "not be rewritten: the folder ORIGINAL for the originals could not be made or used" ||
      fail "$plant at ORIGINAL: $n: reason $(col "$n" 13)"
  done
  [ -z "$(ls -A "$work/elsewhere-$plant")" ] || fail "$plant at ORIGINAL: written through the link"
done
echo "originals kept: ok"
