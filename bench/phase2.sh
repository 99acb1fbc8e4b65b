#!/usr/bin/env bash
# Phase 2 throughput is one of the figures of bench/run.sh (phase 2, phase 3
# and the whole transfer against a plain copy of the same bytes); this name
# is kept for habit.
#   bench/phase2.sh [BUILD_BIN_DIR] [COUNT]
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ -n "${2:-}" ] && export ZV_BENCH_SIZES="$2"
exec "$root/run.sh" "${1:-${ZV_BIN:-$root/../build/bin}}"
