#!/bin/bash
# Zub2Asc killed (SIGKILL) at random moments: every ZUB return must be left
# either as it was or in its compacted form, and must still load.
set -u
BIN=${ZV_BIN:?ZV_BIN must name the program folder}
RUNS=${ZUB2ASC_KILL_RUNS:-30}
COUNT=${ZUB2ASC_KILL_RETURNS:-40}
T=$(mktemp -d /tmp/zub2asc_kill.XXXXXX)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$T/bin" "$T/zub" "$T/orig" "$T/ref" "$T/run"
# A copy of the program, so that no next phase is found beside it.
cp "$BIN/Zub2Asc" "$T/bin/Zub2Asc"
"$BIN/taxfixture" zub "$T/zub" >/dev/null || fail "taxfixture zub"
# Phase 2 converts only where phase 3 can run: the VEP program files in the
# current directory and a stand-in for Asc2Vep beside the program.
"$BIN/taxfixture" vep "$T" >/dev/null || fail "taxfixture vep"
printf '#!/bin/sh\nexit 0\n' > "$T/bin/Asc2Vep" && chmod +x "$T/bin/Asc2Vep"
"$BIN/taxfixture" returns "$T/orig" --count "$COUNT" --seed 99 >/dev/null || fail "taxfixture returns"
( cd "$T/orig" && ls ) | grep -i 'US$' | sed 's/$/\r/' > "$T/Transfer.ssn"
[ -s "$T/Transfer.ssn" ] || fail "no returns generated"

run() {  # run DATA-DIR ASC-DIR: phase 2 headless from $T
  ( cd "$T" && exec env PATH=/usr/bin:/bin ./bin/Zub2Asc "zub,$1,$2" </dev/null >/dev/null 2>&1 )
}

# The compacted form of every return, from one uninterrupted run.
cp "$T/orig/"* "$T/ref/"
mkdir -p "$T/refasc"
start=$(date +%s%N)
run ref refasc || fail "reference run ended with $?"
span=$(( ($(date +%s%N) - start) / 1000 ))   # microseconds
[ "$span" -gt 0 ] || span=1000
[ "$(ls "$T/refasc" | wc -l)" -eq "$COUNT" ] || fail "reference run wrote $(ls "$T/refasc" | wc -l) Asc files"
killed_mid=0

check() {  # check RUN-NUMBER
  local f base
  for f in "$T/orig/"*; do
    base=$(basename "$f")
    [ -e "$T/run/$base" ] || fail "run $1: $base vanished"
    if ! cmp -s "$T/run/$base" "$f" && ! cmp -s "$T/run/$base" "$T/ref/$base"; then
      fail "run $1: $base is neither the original nor the compacted return"
    fi
  done
  # Every return still loads: a full run over the killed run's returns
  # (with whatever work files it left) gives the reference Asc files.
  rm -rf "$T/asc2"; mkdir -p "$T/asc2"
  run run asc2 || fail "run $1: the rerun ended with $?"
  for f in "$T/refasc/"*; do
    cmp -s "$f" "$T/asc2/$(basename "$f")" || fail "run $1: $(basename "$f") differs after the rerun"
  done
  if [ -x "$BIN/taxdump" ]; then
    for f in "$T/run/"*US; do
      "$BIN/taxdump" "$T/zub" "$f" >/dev/null 2>&1 || fail "run $1: $(basename "$f") does not load"
    done
  fi
}

for i in $(seq 1 "$RUNS"); do
  rm -rf "$T/run" "$T/asc"; mkdir -p "$T/run" "$T/asc"
  cp "$T/orig/"* "$T/run/"
  # Spread the kills over the whole length of a run.
  delay=$(( (RANDOM * 32768 + RANDOM) % (span + span / 5 + 1) ))
  ( cd "$T" && exec env PATH=/usr/bin:/bin ./bin/Zub2Asc "zub,run,asc" </dev/null >/dev/null 2>&1 ) &
  pid=$!
  sleep "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  # Count the runs stopped between the first and the last return.
  changed=0
  for f in "$T/orig/"*; do cmp -s "$f" "$T/run/$(basename "$f")" || changed=$((changed + 1)); done
  [ "$changed" -gt 0 ] && [ "$changed" -lt "$COUNT" ] && killed_mid=$((killed_mid + 1))
  check "$i"
done
echo "ok: $RUNS runs over $COUNT returns ($killed_mid stopped part-way)"
