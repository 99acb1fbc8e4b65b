#!/usr/bin/env bash
# Fault injection over whole headless transfers (Zub2Asc chaining Asc2Vep)
# of 100 returns, half of which already have a VEP return. Each run gets
# one fault:
#   kill   SIGKILL at a chosen write (half of its bytes written first) or
#          after a chosen delay
#   full   the disk is full from a chosen write on (ENOSPC)
#   fail   one chosen write fails (EIO), the others go through
#   unread a dictionary, system-forms, return or Asc file cannot be opened
#   dir    a directory stands where a return or an Asc file belongs
# After every run: each ZUB return is byte for byte as it was or in its
# compact form (as a clean run leaves it), each VEP return loads (taxdump)
# and is byte for byte its old content or the complete transfer, a run
# that did not finish (not every VEP return complete) does not end with
# exit code 0 and says why, the run report (Transfer.csv and Transfer.txt)
# is the previous complete pair or a complete one with no temporary file
# beside it, every ZUB return rewritten has its bytes from before in
# ORIGINAL, and a clean run afterwards completes the transfer, compacts
# every ZUB return and lists for each return the same values to re-enter
# as a clean run (the returns hold values that the rewrite drops). The
# figures are printed at
# the end. The writes are counted and the faults placed by
# tests/faults_shim.c (the build's zv_faults_shim, loaded with LD_PRELOAD).
#
# Environment: ZV_BIN, ZV_FAULT_SHIM (set by ctest); ZV_FAULT_RUNS (default 40),
# ZV_FAULT_SEED (default: random on a developer's machine, fixed under CI
# so that a submission is judged on known runs; printed so that a failure
# can be repeated), ZV_FAULT_KEEP=1 keeps the work folder.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_shim
runs="${ZV_FAULT_RUNS:-40}"
if [ -n "${ZV_FAULT_SEED:-}" ]; then
  seed="$ZV_FAULT_SEED"
elif [ -n "${CI:-}" ]; then
  seed=20261222
else
  seed=$((RANDOM * 32768 + RANDOM))
fi
returns=100
with_old=50
RANDOM=$((seed % 32768))

if [ "${ZV_FAULT_KEEP:-0}" = 1 ]; then ZV_KEEP=1; fi
make_work faults
# Enter for every box a fault may bring up.
printf '\r%.0s' {1..40} >"$work/keys"
echo "faults: seed $seed, $runs runs over $returns returns"


