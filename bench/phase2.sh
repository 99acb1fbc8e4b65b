#!/usr/bin/env bash
# The benchmark is bench/run.sh (the whole transfer against a fixed
# yardstick, with its system calls, bytes and memory); this name
# is kept for habit.
#   bench/phase2.sh [BUILD_BIN_DIR] [COUNT]
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ -n "${2:-}" ] && export ZV_BENCH_SIZES="$2"
exec "$root/run.sh" "${1:-${ZV_BIN:-$root/../build/bin}}"
