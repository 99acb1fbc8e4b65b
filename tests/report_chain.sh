#!/usr/bin/env bash
# The transfer report as a preparer meets it: whole headless chains from
# phase 1 over returns of every outcome, a phase 2 started by hand on a
# list of every kind of line, and the starts that cannot transfer. The
# report is read with a real CSV reader (Python's csv module) and checked
# row by row; the returns that must not be converted are compared byte for
# byte.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
command -v python3 >/dev/null || fail "python3 is missing (scripts/setup.sh installs it)"
make_work report
need_shim
out=""
on_fail() { echo "$out"; }

w="$work/w"
mkdir -p "$w/DATA" "$w/OUT" "$work/before"
cd "$w"
fixture zub .
fixture vep .
fixture returns DATA --count 8 --seed 5
mapfile -t n < <(cd DATA && ls | sort)
# A ninth return, taken last, with values the load and the rewrite drop.
fixture returns "$work/extras" --count 1 --seed 9 --extras
mv "$work/extras/"* DATA/XTRAS001.1US
# n[0] and n[7] are converted; n[1] empty, n[2] cut short, n[3] a form
# count of 0 (damaged); n[4] cannot be read and has an Asc file from an
# earlier run; n[5] has a VEP return and is declined; n[6] has a VEP return
# that is not compatible and is overwritten (failed).
python3 - "$w/DATA" "${n[@]}" <<'PY'
import sys
d, names = sys.argv[1], sys.argv[2:]
def patch(name, old, new):
    p = f"{d}/{name}"; b = open(p, "rb").read()
    assert b.count(old) > 0, (name, old)
    open(p, "wb").write(b.replace(old, new))
