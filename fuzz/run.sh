#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, address and undefined-
# behaviour sanitizers) in their own build folder, makes the seed corpus
# from the generated installations and runs every target for SECONDS
# seconds (default 30). One input that takes over a second is a hang. Any
# crash, hang or sanitizer report fails the run; the input is kept under
# the build folder's artifacts/<target>/.
#   fuzz/run.sh [SECONDS] [TARGET...]
# Environment: ZV_FUZZ_BUILD (build folder, default <root>/build-fuzz),
# ZV_FUZZ_JOBS (parallel build jobs and targets run at once, default 4).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-30}"
shift || true
build="${ZV_FUZZ_BUILD:-$root/build-fuzz}"
jobs="${ZV_FUZZ_JOBS:-4}"

command -v clang++ >/dev/null || { echo "fuzz/run.sh: clang++ is missing (scripts/setup.sh installs it)" >&2; exit 1; }
cmake -S "$root/fuzz/project" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null

targets=("$@")
if ((${#targets[@]} == 0)); then
  for f in "$root"/fuzz/*_fuzz.cc; do
    b="$(basename "$f")"
    targets+=("${b%_fuzz.cc}")
  done
fi

# Scratch files of the targets live in memory when /dev/shm can take them.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

seeds="$build/seeds"
rm -rf "$seeds"
"$build/make_seeds" "$seeds"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# One target: its log and, on success, its stats line in $build/<t>.result.
run_target() {
  local t="$1" corpus="$build/corpus/$1" artifacts="$build/artifacts/$1" log="$build/$1.log"
  mkdir -p "$corpus" "$artifacts"
  # Committed regression inputs (fuzz/corpus/<target>/) join the seeds.
  local seed_dirs=("$seeds/$t")
  [ -d "$root/fuzz/corpus/$t" ] && seed_dirs+=("$root/fuzz/corpus/$t")
  rm -f "$build/$t.result"
  if "$build/$t" "$corpus" "${seed_dirs[@]}" -max_total_time="$seconds" -timeout=1 \
       -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" >"$log" 2>&1; then
    local runs cov
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')"
    cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)"
    printf '%-20s ok   %8s runs  %s\n' "$t" "$runs" "$cov" >"$build/$t.result"
  fi
}

# Up to $jobs targets at a time (each is one process).
running=0
for t in "${targets[@]}"; do
  [ -x "$build/$t" ] || { echo "fuzz/run.sh: no target $t" >&2; exit 1; }
  run_target "$t" &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

failed=()
for t in "${targets[@]}"; do
  if [ -s "$build/$t.result" ]; then
    cat "$build/$t.result"
  else
    printf '%-20s FAILED (log %s)\n' "$t" "$build/$t.log"
    grep -E 'ERROR|invariant|SUMMARY|timeout|Test unit written' "$build/$t.log" | head -8 | sed 's/^/    /'
    failed+=("$t")
  fi
done
if ((${#failed[@]})); then
  echo "fuzz: ${#failed[@]} target(s) failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: all ${#targets[@]} targets ran ${seconds}s without a finding"
