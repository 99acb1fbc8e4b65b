#!/usr/bin/env bash
# --help, -h and --version of every program: exit code 0, the answer on
# standard output (nothing on standard error), and the current directory
# left exactly as it was, even where it is a VEP and ZUB program directory
# with returns (where a run would write options files and lists).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
src="${ZV_SRC:?ZV_SRC names the source folder}"
version="$(sed -n 's/^project([A-Za-z]* VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")"
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
make_work program_info
mkdir "$work/run"
cd "$work/run"
fixture vep .
fixture zub .
fixture returns . --count 2 --seed 9
listing() { ls -lA --time-style=full-iso . && md5sum ./*; }
listing >"$work/before"

for prog in transfer Zub2Asc Asc2Vep taxdump taxfixture splaycode screencheck; do
  # Each request alone, and after another argument (a display switch, a
  # transfer parameter): it is answered before any other meaning.
  for args in "--help" "-h" "--version" "/cm --help" "C:\\,C:\\,C:\\ --version"; do
    status=0
    # shellcheck disable=SC2086
    "$bin/$prog" $args </dev/null >"$work/out" 2>"$work/err" || status=$?
    [ "$status" = 0 ] || fail "$prog $args: exit code $status"
    [ -s "$work/err" ] && fail "$prog $args wrote to standard error: $(cat "$work/err")"
    case "$args" in
      *--version) [ "$(cat "$work/out")" = "$prog $version" ] || fail "$prog $args: $(cat "$work/out")" ;;
      *)
        head -1 "$work/out" | grep -q "^usage: $prog" || fail "$prog $args: $(head -1 "$work/out")"
        grep -q -- "--version" "$work/out" || fail "$prog $args: the usage does not name --version"
        awk 'length > 80 { bad = 1 } END { exit bad }' "$work/out" || fail "$prog $args: a line over 80 columns"
        ;;
    esac
  done
done
# The three phases' usage says what a user must know.
for prog in transfer Zub2Asc Asc2Vep; do
  out="$("$bin/$prog" --help)"
  for word in "Exit codes" "Transfer.ssn" "128+N" "no keyboard" "TERM"; do
    grep -qF "$word" <<<"$out" || fail "$prog --help does not mention $word"
  done
done
# A full standard output is an error, not a silent success.
if [ -w /dev/full ]; then
  status=0
  "$bin/transfer" --help >/dev/full 2>/dev/null || status=$?
  [ "$status" = 1 ] || fail "--help into a full disk: exit code $status"
fi

# The phases take their options wherever they stand and refuse one they do
# not know: one line naming it, one pointing at --help, exit code 64,
# before anything is drawn or written (the listing below).
for prog in transfer Zub2Asc Asc2Vep; do
  for case in "--frobnicate|--frobnicate" "C:\\,C:\\,C:\\ --frobnicate|--frobnicate" \
    "--frobnicate --help|--frobnicate" "/cm --Help|--Help"; do
    args="${case%|*}" opt="${case#*|}"
    status=0
    # shellcheck disable=SC2086
    "$bin/$prog" $args </dev/null >"$work/out" 2>"$work/err" || status=$?
    [ "$status" = 64 ] || fail "$prog $args: exit code $status"
    [ -s "$work/out" ] && fail "$prog $args wrote to standard output: $(head -c 200 "$work/out")"
    printf '%s: unknown option %s\nsee %s --help\n' "$prog" "$opt" "$prog" | cmp -s - "$work/err" ||
      fail "$prog $args: $(cat "$work/err")"
  done
done

listing >"$work/after"
diff "$work/before" "$work/after" || fail "the current directory changed"
echo "program info: ok"
