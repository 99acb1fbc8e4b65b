#!/usr/bin/env bash
# Phase 3 started by hand after phase 2 builds no VEP return from an Asc
# file that does not hold what phase 2 wrote, even when the file keeps its
# identity (same inode, size and modification time): one Asc file is
# written over in place with one byte changed, one is zeros of the right
# size (what an Asc file whose data never reached the disk reads back as
# after a crash), both with their time stamps put back. Those two returns
# fail with the reason in the report; the intact one is transferred.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
make_work asc_checked
chain_folders 3 11
solo="$work/solo"
mkdir -p "$solo"

# Phase 2 alone: it hands over to a stand-in for phase 3 that ends at once.
cp "$bin/Zub2Asc" "$solo/"
printf '#!/bin/sh\nexit 0\n' >"$solo/Asc2Vep"
chmod +x "$solo/Asc2Vep"
(cd "$v" && PATH="$solo:/usr/bin:/bin" "$solo/Zub2Asc" "$param" </dev/null >"$work/out2.txt" 2>&1) ||
  fail "phase 2: $(cat "$work/out2.txt")"
asc() { local n="$1"; echo "$t/${n%US}AS"; }
for n in "${names[@]}"; do [ -s "$(asc "$n")" ] || fail "phase 2 wrote no Asc file for $n"; done

identity() { stat -c '%d %i %s %.9Y' "$1"; }
# rewrite FILE COMMAND: runs COMMAND on FILE in place, then puts its time stamp back.
rewrite() {
  local f="$1" before
  before="$(identity "$f")"
  cp -p "$f" "$work/stamp"
  eval "$2"
  touch -r "$work/stamp" "$f"
  [ "$(identity "$f")" = "$before" ] || fail "the rewrite of $f did not keep its identity"
}
changed="$(asc "${names[1]}")" zeroed="$(asc "${names[2]}")"
rewrite "$changed" 'printf "\x01" | dd of="$f" bs=1 seek=100 conv=notrunc status=none'
rewrite "$zeroed" 'head -c 4158 /dev/zero | dd of="$f" conv=notrunc status=none'

rc=0
out="$(cd "$v" && printf '\r' | "$bin/Asc2Vep" "$param" 2>&1)" || rc=$?
[ "$rc" = 1 ] || fail "phase 3: exit code $rc: $out"
[ -s "$t/${names[0]%US}PR" ] || fail "the intact return was not transferred: $out"
for n in "${names[1]}" "${names[2]}"; do
  [ ! -e "$t/${n%US}PR" ] || fail "a VEP return was built from the rewritten Asc file of $n"
  grep -F "$n," "$v/Transfer.csv" | grep -q ',failed,.*does not hold what phase 2 wrote' ||
    fail "the report does not say why $n failed: $(cat "$v/Transfer.csv")"
done
grep -q "^Transferred 1 of 3 returns (2 failed)" <<<"$(tr -d '\r' <<<"$out")" || fail "summary: $out"
echo "asc checked: ok"
