#!/usr/bin/env bash
# Every program has a manual page in man/, and every page renders without
# a warning (groff -ww -man -z). Every example line of a page (an .EX/.EE
# block) renders exactly as it must be typed, with the renderer man uses on
# a UTF-8 terminal (below): the table lists each line, a page with an
# example the table lacks fails, and in the source of an example every
# backslash, minus and quote is written as the escape that reaches the
# reader on any groff (\e, \-, \(aq, \(dq, \(ti, \(ha, \(ga).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
src="${ZV_SRC:?ZV_SRC names the source folder}"
command -v groff >/dev/null || fail "groff is not installed (scripts/setup.sh installs groff-base)"
for prog in transfer Zub2Asc Asc2Vep taxdump taxfixture splaycode screencheck; do
  [ -x "$bin/$prog" ] || fail "no program $prog"
  [ -f "$src/man/$prog.1" ] || fail "no manual page man/$prog.1"
done

# The page as a reader sees it: bold and underline undone, indentation cut.
render() { LC_ALL=C.UTF-8 groff -man -Tutf8 -P-c "$1" 2>/dev/null | LC_ALL=C.UTF-8 sed -e 's/.\x08//g' -e 's/^ *//'; }
# The source lines of the page's examples.
example_source() { awk '/^\.EE/ { on = 0 } on { print } /^\.EX/ { on = 1 }' "$1"; }

# page, then the example line as it is typed.
expected="$(cat <<'EOF'
transfer.1 printf '\r\r\rAx' | transfer
transfer.1 printf '\033[3;5~/srv/zub\r\r\033[3;5~/srv/vep\rAx' | transfer
transfer.1 { printf '\033'; sleep 0.3; printf x; } | transfer
Zub2Asc.1 Zub2Asc 'C:\srv\zub\,C:\srv\zub\data\,C:\srv\vep\'
taxdump.1 {"header": {...}, "forms": [...]}
taxdump.1 taxdump /tmp/demo /tmp/demo/10007919.1US
taxdump.1 taxdump /tmp/demo /tmp/demo/10007919.1PR --recalc --json
taxfixture.1 taxfixture zub /tmp/demo
taxfixture.1 taxfixture vep /tmp/demo
taxfixture.1 taxfixture returns /tmp/demo --count 12 --seed 1
taxfixture.1 cd /tmp/demo && transfer
taxfixture.1 taxfixture returns /tmp/demo --count 12 --seed 1 --damaged 4
EOF
)"

pages=0
for page in "$src"/man/*.[1-9]; do
  pages=$((pages + 1))
  name="$(basename "$page")"
  warnings="$(groff -ww -man -z "$page" 2>&1)" || fail "$name: groff failed: $warnings"
  [ -z "$warnings" ] || fail "$name: $warnings"
  text="$(render "$page")"
  grep -q "^NAME" <<<"$text" || fail "$name: no NAME section"
  # A program's page describes the options every program has.
  case "$name" in *.1) grep -qF -- "--version" <<<"$text" || fail "$name: --version not described" ;; esac
  # A backslash before a blank is an escape gone wrong (\e followed by a space).
  ! grep -nF '\ ' <<<"$text" || fail "$name: a backslash before a blank (above)"

  want="$(sed -n "s/^${name//./\\.} //p" <<<"$expected")"
  n_want=$([ -z "$want" ] && echo 0 || wc -l <<<"$want")
  n_src=$(example_source "$page" | wc -l)
  [ "$n_want" = "$n_src" ] || fail "$name: $n_src example lines in the page, $n_want in this test's table"
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    grep -qxF -- "$line" <<<"$text" || fail "$name: the example does not render as typed: $line"
  done <<<"$want"
  # Left after the escapes are taken out: no backslash, minus or quote.
  bad="$(example_source "$page" | sed -e 's/\\e//g' -e 's/\\-//g' -e 's/\\(\(aq\|dq\|ti\|ha\|ga\)//g' |
    grep -n "[-\\\\'\"\`~^]" || true)"
  [ -z "$bad" ] || fail "$name: example source with a bare backslash, minus or quote: $bad"
done
echo "manual pages: ok ($pages pages)"
