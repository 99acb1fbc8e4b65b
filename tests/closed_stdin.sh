#!/usr/bin/env bash
# A phase started with standard input closed (as cron or a CI runner may
# start it) must not take one of its own data files for the keyboard: the
# closing box then finds no key and says so, instead of being answered by
# bytes of a file.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
make_work closed_stdin
cd "$work"
fixture vep .
: > Transfer.ssn
status=0
err="$("$bin/Asc2Vep" --without-record 'C:\,C:\,' <&- 2>&1 >/dev/null)" || status=$?
if [ "$status" != 1 ] || ! grep -q 'no keyboard input left' <<<"$err"; then
  fail "exit code $status, stderr: $err"
fi
echo "closed stdin: ok"