# National letters (code page 437: 84h a-umlaut, 82h e-acute) in one last
# name, a quote and a comma in another.
patch(names[0], b"\x05DAVIS", b"\x05D\x84V\x82S")
patch(names[7], b"\x1eVANDERHOEVEN-OKONKWO", b'\x1eVANDE"HOEVEN,OKONKWO')
open(f"{d}/{names[1]}", "wb").close()
b = open(f"{d}/{names[2]}", "rb").read(); open(f"{d}/{names[2]}", "wb").write(b[:len(b) // 2])
b = bytearray(open(f"{d}/{names[3]}", "rb").read()); b[256:258] = b"\0\0"; open(f"{d}/{names[3]}", "wb").write(b)
PY
stale="${n[4]%US}AS"
printf 'an Asc file of an earlier run' >"OUT/$stale"
printf 'old return' >"OUT/${n[5]%US}PR"
printf 'not a VEP return, a bit longer than a header would be' >"OUT/${n[6]%US}PR"
# Files named like returns that cannot be listed.
mkdir "DATA/SUBDIR.2US"
: >"DATA/a,b.1US"
: >"DATA/x"$'\n'"y.1us"
cp -p DATA/* "$work/before/" 2>/dev/null || true
cp -p OUT/* "$work/before/"
cp -p SysFrm.pr0 "$work/before/"

run() {  # run KEYS [env...]: the chain from phase 1 in $w; sets rc and out
  local keys="$1"
  shift
  rc=0
  out="$(printf "$keys" | env PATH="$bin:$PATH" ZV_FAULT_COUNTER="$work/counter" "$@" "$bin/transfer" 2>&1)" || rc=$?
}
run '\rDATA\rOUT\rny\r\r\r\r\r\r' LD_PRELOAD="$shim" ZV_FAULT_UNREADABLE="${n[4]}"
[ "$rc" = 1 ] || fail "every outcome: exit code $rc"
summary="$(tail -1 <<<"$out")"
re='^Transferred 3 of 9 returns \(1 declined, 3 damaged, 1 unreadable, 1 failed, 3 not-listed\); 3 have values to re-enter \([0-9]+ values\): see Transfer.txt$'
[[ "$summary" =~ $re ]] || fail "summary line: $summary"
for i in 1 2 3 4; do
  cmp -s "DATA/${n[$i]}" "$work/before/${n[$i]}" || fail "${n[$i]} changed"
  [ ! -e "OUT/${n[$i]%US}PR" ] || fail "${n[$i]} got a VEP return"
done
for i in 1 2 3; do [ ! -e "OUT/${n[$i]%US}AS" ] || fail "${n[$i]} got an Asc file"; done
for f in "$stale" "${n[5]%US}PR" "${n[6]%US}PR"; do cmp -s "OUT/$f" "$work/before/$f" || fail "$f changed"; done
for f in "${n[0]}" "${n[7]}" XTRAS001.1US; do [ -s "OUT/${f%US}PR" ] || fail "$f not transferred"; done
ls -a | grep -q '^\.zubtovep-temp\.Transfer\.' && fail "temporary files left: $(ls -a | grep '^\.zubtovep-temp\.')"
for f in Transfer.csv Transfer.txt; do
  [ "$(stat -c %a "$f")" = 600 ] || fail "$f is not private"
done

# Every row, read as a spreadsheet reads it; the printable report lists
# exactly the values that the CSV counts.
fixture vep "$work/vepdict"
check_report() {  # check_report ROW... (each zub_file|outcome|taxpayer)
  BIN="$bin" VEPDICT="$work/vepdict" python3 - "$@" <<'PY' || fail "report"
import csv, os, re, subprocess, sys
want = [a.split("|") for a in sys.argv[1:]]
dropped_seen = False
raw = open("Transfer.csv", "rb").read()
rows = list(csv.reader(open("Transfer.csv", newline="", encoding="utf-8")))
head = "zub_file,vep_file,outcome,taxpayer,ssn,filing_status,carried,left_behind,dropped,agi,tax,refund,owed,reason,original,to_reenter,also_in_vep,not_carried"
assert rows[0] == head.split(","), rows[0]
assert raw.endswith(b"\r\n"), "CSV rows end with CR LF"
rows = rows[1:]
assert [(r[0], r[2]) for r in rows] == [(w[0], w[1]) for w in want], [(r[0], r[2]) for r in rows]
text = open("Transfer.txt", newline="", encoding="utf-8").read()
assert all(len(l) <= 80 for l in text.split("\r\n")), "a line over 80 columns"
head, body = text.split("\r\nReturns, in the order they were taken:\r\n\r\n", 1)
assert "see Transfer.txt" not in head, "the report points to itself"
# Before any detail, the returns that need attention: exactly the rows that
# are neither transferred nor declined, in order, each with its reason and
# what to do; a run-level reason once, above them.
attention = [r for r in rows if r[2] not in ("transferred", "declined")]
if not attention:
    assert "\r\nNeeds attention: nothing; every return was transferred or declined.\r\n" in head + "\r\n", head
else:
    section = head.split("Needs attention (", 1)[1]
    assert section.startswith(f"{len(attention)} return"), section[:40]
    entries = re.split(r"\r\n(?=\S)", section.split("\r\n\r\n", 1)[1].strip("\r\n"))
    if entries[0].startswith("  The run stopped"):
        entries = entries[1:]
    entries = [e for e in entries if not e.startswith("  The run stopped")]
    assert len(entries) == len(attention), (len(entries), len(attention), entries)
    for r, e in zip(attention, entries):
        title = e.split("\r\n", 1)[0]
        assert title.startswith(r[0].replace("\n", "\u25d9")) and title.endswith(": " + r[2]), (title, r[0])
        joined = re.sub(r"\r\n +", " ", e)
        assert "    To do: " in e, e
        assert r[13] == "" or ("Reason: " + r[13]) in joined or "the run stopped (see above" in joined, (r[13], e)
# The detail, one section per row, in the same order.
sections = re.split(r"\r\n(?=\S)", body.rstrip("\r\n"))
assert len(sections) == len(rows), (len(sections), len(rows))
def listed(s, heading, indent="      "):
    """The values under a heading: (count in the heading, lines at indent)."""
    m = re.search(r"^    " + heading + r" \((\d+)\)[^\r]*:\r\n((?:(?:      ).*\r\n)*)", s + "\r\n", re.M)
    if m is None:
        return 0, []
    values = re.findall(r"^" + indent + r"(\S.*?)\r$", m.group(2), re.M)
    return int(m.group(1)), values
for r, w, s in zip(rows, want, sections):
    assert len(r) == 18, r
    # Every listed or declined return names its VEP file; a skipped line and
    # a file that could not be listed have none.
    assert (r[1] != "") == (r[2] not in ("skipped", "not-listed")), r
    if r[2] != "transferred":
        assert all(c == "" for c in r[3:13] + r[15:18]), r
        continue
    assert w[2] == "" or r[3] == w[2], (r[3], w[2])
    # Filing status and amounts as the VEP form calculations settle them.
    dump = subprocess.run([os.environ["BIN"] + "/taxdump", os.environ["VEPDICT"], "OUT/" + r[1], "--recalc"],
                          check=True, capture_output=True, text=True).stdout
    form1 = dump.split('Form 1 ', 1)[1].split("\nForm ", 1)[0]
    line = lambda n: (re.findall(rf"^ +{n} +\d+ +4  amount  (-?\d+)$", form1, re.M) or ["0"])[0]
    assert [r[5], r[9], r[10], r[11], r[12]] == [line(117), line(58), line(100), line(111), line(113)], r
    words = {"1": "single", "2": "married filing jointly", "3": "married filing separately",
             "4": "head of household", "5": "qualifying widow(er)"}
    assert r[5] in words and ("Filing status: " + words[r[5]]) in re.sub(r"\r\n +", " ", s), (r[5], s[:300])
    # The left-behind values in their three lists, the dropped ones apart.
    n, summaries = listed(s, "Not carried by the transfer")
    values = re.findall(r"^        \S", s.split("Not carried by the transfer", 1)[-1].split("    Also in", 1)[0]
                        .split("    To re-enter", 1)[0].split("    Dropped", 1)[0], re.M) if n else []
    assert sum(int(re.search(r": (\d+) values?;", x).group(1)) for x in summaries) == n == len(values), (n, summaries)
    counts = {"not_carried": n}
    for heading, key in (("Also in the VEP return", "also_in_vep"), ("To re-enter", "to_reenter"),
                         ("Dropped by the rewrite", "dropped")):
        k, vals = listed(s, heading)
        assert k == len(vals), (heading, k, len(vals))
        counts[key] = k
        if key == "also_in_vep":
            assert all(re.search(r", on VEP form \d+ copy \d+ line \d+$", v) for v in vals), vals
    assert [int(r[15]), int(r[16]), int(r[17]), int(r[8])] == \
        [counts["to_reenter"], counts["also_in_vep"], counts["not_carried"], counts["dropped"]], (r, counts)
    assert int(r[7]) == int(r[15]) + int(r[16]) + int(r[17]), r
    dropped_seen |= counts["dropped"] > 0
assert dropped_seen or os.environ.get("NO_DROPPED"), "no return with dropped values"
PY
}
check_report "${n[0]}|transferred|SUSAN M DäVéS" "${n[1]}|damaged" "${n[2]}|damaged" "${n[3]}|damaged" \
  "${n[4]}|unreadable" "${n[5]}|declined" "${n[6]}|failed" \
  "${n[7]}|transferred|PETER J VANDE\"HOEVEN,OKONKWO-LIND" "XTRAS001.1US|transferred|" \
  "SUBDIR.2US|not-listed" "a,b.1US|not-listed" "x"$'\n'"y.1us|not-listed"
# The name that arrived cut is listed whole with what the VEP return holds.
grep -qF 'BASIC line 4 (VEP form 2 line 1): "VANDE"HOEVEN,OKONKWO-LINDQVIST" holds' Transfer.txt ||
  fail "the cut last name is not listed"
# The figures are computed on private copies: the system forms keep every
# value (their header is the last saved return's, as the units save it).
sysforms() { "$bin/taxdump" "$work/vepdict" "$1" | tail -n +3; }
[ "$(sysforms SysFrm.pr0)" = "$(sysforms "$work/before/SysFrm.pr0")" ] || fail "the system forms changed"

# Phase 2 by hand on a list of every kind of line; the records of the run
# above belong to another list and are ignored (no not-listed rows).
cp -p "DATA/${n[0]}" DATA/0RUSSO01.1US
printf '\r\n..\r\n  %s  \r\nsub\\%s\r\n0RUSSO01.1US\r\n\r\n' "${n[0],,}" "${n[7]}" >Transfer.ssn
rc=0
out="$(printf '\r\r\r' | PATH="$bin:$PATH" "$bin/Zub2Asc" "$w/,$w/DATA/,$w/OUT/" 2>&1)" || rc=$?
[ "$rc" = 1 ] || fail "list lines: exit code $rc"
[[ "$(tail -1 <<<"$out")" =~ ^"Transferred 2 of 4 returns (2 skipped); 2 have values" ]] || fail "list lines: summary"
NO_DROPPED=1 check_report "..|skipped" "${n[0]}|transferred|SUSAN M DäVéS" "SUB\\${n[7]}|skipped" \
  "0RUSSO01.1US|transferred|SUSAN M DäVéS"
[ -s OUT/0RUSSO01.1PR ] || fail "0RUSSO01.1US not transferred"

# A clean run says that nothing needs attention and ends with 0; the same
# run with a file named like a return that cannot be listed ends with 1.
c="$work/clean"
mkdir -p "$c/DATA" "$c/OUT"
(cd "$c" && fixture zub . && fixture vep . && fixture returns DATA --count 2 --seed 3)
rc=0
out="$(cd "$c" && printf '\rDATA\rOUT\rx' | PATH="$bin:$PATH" "$bin/transfer" 2>&1)" || rc=$?
[ "$rc" = 0 ] || fail "clean run: exit code $rc"
grep -qF "Needs attention: nothing; every return was transferred or declined." "$c/Transfer.txt" ||
  fail "clean run: the report does not say that nothing needs attention"
: >"$c/DATA/a,b.1US"
rc=0
out="$(cd "$c" && printf '\rDATA\rOUT\rAx' | PATH="$bin:$PATH" "$bin/transfer" 2>&1)" || rc=$?
[ "$rc" = 1 ] || fail "a file that cannot be listed: exit code $rc"
grep -qF "a,b.1US: not-listed" "$c/Transfer.txt" || fail "the file that cannot be listed needs no attention"

# Starts that cannot transfer end with exit code 1 and change no ZUB return:
# phase 2 or 3 not found, a start from a directory that is not a VEP
# program directory (here one with the ZUB program only). (Phase 1's
# free-space refusal: LauncherTest.OneByteLessStopsTheRun.)
mkdir -p "$work/p1" "$work/p12" "$w/NOVEP"
cp "$bin/transfer" "$work/p1/"
cp "$bin/transfer" "$bin/Zub2Asc" "$work/p12/"
(cd "$w/NOVEP" && fixture zub .)
cp -p DATA/*.1US "$work/before/"
while IFS='|' read -r dir path keys want; do
  rc=0
  out="$(cd "$dir" && printf "$keys" | env PATH="$path" "$work/p1/transfer" 2>&1)" || rc=$?
  [ "$rc" = 1 ] || fail "$dir $path: exit code $rc"
  grep -qF "$want" <<<"$out" || fail "$dir $path: no line '$want'"
  for f in DATA/*.1US; do cmp -s "$f" "$work/before/${f#DATA/}" || fail "$dir $path: $f changed"; done
done <<EOF2
$w|$work/p1:/usr/bin:/bin|\rDATA\rOUT\ryyyyyyyyyy|Can not transfer
$w|$work/p12:/usr/bin:/bin|\rDATA\rOUT\ryyyyyyyyyy|Can not transfer: Asc2Vep
$w/NOVEP|$bin:/usr/bin:/bin|\r../DATA\r../OUT\ryyyyyyyyyy|Can not transfer: 
EOF2
echo "report chain: ok"
