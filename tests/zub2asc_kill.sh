#!/bin/bash
# Zub2Asc killed (SIGKILL) at random moments: every ZUB return must be left
# either as it was or in its compacted form, and must still load.
set -u
. "$(dirname "$0")/lib.sh"
RUNS=${ZUB2ASC_KILL_RUNS:-30}
COUNT=${ZUB2ASC_KILL_RETURNS:-40}
make_work zub2asc_kill

mkdir -p "$work/bin" "$work/zub" "$work/orig" "$work/ref" "$work/run"
# A copy of the program, so that no next phase is found beside it.
cp "$bin/Zub2Asc" "$work/bin/Zub2Asc"
fixture zub "$work/zub"
# Phase 2 converts only where phase 3 can run: the VEP program files in the
# current directory and a stand-in for Asc2Vep beside the program.
fixture vep "$work"
printf '#!/bin/sh\nexit 0\n' > "$work/bin/Asc2Vep" && chmod +x "$work/bin/Asc2Vep"
fixture returns "$work/orig" --count "$COUNT" --seed 99
( cd "$work/orig" && ls ) | grep -i 'US$' | sed 's/$/\r/' > "$work/Transfer.ssn"
[ -s "$work/Transfer.ssn" ] || fail "no returns generated"

run() {  # run DATA-DIR ASC-DIR: phase 2 headless from $work
  ( cd "$work" && exec env PATH=/usr/bin:/bin ./bin/Zub2Asc "zub,$1,$2" </dev/null >/dev/null 2>&1 )
}

# The compacted form of every return, from one uninterrupted run.
cp "$work/orig/"* "$work/ref/"
mkdir -p "$work/refasc"
start=$(date +%s%N)
run ref refasc || fail "reference run ended with $?"
span=$(( ($(date +%s%N) - start) / 1000 ))   # microseconds
[ "$span" -gt 0 ] || span=1000
[ "$(ls "$work/refasc" | wc -l)" -eq "$COUNT" ] || fail "reference run wrote $(ls "$work/refasc" | wc -l) Asc files"
killed_mid=0

check() {  # check RUN-NUMBER
  local f base
  for f in "$work/orig/"*; do
    base=$(basename "$f")
    [ -e "$work/run/$base" ] || fail "run $1: $base vanished"
    if ! cmp -s "$work/run/$base" "$f" && ! cmp -s "$work/run/$base" "$work/ref/$base"; then
      fail "run $1: $base is neither the original nor the compacted return"
    fi
  done
  # Every return still loads: a full run over the killed run's returns
  # (with whatever work files it left) gives the reference Asc files.
  rm -rf "$work/asc2"; mkdir -p "$work/asc2"
  run run asc2 || fail "run $1: the rerun ended with $?"
  for f in "$work/refasc/"*; do
    cmp -s "$f" "$work/asc2/$(basename "$f")" || fail "run $1: $(basename "$f") differs after the rerun"
  done
  if [ -x "$bin/taxdump" ]; then
    for f in "$work/run/"*US; do
      "$bin/taxdump" "$work/zub" "$f" >/dev/null 2>&1 || fail "run $1: $(basename "$f") does not load"
    done
  fi
}

for i in $(seq 1 "$RUNS"); do
  rm -rf "$work/run" "$work/asc"; mkdir -p "$work/run" "$work/asc"
  cp "$work/orig/"* "$work/run/"
  # Spread the kills over the whole length of a run.
  delay=$(( (RANDOM * 32768 + RANDOM) % (span + span / 5 + 1) ))
  ( cd "$work" && exec env PATH=/usr/bin:/bin ./bin/Zub2Asc "zub,run,asc" </dev/null >/dev/null 2>&1 ) &
  pid=$!
  sleep "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  # Count the runs stopped between the first and the last return.
  changed=0
  for f in "$work/orig/"*; do cmp -s "$f" "$work/run/$(basename "$f")" || changed=$((changed + 1)); done
  [ "$changed" -gt 0 ] && [ "$changed" -lt "$COUNT" ] && killed_mid=$((killed_mid + 1))
  check "$i"
done
echo "ok: $RUNS runs over $COUNT returns ($killed_mid stopped part-way)"
