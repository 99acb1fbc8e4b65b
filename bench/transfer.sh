#!/usr/bin/env bash
# The whole-transfer benchmark is bench/run.sh; this name is kept for habit.
#   bench/transfer.sh [N] [BIN]
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ -n "${1:-}" ] && export ZV_BENCH_SIZES="$1"
exec "$root/run.sh" "${2:-$root/../build/bin}"
