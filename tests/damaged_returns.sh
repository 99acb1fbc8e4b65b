#!/usr/bin/env bash
# Damaged returns on demand: taxfixture returns --damaged writes, beside
# the sound returns, damaged ones of every kind (two of each); a whole
# headless transfer over them reports each damaged one as "damaged", leaves
# it as it was and makes no VEP return of it, and transfers the sound ones
# beside them. The report is read with Python's csv module.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
command -v python3 >/dev/null || fail "python3 is missing (scripts/setup.sh installs it)"
make_work damaged_returns
out=""
on_fail() { echo "$out"; }

cd "$work"
fixture zub .
fixture vep .
fixture returns sound --count 3 --seed 4
fixture returns . --count 3 --damaged 8 --seed 4
mapfile -t sound < <(cd sound && ls | sort)
mapfile -t all < <(ls -- *.1US | sort)
damaged=("${all[@]:3}")
[ "${#damaged[@]}" = 8 ] || fail "expected 8 damaged returns, found: ${all[*]}"
for name in "${sound[@]}"; do cmp -s "sound/$name" "$name" || fail "$name is not the sound return of its seed"; done
md5sum "${damaged[@]}" >"$work/damaged.md5"

status=0
out="$(printf '\r\r\rx' | env PATH="$bin:$PATH" "$bin/transfer" 2>&1)" || status=$?
[ "$status" = 1 ] || fail "exit code $status, expected 1 (returns not transferred)"
grep -qF "Transferred 3 of 11 returns (8 damaged)" <<<"$out" || fail "summary line"
md5sum --quiet -c "$work/damaged.md5" || fail "a damaged return was changed"
python3 - "${sound[@]}" -- "${damaged[@]}" <<'PY' || fail "report"
import csv, os, sys
args = sys.argv[1:]
sound, damaged = args[:args.index("--")], args[args.index("--") + 1:]
rows = {r["zub_file"]: r for r in csv.DictReader(open("Transfer.csv", newline="", encoding="utf-8"))}
assert sorted(rows) == sorted(sound + damaged), sorted(rows)
for name in sound:
    assert rows[name]["outcome"] == "transferred", rows[name]
    assert os.path.isfile(name[:-2] + "PR"), name
for name in damaged:
    assert rows[name]["outcome"] == "damaged", rows[name]
    assert rows[name]["reason"], rows[name]
    assert not os.path.exists(name[:-2] + "PR"), name
    assert not os.path.exists(name[:-2] + "AS"), name
PY
echo "damaged returns: ok"