# ---- Installation ----------------------------------------------------------
mkdir -p "$work/zub" "$work/vep" "$work/orig" "$work/oldsrc" "$work/oldvep"
fixture zub "$work/zub"
fixture vep "$work/vep"
# With values the transfer leaves behind or drops (--extras): a run after
# a fault lists the same ones as a clean run, from the kept originals.
fixture returns "$work/orig" --count "$returns" --seed 3 --extras
mapfile -t names < <(cd "$work/orig" && ls | sort)
((${#names[@]} == returns)) || fail "expected $returns generated returns"

# The current directory of the phases: the VEP program directory.
run_transfer() {  # run_transfer SRC TARGET [env assignments...]; sets rc, out
  local s="$1" t="$2"
  shift 2
  printf '%s\r\n' "${names[@]}" >"$work/vep/Transfer.ssn"
  rm -f "$work/vep/Transfer.OK" "$work/counter"
  set +e
  # (The braces keep the shell's note of a killed program off the output.)
  { (cd "$work/vep" && exec env ZV_FAULT_COUNTER="$work/counter" LD_PRELOAD="$shim" "$@" \
    "$bin/Zub2Asc" "$work/zub/,$s/,$t/" <"$work/keys" >"$work/out.txt" 2>&1); rc=$?; } 2>/dev/null
  set -e
  out="$(tr -d '\r' <"$work/out.txt")"
}
writes_done() { od -An -tu8 "$work/counter" 2>/dev/null | tr -d ' ' || echo 0; }

# Old VEP returns for the first half of the names: the transfer of other
# returns, renamed, each given the taxpayer's SSN of the return it stands
# for (a VEP return of another taxpayer is never updated).
ssn_of() { "$bin/taxdump" "$work/zub" "$1" | awk '$1 == 6 && $2 == 106 && !n++ { gsub(/"/, "", $5); print $5 }'; }
fixture returns "$work/oldsrc" --count "$with_old" --seed 4
mapfile -t oldnames < <(cd "$work/oldsrc" && ls | sort)
for i in "${!oldnames[@]}"; do mv "$work/oldsrc/${oldnames[$i]}" "$work/oldsrc/${names[$i]}.tmp"; done
for i in "${!oldnames[@]}"; do
  f="$work/oldsrc/${names[$i]}"
  mv "$f.tmp" "$f"
  old_ssn="$(ssn_of "$f")" new_ssn="$(ssn_of "$work/orig/${names[$i]}")"
  [[ "$old_ssn" =~ ^[0-9-]{11}$ && "$new_ssn" =~ ^[0-9-]{11}$ ]] || fail "no SSN in ${names[$i]}: $old_ssn $new_ssn"
  OLD="$old_ssn" NEW="$new_ssn" perl -0777 -pi -e 's/\Q$ENV{OLD}\E/$ENV{NEW}/g' "$f"
done
saved_names=("${names[@]}")
names=("${names[@]:0:$with_old}")
run_transfer "$work/oldsrc" "$work/oldvep"
((rc == 0)) || fail "making the old VEP returns: exit code $rc: $out"
names=("${saved_names[@]}")
rm -f "$work/oldvep/"*.?AS
for f in "$work/oldvep/"*; do
  "$bin/taxdump" "$work/vep" "$f" >/dev/null 2>&1 || fail "the old VEP return $f does not load"
done
vep_of() { local n="$1"; echo "${n%US}PR"; }

fresh_state() {  # the returns as before a transfer
  rm -rf "$work/src" "$work/tgt"
  cp -r "$work/orig" "$work/src"
  cp -r "$work/oldvep" "$work/tgt"
}

# ---- Reference: a clean run ---------------------------------------------------
fresh_state
start_ns=$(date +%s%N)
run_transfer "$work/src" "$work/tgt"
clean_ns=$(($(date +%s%N) - start_ns))
((rc == 0)) || fail "clean transfer: exit code $rc: $out"
[ -f "$work/vep/Transfer.OK" ] || fail "clean transfer wrote no Transfer.OK"
total_writes="$(writes_done)"
((total_writes > 0)) || fail "the write counter saw no writes"
rm -rf "$work/ref"
mkdir -p "$work/ref/zub" "$work/ref/vep"
for n in "${names[@]}"; do
  cp "$work/src/$n" "$work/ref/zub/$n"
  v="$(vep_of "$n")"
  [ -f "$work/tgt/$v" ] || fail "clean transfer made no $v"
  cp "$work/tgt/$v" "$work/ref/vep/$v"
done
# A second clean run over the result changes nothing (a retry is safe).
run_transfer "$work/src" "$work/tgt"
((rc == 0)) || fail "repeated clean transfer: exit code $rc: $out"
for n in "${names[@]}"; do
  cmp -s "$work/src/$n" "$work/ref/zub/$n" || fail "a repeated transfer changed $n"
  v="$(vep_of "$n")"
  cmp -s "$work/tgt/$v" "$work/ref/vep/$v" || fail "a repeated transfer changed $v"
done
echo "faults: clean transfer: $total_writes writes, $((clean_ns / 1000000)) ms"
# What the clean run lists for each return to re-enter, to compare with.
value_lists() {  # value_lists: each return's CSV counts and Transfer.txt lists, one JSON
  (cd "$work/vep" && python3 - <<'PY'
import csv, json, re
rows = list(csv.reader(open("Transfer.csv", newline="", encoding="utf-8")))[1:]
text = open("Transfer.txt", newline="", encoding="utf-8").read()
body = text.split("Returns, in the order they were taken:\r\n\r\n", 1)[1]
sections = re.split(r"\r\n(?=\S)", body.rstrip("\r\n"))
out = {}
for r, sec in zip(rows, sections):
    # The section up to its reason and the kept original's path: the
    # outcome, the figures and every list of values.
    lists = re.split(r"\r\n    (?:Reason|Original kept):", sec, maxsplit=1)[0]
    out[r[0]] = [r[2], r[7], r[8], lists]
print(json.dumps(out, sort_keys=True))
PY
  )
}
value_lists >"$work/ref_lists.json"
grep -q '"transferred", "[0-9]*", "[1-9].*Dropped by the rewrite' "$work/ref_lists.json" ||
  fail "the clean run dropped no value"
lists_bad=0
check_lists() {  # check_lists LABEL: the lists are those of the clean run
  if ! value_lists | cmp -s - "$work/ref_lists.json"; then
    echo "  LISTS ($1): the values to re-enter are not those of a clean run" >&2
    lists_bad=$((lists_bad + 1))
  fi
}

# ---- Checks after a run -------------------------------------------------------
# Files are compared by their hashes, taken in one pass per folder.
declare -A h_orig=() h_zub=() h_vep=() h_old=() h_now=()
hash_into() {  # hash_into ARRAY DIR: ARRAY[name]=md5 of every regular file
  local -n into="$1"
  into=()
  local sum name
  while read -r sum name; do into["${name##*/}"]="$sum"; done < <(find "$2" -maxdepth 1 -type f -exec md5sum {} +)
}
hash_into h_orig "$work/orig"
hash_into h_zub "$work/ref/zub"
hash_into h_vep "$work/ref/vep"
hash_into h_old "$work/oldvep"
lost=0
damaged=0
check_state() {  # check_state LABEL; sets complete=1 when every VEP return is
  #                 complete, compacted=1 when every ZUB return is compact
  local label="$1" n v h k=0
  complete=1
  compacted=1
  hash_into h_now "$work/src"
  for n in "${names[@]}"; do
    h="${h_now[$n]:-}"
    if [ -z "$h" ]; then
      echo "  LOST ($label): ZUB return $n" >&2
      lost=$((lost + 1))
      complete=0
    elif [ "$h" = "${h_zub[$n]}" ]; then :
    elif [ "$h" = "${h_orig[$n]}" ]; then
      # Not yet compacted: no loss, and no part of the transfer proper.
      compacted=0
      continue
    else
      echo "  DAMAGED ($label): ZUB return $n is neither as it was nor compact" >&2
      damaged=$((damaged + 1))
      complete=0
    fi
    # A return rewritten has its bytes from before in ORIGINAL.
    if ! cmp -s "$work/src/ORIGINAL/$n" "$work/orig/$n"; then
      echo "  LOST ($label): ZUB return $n rewritten, its original not kept" >&2
      lost=$((lost + 1))
    fi
  done
  hash_into h_now "$work/tgt"
  for n in "${names[@]}"; do
    v="$(vep_of "$n")"
    h="${h_now[$v]:-}"
    if [ -z "$h" ]; then
      if [ -n "${h_old[$v]:-}" ]; then
        echo "  LOST ($label): VEP return $v" >&2
        lost=$((lost + 1))
      fi
      complete=0
      continue
    fi
    k=$((k + 1))
    if [ "$h" = "${h_vep[$v]}" ]; then
      # Every VEP return there loads: checked on a sample of the complete
      # ones (taxdump is the slow part) and on every other.
      ((k % 17 == 1)) || continue
    elif [ "$h" = "${h_old[$v]:-}" ]; then
      complete=0
      continue  # the old returns were loaded once at the start
    else
      echo "  DAMAGED ($label): VEP return $v is neither its old content nor the transfer" >&2
      damaged=$((damaged + 1))
      complete=0
    fi
    "$bin/taxdump" "$work/vep" "$work/tgt/$v" >/dev/null 2>&1 || {
      echo "  DAMAGED ($label): $v does not load" >&2
      damaged=$((damaged + 1))
    }
  done
}

# The report is the previous complete pair or a complete one for what was
# done, never half a file, and no temporary file is left beside it.
report_bad=0
check_report() {  # check_report LABEL
  local label="$1" problem
  problem="$(cd "$work/vep" && python3 - "$returns" <<'PY' 2>&1
import collections, csv, os, re, sys
left = [f for f in os.listdir(".") if f.startswith(".zubtovep-temp.Transfer.")]
if left: sys.exit(f"temporary files left: {left}")
rows = list(csv.reader(open("Transfer.csv", newline="", encoding="utf-8")))
if rows[0][0] != "zub_file" or len(rows) != int(sys.argv[1]) + 1 or any(len(r) != 18 for r in rows):
    sys.exit(f"Transfer.csv is not complete ({len(rows)} rows)")
text = open("Transfer.txt", newline="", encoding="utf-8").read()
counts = {m.group(1): int(m.group(2)) for m in re.finditer(r"^  ([a-z-]+) +(\d+)\r$", text, re.M)}
if counts != dict(collections.Counter(r[2] for r in rows[1:])):
    sys.exit(f"Transfer.txt {counts} does not belong to Transfer.csv")
if len(re.findall(r"^\S.*: [a-z-]+\r$", text.split("order they were taken:", 1)[1], re.M)) != int(sys.argv[1]):
    sys.exit("Transfer.txt is not complete")
PY
)" || {
    echo "  REPORT ($label): $problem" >&2
    report_bad=$((report_bad + 1))
  }
}

unreadable_choices=(TAXDIDX.us0 TaxGrp.us0 TaxIsCd.us0 TaxCrd.us0 TaxSys.us0 TAXINFO.pr0 INDEX.pr0 SysFrm.pr0 RETURN ASC)
faults=0
unfinished=0
bad_exit=0
declare -A kinds=() codes=()
for ((r = 1; r <= runs; r++)); do
  fresh_state
  kind_list=(kill-write full unread dir kill-time fail kill-write full unread fail)
  kind="${kind_list[$((r % ${#kind_list[@]}))]}"
  pick=$((RANDOM % returns))
  env_args=()
  detail=""
  case "$kind" in
    kill-write)
      at=$((1 + (RANDOM * 32768 + RANDOM) % total_writes))
      env_args=(ZV_FAULT_KILL_AT=$at); detail="write $at" ;;
    full)
      at=$((1 + (RANDOM * 32768 + RANDOM) % total_writes))
      env_args=(ZV_FAULT_DISK_FULL=$at); detail="from write $at" ;;
    fail)
      at=$((1 + (RANDOM * 32768 + RANDOM) % total_writes))
      env_args=(ZV_FAULT_FAIL_AT=$at); detail="write $at" ;;
    unread)
      f="${unreadable_choices[$((RANDOM % ${#unreadable_choices[@]}))]}"
      case "$f" in
        RETURN) f="${names[$pick]}" ;;
        ASC) f="${names[$pick]%US}AS" ;;
      esac
      env_args=(ZV_FAULT_UNREADABLE=$f); detail="$f" ;;
    dir)
      if ((RANDOM % 2)); then
        n="${names[$pick]}"; v="$(vep_of "$n")"
        rm -f "$work/tgt/$v"; mkdir "$work/tgt/$v"; detail="directory $v"
        # The old return the test itself removed is not a loss.
        [ -f "$work/oldvep/$v" ] && cp "$work/oldvep/$v" "$work/tgt.$v.keep"
      else
        n="${names[$pick]%US}AS"; mkdir "$work/tgt/$n"; detail="directory $n"
      fi ;;
    kill-time) ;;
  esac
  if [ "$kind" = kill-time ]; then
    delay_ms=$((RANDOM % (clean_ns / 1000000 + 1)))
    detail="after $delay_ms ms"
    printf '%s\r\n' "${names[@]}" >"$work/vep/Transfer.ssn"
    rm -f "$work/vep/Transfer.OK" "$work/counter"
    # The subshell becomes the program (the same process through the
    # hand-over from phase 2 to phase 3), so $! is the program.
    (cd "$work/vep" && exec "$bin/Zub2Asc" "$work/zub/,$work/src/,$work/tgt/" \
      <"$work/keys" >"$work/out.txt" 2>&1) &
    pid=$!
    sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
    kill -KILL "$pid" 2>/dev/null || true
    set +e; { wait "$pid"; rc=$?; } 2>/dev/null; set -e
    out="$(tr -d '\r' <"$work/out.txt")"
  else
    run_transfer "$work/src" "$work/tgt" "${env_args[@]}"
  fi
  faults=$((faults + 1))
  kinds[$kind]=$((${kinds[$kind]:-0} + 1))
  codes[$rc]=$((${codes[$rc]:-0} + 1))
  label="run $r, $kind $detail"
  # A directory the test put in place of a VEP return is removed before the
  # check; the old content it displaced is put back for the retry.
  if [ "$kind" = dir ]; then
    for d in "$work/tgt/"*; do [ -d "$d" ] && rm -rf "$d"; done
    for k in "$work/tgt."*.keep; do
      [ -f "$k" ] || continue
      v="${k#"$work/tgt."}"; v="${v%.keep}"
      [ -e "$work/tgt/$v" ] || mv "$k" "$work/tgt/$v"
      rm -f "$k"
    done
  fi
  check_state "$label"
  check_report "$label"
  if ((complete == 0)); then
    unfinished=$((unfinished + 1))
    if ((rc == 0)); then
      echo "  EXIT 0 ($label) although the transfer did not finish: $out" >&2
      bad_exit=$((bad_exit + 1))
    elif [[ "$kind" != kill-* ]] && [ -z "$out" ]; then
      echo "  SILENT ($label): exit code $rc and no message" >&2
      bad_exit=$((bad_exit + 1))
    fi
  fi
  # A clean run afterwards completes the transfer.
  run_transfer "$work/src" "$work/tgt"
  check_state "$label, retry"
  check_report "$label, retry"
  check_lists "$label, retry"
  if ((rc != 0 || complete == 0 || compacted == 0)); then
    echo "  RETRY FAILED ($label): exit code $rc, complete $complete, compacted $compacted: $out" >&2
    bad_exit=$((bad_exit + 1))
  fi
done

summary=""
for k in "${!kinds[@]}"; do summary+=" $k ${kinds[$k]},"; done
echo "faults: $runs runs, $faults faults injected (${summary%,} ), $unfinished runs did not finish"
exits=""
for k in $(printf '%s\n' "${!codes[@]}" | sort -n); do exits+=" $k x${codes[$k]},"; done
echo "faults: exit codes of the faulted runs:${exits%,}"
echo "faults: returns lost $lost, damaged $damaged; wrong or silent exits $bad_exit; reports half or left over $report_bad; lists unlike a clean run's $lists_bad"
((lost == 0 && damaged == 0 && bad_exit == 0 && report_bad == 0 && lists_bad == 0)) || fail "faults broke the transfer (seed $seed)"
echo "faults: ok"
