# What bench/run.sh and bench/compare.sh share (sourced, not run): the work
# folder on a disk, the installation of one size, a fresh source and target
# per run, the chained transfer of the programs in $bin, the yardstick
# (bench/plaincopy.c) and the small figures helpers. The caller sets $root
# (the checkout) and $bin (the program folder a run uses) before the calls
# that need them.

now() { echo "${EPOCHREALTIME/,/.}"; }
started="$(now)"
progress() { awk -v s="$started" -v e="$(now)" -v w="$1" 'BEGIN { printf "bench: %s (%.0f s)\n", w, e - s }' >&2; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
spread() { printf '%s\n' "$@" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s-%s", lo, hi }'; }
sum_sizes() { if (($# == 0)); then echo 0; else stat -c %s "$@" | awk '{ s += $1 } END { print s + 0 }'; fi; }

# need_programs BIN: the programs a run needs are there.
need_programs() {
  local p
  for p in Zub2Asc Asc2Vep taxfixture; do
    [ -x "$1/$p" ] || { echo "bench: missing $1/$p (build first: scripts/setup.sh)" >&2; exit 1; }
  done
}

# work_folder BASE: sets $work (a new folder under BASE) and $disk (what it
# lives on); refuses tmpfs, where a sync costs nothing.
work_folder() {
  local base="$1" fstype
  fstype="$(findmnt -n -o FSTYPE -T "$base" 2>/dev/null || stat -f -c %T "$base")"
  [ "$fstype" != tmpfs ] || { echo "bench: $base is on tmpfs, where a sync costs nothing; set ZV_BENCH_DIR" >&2; exit 1; }
  disk="$(df -P "$base" | awk 'NR == 2 { print $1 }') ($fstype), mounted on $(df -P "$base" | awk 'NR == 2 { print $6 }')"
  work="$(mktemp -d "$base/zvbench.XXXXXX")"
}
build_yardstick() { cc -O2 -Wall -o "$work/plaincopy" "$root/bench/plaincopy.c"; }

# ---- Installation of one size ---------------------------------------------------
# $work/N/{zub,vep,orig} and a fresh src/tgt per run; the phases run in
# vep/ (the VEP program directory is their current directory).
install() {
  local n="$1" d="$work/$1"
  mkdir -p "$d/zub" "$d/vep" "$d/orig"
  "$bin/taxfixture" zub "$d/zub" >/dev/null
  "$bin/taxfixture" vep "$d/vep" >/dev/null
  "$bin/taxfixture" returns "$d/orig" --count "$n" --seed 11 >/dev/null
  (cd "$d/orig" && ls | sort | sed 's/$/\r/') >"$d/vep/Transfer.ssn"
  cp -p "$d/vep/Transfer.ssn" "$d/Transfer.ssn"
}
# A fresh source and target, the VEP program directory as installed. The
# last run's source and target are moved aside, not deleted, until the end
# of the benchmark: ext4 skips inodes freed in the last minute when it
# allocates new ones, so deleting a run's thousands of files just before
# the next run would make that run pay for scanning past them.
spent=0
fresh() {
  local d="$work/$1"
  mkdir -p "$work/spent"
  [ ! -e "$d/src" ] || mv "$d/src" "$work/spent/src.$((++spent))"
  [ ! -e "$d/tgt" ] || mv "$d/tgt" "$work/spent/tgt.$spent"
  cp -r "$d/orig" "$d/src"
  mkdir "$d/tgt"
  find "$d/vep" -maxdepth 1 -name 'Transfer*' -delete
  cp -p "$d/Transfer.ssn" "$d/vep/Transfer.ssn"
  sync
}
param() { local d="$work/$1"; echo "$d/zub/,$d/src/,$d/tgt/"; }

# The chained transfer, one Enter for the closing box. $1 size, then a
# command prefix (time, strace).
chained() {
  local n="$1"
  shift
  (cd "$work/$n/vep" && printf '\r' | "$@" "$bin/Zub2Asc" "$(param "$n")" >/dev/null 2>&1)
}
# The yardstick on the same returns, the sizes the transfer gave them.
yardstick() { "$work/plaincopy" "$work/$1/src" "$work/$1/tgt" <"$work/$1/sizes"; }

# check_made N: the last run made every VEP return.
check_made() {
  local made
  made="$(ls "$work/$1/tgt" | grep -c 'PR$' || true)"
  ((made == $1)) || { echo "bench: $made of $1 VEP returns made ($bin)" >&2; exit 1; }
}
# record_sizes N: after a run, $work/N/sizes, the yardstick's list: each
# return's name and the sizes the run gave its compact ZUB return and its
# VEP return. One stat for each folder (not two a return: at 10,000
# returns those cost the benchmark most of a minute).
record_sizes() {
  local d="$work/$1"
  (cd "$d/src" && stat -c '%n %s' -- *) >"$work/sizes.src"
  (cd "$d/tgt" && stat -c '%n %s' -- *PR) >"$work/sizes.tgt"
  (cd "$d/orig" && ls | sort) | awk -v src="$work/sizes.src" -v tgt="$work/sizes.tgt" '
    BEGIN {
      while ((getline l < src) > 0) { k = l; sub(/ [0-9]+$/, "", k); s[k] = l; sub(/.* /, "", s[k]) }
      while ((getline l < tgt) > 0) { k = l; sub(/ [0-9]+$/, "", k); t[k] = l; sub(/.* /, "", t[k]) }
    }
    { p = $0; sub(/US$/, "PR", p); print $0, s[$0], t[p] }' >"$d/sizes"
}

# Sets pin=(taskset -c CPU) and $cpu: the last processor this shell may
# run on, which the machine's scheduler cannot move a pinned run off (empty
# without taskset).
pin=()
cpu=""
if command -v taskset >/dev/null; then
  cpu="$(taskset -pc $$ 2>/dev/null | sed 's/.*: //' | tr ',' '\n' | tail -1 | sed 's/.*-//')"
  [ -n "$cpu" ] && pin=(taskset -c "$cpu")
fi
