#!/usr/bin/env bash
# Before and after (not a test): the chained transfer of two program
# folders on the same returns, each timed against the fixed yardstick
# (bench/plaincopy.c), and the counts per return of both side by side.
#   bench/compare.sh BIN_BEFORE BIN_AFTER
# Prints one table (markdown) on standard output, progress on standard error:
#   - each program's ratio to the yardstick: the median of its transfers
#     over the median of the yardstick runs paired with them; the rounds
#     alternate which program runs first (before, after; after, before; ...)
#     and each program's pairs alternate whether the yardstick runs first;
#     every run on a fresh copy of the returns, all of them pinned to one
#     processor (taskset); beside it the median of the pairs' own ratios
#     and of the rounds' own differences (a round's runs meet much the same
#     load), and both programs' medians against all the yardstick runs (the
#     noise of the yardstick's own pairs left out of the difference); and the processor time (user + system) of the runs, which
#     moves less with the disk's load than the time they take;
#   - the load averages (uptime) at the start, at each round and at the end;
#   - the counts that do not depend on the load, per return: system calls
#     (strace -c -f), stat-family calls, data syncs and directory syncs,
#     links, bytes read and written (strace -f -y: files only; those in the
#     folder ORIGINAL of the source directory, in the VEP folder and outside
#     the work folder also on their own), and every system call whose count
#     differs.
# The returns are made once by BIN_AFTER's taxfixture, the same for both.
# Environment: ZV_COMPARE_SIZES (default "1000"), ZV_COMPARE_PAIRS (rounds,
# default 7; 0 takes the counts only), ZV_BENCH_DIR (the work folder's
# disk; default the folder above BIN_AFTER, never tmpfs).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/bench/lib.sh"
(($# == 2)) || { echo "usage: bench/compare.sh BIN_BEFORE BIN_AFTER" >&2; exit 2; }
before="$(cd "$1" && pwd)"
after="$(cd "$2" && pwd)"
need_programs "$before"
need_programs "$after"
command -v strace >/dev/null || { echo "bench: strace is missing" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }
sizes=(${ZV_COMPARE_SIZES:-1000})
rounds="${ZV_COMPARE_PAIRS:-7}"
work_folder "${ZV_BENCH_DIR:-$(dirname "$after")}"
trap 'rm -rf "$work"' EXIT
build_yardstick
# range VALUES: "LO to HI" (the values may be negative).
range() { printf '%s\n' "$@" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s to %s", lo, hi }'; }
load() { sed 's/.*load average: //' /proc/loadavg 2>/dev/null | awk '{ print $1, $2, $3 }'; }
load_start="$(load)"
start_utc="$(date -u '+%Y-%m-%d %H:%M UTC')"

# use before|after: the program folder the next runs take.
use() { if [ "$1" = before ]; then bin="$before"; else bin="$after"; fi; }
took="" cpu_took=""
# timed N WHO: $took, the seconds of one pinned run of WHO (yard, before,
# after) on a fresh copy, and $cpu_took, its processor time (user + system,
# /usr/bin/time).
timed() {
  local n="$1" who="$2" t0 t1 clock=(/usr/bin/time -f '%U %S' -o "$work/cpu")
  fresh "$n"
  rm -f "$work/cpu"
  t0="$(now)"
  if [ "$who" = yard ]; then
    "${pin[@]}" "${clock[@]}" "$work/plaincopy" "$work/$n/src" "$work/$n/tgt" <"$work/$n/sizes"
  else
    use "$who"
    chained "$n" "${pin[@]}" "${clock[@]}" || { echo "bench: the transfer of $n returns failed ($bin)" >&2; exit 1; }
  fi
  t1="$(now)"
  took="$(calc '%.3f' "$t1 - $t0")"
  cpu_took="$(awk 'END { printf "%.2f", $1 + $2 }' "$work/cpu")"
}

# ---- The counts of one program at one size ------------------------------------------------
# counts N WHO: $work/N/WHO.calls (name and calls per return, strace -c -f)
# and $work/N/WHO.io: calls, stat-family, data syncs, directory syncs, links,
# bytes read, written, of those in ORIGINAL read, written, in the VEP folder
# read, written, outside the work folder read, written (per run).
counts() {
  local n="$1" who="$2" d="$work/$1" calls stats
  use "$who"
  fresh "$n"
  chained "$n" strace -c -f -qq -o "$work/counts"
  awk -v n="$n" '$NF ~ /^[a-z_0-9]+$/ && $4 ~ /^[0-9]+$/ && $NF != "total" { print $NF, $4 / n }' \
    "$work/counts" | sort >"$d/$who.calls"
  read -r calls stats < <(awk '
    $NF ~ /^[a-z_0-9]+$/ && $4 ~ /^[0-9]+$/ && $NF != "total" {
      c += $4
      if ($NF ~ /^(stat|fstat|lstat|newfstatat|statx|fstatat64|stat64|fstat64|lstat64)$/) s += $4
    }
    END { print c + 0, s + 0 }' "$work/counts")
  fresh "$n"
  chained "$n" strace -f -qq -y -s 0 -o "$work/trace"
  # Each descriptor shows the path it stands for (-y); a sync is a
  # directory's where that path is a directory after the run.
  awk -v syncs="$work/syncs" -v src="$d/src/" -v vep="$d/vep/" -v work="$work" '
    function path_of(s) {
      if (!match(s, /\(([0-9]+)<[^>]*>/)) return ""
      s = substr(s, RSTART, RLENGTH); sub(/^\([0-9]+</, "", s); sub(/>$/, "", s)
      return s
    }
    $2 ~ /^[a-z_0-9]+\(/ {
      name = $2; sub(/\(.*/, "", name)
      if (name == "link" || name == "linkat") { if ($0 ~ / = 0$/) links++; next }
      if (name == "fsync" || name == "fdatasync") { if ($0 ~ / = 0$/) print path_of($0) > syncs; next }
      if (name !~ /^(read|pread64|readv|preadv|write|pwrite64|writev|pwritev|copy_file_range|sendfile)$/) next
      if (!match($0, / = [0-9]+$/)) next
      got = substr($0, RSTART + 3) + 0
      p = path_of($0)
      if (p !~ /^\// || p ~ /^\/dev\//) next
      dir = name ~ /read/ ? "r" : "w"
      if (name == "copy_file_range" || name == "sendfile") { rd += got; wr += got; next }
      if (dir == "r") rd += got; else wr += got
      if (index(p, src "ORIGINAL/") == 1 || p == src "ORIGINAL") { if (dir == "r") ord += got; else owr += got }
      if (index(p, vep) == 1) { if (dir == "r") vrd += got; else vwr += got }
      if (index(p, work "/") != 1) { if (dir == "r") xrd += got; else xwr += got }
    }
    END { printf "%d %d %d %d %d %d %d %d %d\n", links, rd, wr, ord, owr, vrd, vwr, xrd, xwr }
  ' "$work/trace" >"$work/io"
  touch "$work/syncs"
  local data=0 dirs=0 p
  while IFS= read -r p; do
    if [ -d "$p" ]; then dirs=$((dirs + 1)); else data=$((data + 1)); fi
  done <"$work/syncs"
  rm -f "$work/syncs"
  echo "$calls $stats $data $dirs $(cat "$work/io")" >"$d/$who.io"
}

# ---- One size ------------------------------------------------------------------------------
declare -a out=()
compare_size() {
  local n="$1" i who first second t tb=() ta=() yb=() ya=() rb=() ra=() rdiff=() loads=() pb=() pa=() qb=() qa=()
  bin="$after"
  install "$n"
  # One run of each makes sure it works; the yardstick's list takes the
  # sizes of the after program's run (the before's are compared with them).
  for who in before after; do
    use "$who"
    fresh "$n"
    chained "$n" || { echo "bench: the transfer of $n returns failed ($bin)" >&2; exit 1; }
    check_made "$n"
    record_sizes "$n"
    cp "$work/$n/sizes" "$work/$n/sizes.$who"
  done
  local same_sizes="the same sizes of compact ZUB and VEP returns"
  cmp -s "$work/$n/sizes.before" "$work/$n/sizes.after" ||
    same_sizes="different sizes of compact ZUB or VEP returns ($(diff "$work/$n/sizes.before" "$work/$n/sizes.after" | grep -c '^>' || true) returns; the yardstick takes the after program's)"
  progress "checked both programs at $n returns"
  local j=0
  for ((i = 0; i < rounds; i++)); do
    loads+=("$(load | awk '{ print $1 }')")
    if ((i % 2 == 0)); then first=before second=after; else first=after second=before; fi
    for who in "$first" "$second"; do
      local tp ty cp cy
      if ((j++ % 2 == 0)); then
        timed "$n" yard; ty="$took" cy="$cpu_took"; timed "$n" "$who"; tp="$took" cp="$cpu_took"
      else
        timed "$n" "$who"; tp="$took" cp="$cpu_took"; timed "$n" yard; ty="$took" cy="$cpu_took"
      fi
      if [ "$who" = before ]; then tb+=("$tp"); yb+=("$ty"); rb+=("$(calc '%.3f' "$tp / $ty")"); pb+=("$cp"); qb+=("$cy")
      else ta+=("$tp"); ya+=("$ty"); ra+=("$(calc '%.3f' "$tp / $ty")"); pa+=("$cp"); qa+=("$cy"); fi
    done
    rdiff+=("$(calc '%.3f' "${ra[$i]} - ${rb[$i]}")")
    progress "round $((i + 1)) of $rounds at $n returns: before ${tb[$i]} s against ${yb[$i]} s, after ${ta[$i]} s against ${ya[$i]} s"
  done
  counts "$n" before
  counts "$n" after
  progress "counted the system calls and bytes at $n returns"

  local -a cb ca
  read -r -a cb <"$work/$n/before.io"
  read -r -a ca <"$work/$n/after.io"
  row() { echo "| $1 | $2 | $3 | $4 |"; }
  per() { calc '%.2f' "$1 / $n"; }
  perdiff() { calc '%+.2f' "($2 - $1) / $n"; }
  bytes() { calc '%.0f' "$1 / $n"; }
  bytesdiff() { calc '%+.0f' "($2 - $1) / $n"; }
  local labels=("system calls" "stat-family calls" "data syncs (fsync, fdatasync of files)" "directory syncs" "links (link, linkat)")
  out+=("### $n returns" "")
  out+=("Load averages (1, 5, 15 min) at the start of the comparison: $load_start; 1-min load at the rounds: $( ((rounds > 0)) && printf '%s ' "${loads[@]}" | sed 's/ $//' || echo "none (not timed)"); both programs gave $same_sizes.")
  out+=("")
  out+=("| figure | before | after | after - before |" "|---|---|---|---|")
  if ((rounds > 0)); then
    local mtb mta myb mya rmb rma
    mtb="$(calc '%.3f' "$(median "${tb[@]}")")" mta="$(calc '%.3f' "$(median "${ta[@]}")")"
    myb="$(calc '%.3f' "$(median "${yb[@]}")")" mya="$(calc '%.3f' "$(median "${ya[@]}")")"
    rmb="$(calc '%.3f' "$mtb / $myb")" rma="$(calc '%.3f' "$mta / $mya")"
    out+=("$(row "transfer, s (median of $rounds; runs)" "$mtb ($(range "${tb[@]}"))" "$mta ($(range "${ta[@]}"))" "$(calc '%+.3f' "$mta - $mtb")")")
    out+=("$(row "yardstick paired with it, s (median of $rounds; runs)" "$myb ($(range "${yb[@]}"))" "$mya ($(range "${ya[@]}"))" "$(calc '%+.3f' "$mya - $myb")")")
    out+=("$(row "**ratio to the yardstick** (median over median)" "**$rmb**" "**$rma**" "**$(calc '%+.3f' "$rma - $rmb")**")")
    local yall
    yall="$(calc '%.3f' "$(median "${yb[@]}" "${ya[@]}")")"
    out+=("$(row "ratio to all $((2 * rounds)) yardstick runs (median $yall s)" "$(calc '%.3f' "$mtb / $yall")" "$(calc '%.3f' "$mta / $yall")" "$(calc '%+.3f' "($mta - $mtb) / $yall")")")
    out+=("$(row "ratio, median of the pairs' own (range)" "$(calc '%.3f' "$(median "${rb[@]}")") ($(range "${rb[@]}"))" "$(calc '%.3f' "$(median "${ra[@]}")") ($(range "${ra[@]}"))" "")")
    out+=("$(row "difference of the ratios, median of the rounds' own (range)" "" "" "$(calc '%+.3f' "$(median "${rdiff[@]}")") ($(range "${rdiff[@]}"))")")
    local ppb ppa
    ppb="$(median "${pb[@]}")" ppa="$(median "${pa[@]}")"
    out+=("$(row "processor time of the transfer (user + system), s (median; runs)" "$ppb ($(range "${pb[@]}"))" "$ppa ($(range "${pa[@]}"))" "$(calc '%+.2f' "$ppa - $ppb")")")
    out+=("$(row "processor time of the yardstick paired with it, s (median)" "$(median "${qb[@]}")" "$(median "${qa[@]}")" "")")
  fi
  for ((i = 0; i < 5; i++)); do
    out+=("$(row "${labels[$i]} per return" "$(per "${cb[$i]}")" "$(per "${ca[$i]}")" "$(perdiff "${cb[$i]}" "${ca[$i]}")")")
  done
  out+=("$(row "bytes read per return (files)" "$(bytes "${cb[5]}")" "$(bytes "${ca[5]}")" "$(bytesdiff "${cb[5]}" "${ca[5]}")")")
  out+=("$(row "bytes written per return (files)" "$(bytes "${cb[6]}")" "$(bytes "${ca[6]}")" "$(bytesdiff "${cb[6]}" "${ca[6]}")")")
  local k where=("" "" "" "" "" "" "" "in ORIGINAL of the source directory" "" "in the VEP folder (the report, the list, the program files)" "" "outside the work folder (the libraries, the report's private copies)")
  for k in 7 9 11; do
    out+=("$(row "of them ${where[$k]}, read, written" "$(bytes "${cb[$k]}"), $(bytes "${cb[$k + 1]}")" "$(bytes "${ca[$k]}"), $(bytes "${ca[$k + 1]}")" "$(bytesdiff "${cb[$k]}" "${ca[$k]}"), $(bytesdiff "${cb[$k + 1]}" "${ca[$k + 1]}")")")
  done
  out+=("")
  out+=("System calls per return whose count differs by 0.01 or more (strace -c -f): $(
    join -a 1 -a 2 -e 0 -o 0,1.2,2.2 "$work/$n/before.calls" "$work/$n/after.calls" | awk '
      { d = $3 - $2; if (d >= 0.01 || d <= -0.01) printf "%s%s %.2f to %.2f (%+.2f)", (k++ ? ", " : ""), $1, $2, $3, d }
      END { if (!k) printf "none" }')."
  )
  out+=("")
}

for n in "${sizes[@]}"; do compare_size "$n"; done
echo "Before and after, from $start_utc to $(date -u '+%H:%M UTC'), $(nproc) cores, disk $disk; runs pinned to $( ((${#pin[@]})) && echo "processor $cpu" || echo "no processor (no taskset)"); $rounds rounds a size."
echo
echo "before: $before"
echo "after: $after"
echo
printf '%s\n' "${out[@]}"
echo "Load averages (1, 5, 15 min) at the end: $(load)."
