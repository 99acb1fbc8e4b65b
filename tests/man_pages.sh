#!/usr/bin/env bash
# Every program has a manual page in man/, and every page renders without
# a warning (groff -ww -man -z).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
src="${ZV_SRC:?ZV_SRC names the source folder}"
command -v groff >/dev/null || fail "groff is not installed (scripts/setup.sh installs groff-base)"
for prog in transfer Zub2Asc Asc2Vep taxdump taxfixture splaycode screencheck; do
  [ -x "$bin/$prog" ] || fail "no program $prog"
  [ -f "$src/man/$prog.1" ] || fail "no manual page man/$prog.1"
done
for page in "$src"/man/*.1; do
  warnings="$(groff -ww -man -z "$page" 2>&1)" || fail "$(basename "$page"): groff failed: $warnings"
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  # The page names its program and the options every program has.
  name="$(basename "$page" .1)"
  text="$(groff -man -Tutf8 -P-c "$page" 2>/dev/null | sed 's/\x08.//g')"
  grep -q "^NAME" <<<"$text" || fail "$name: no NAME section"
  grep -qF -- "--version" <<<"$text" || fail "$name: --version not described"
done
echo "manual pages: ok"
