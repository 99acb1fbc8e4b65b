#!/bin/bash
# Phase 2 throughput: Zub2Asc over 1,000 generated returns, headless.
# Reports returns per second and the ratio of its time to a plain copy of
# the same input and output bytes (the returns it reads and rewrites and
# the Asc files it writes) on the same disk.
#   bench/phase2.sh [BUILD_BIN_DIR] [COUNT]
set -eu
BIN=${1:-${ZV_BIN:-$(dirname "$0")/../build/bin}}
COUNT=${2:-1000}
T=$(mktemp -d "${TMPDIR:-/tmp}/phase2_bench.XXXXXX")
trap 'rm -rf "$T"' EXIT
now() { date +%s%N; }

mkdir -p "$T/bin" "$T/zub" "$T/data" "$T/new"
cp "$BIN/Zub2Asc" "$T/bin/"
"$BIN/taxfixture" zub "$T/zub" >/dev/null
"$BIN/taxfixture" returns "$T/data" --count "$COUNT" --seed 2024 >/dev/null
( cd "$T/data" && ls ) | grep -i 'US$' | sed 's/$/\r/' > "$T/Transfer.ssn"
n=$(wc -l < "$T/Transfer.ssn")
cp -r "$T/data" "$T/data.orig"
sync

t0=$(now)
( cd "$T" && env PATH=/usr/bin:/bin ./bin/Zub2Asc "zub,data,new" </dev/null >/dev/null 2>&1 ) || true
t1=$(now)
asc=$(ls "$T/new" | wc -l)

# The same bytes moved plainly: every original return read and written
# once, every Asc file written once.
rm -rf "$T/data"; mkdir -p "$T/copy_new"
sync
t2=$(now)
cp -r "$T/data.orig" "$T/data"
cp "$T/new/"* "$T/copy_new/"
t3=$(now)

run_ns=$((t1 - t0)); copy_ns=$((t3 - t2)); [ "$copy_ns" -gt 0 ] || copy_ns=1
in_bytes=$(du -sb "$T/data.orig" | cut -f1); out_bytes=$(du -sb "$T/new" | cut -f1)
awk -v n="$n" -v a="$asc" -v r="$run_ns" -v c="$copy_ns" -v ib="$in_bytes" -v ob="$out_bytes" 'BEGIN {
  printf "returns listed      %d (Asc files written: %d)\n", n, a
  printf "input / Asc bytes   %d / %d\n", ib, ob
  printf "phase 2 time        %.3f s\n", r / 1e9
  printf "returns per second  %.1f\n", n / (r / 1e9)
  printf "plain copy time     %.3f s\n", c / 1e9
  printf "ratio to the copy   %.1f\n", r / c
}'
