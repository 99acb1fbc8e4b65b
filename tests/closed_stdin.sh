#!/usr/bin/env bash
# A phase started with standard input closed (as cron or a CI runner may
# start it) must not take one of its own data files for the keyboard: the
# closing box then finds no key and says so, instead of being answered by
# bytes of a file.
set -euo pipefail
bin="${ZV_BIN:?ZV_BIN names the program folder}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$bin/taxfixture" vep . >/dev/null
: > Transfer.ssn
status=0
err="$("$bin/Asc2Vep" 'C:\,C:\,' <&- 2>&1 >/dev/null)" || status=$?
if [ "$status" != 1 ] || ! grep -q 'no keyboard input left' <<<"$err"; then
  echo "FAIL: exit code $status, stderr: $err"
  exit 1
fi
echo "closed stdin: ok"
