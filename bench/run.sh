#!/usr/bin/env bash
# The transfer benchmark (not a test): generates returns, runs the whole
# chained transfer (Zub2Asc handing over to Asc2Vep) without a terminal and
# prints one table, each figure set against its target:
#   - the transfer's time against the fixed yardstick (bench/plaincopy.c:
#     the least file work of a crash-safe transfer), timed alternately in
#     one run, median of ZV_BENCH_PAIRS pairs (default 5);
#   - the cost per return at each size (default 100 and 1,000; add 10,000
#     with ZV_BENCH_SIZES="100 1000 10000"; sizes above 1,000 take the
#     median of ZV_BENCH_PAIRS_LARGE pairs, default 2, so that a run with
#     10,000 stays within five minutes), and its change from 1,000 to the
#     largest size both raw and as the ratio to the yardstick (the disk's
#     speed moves with the load; the verdict is on the ratio);
#   - system calls per return (strace -c -f), stat-family calls among them;
#   - bytes read and written per return (strace -f) against the sizes of the
#     files read and written; the report files, the hand-over records and
#     the report's private copies on their own line, left out of the ratio;
#   - peak memory of each program (/usr/bin/time) at 1,000 returns, and of
#     the chained run (the larger of the two) at each size;
#   - drawing: the programs' own processor time (their rusage, from
#     /usr/bin/time inside the pane) in a terminal (tmux) against without
#     one, median of ZV_BENCH_PAIRS alternating pairs, both pinned to one
#     processor (taskset), the median of the pairs' own differences and
#     the user time alone beside it, and the bytes sent to the terminal
#     per return;
#   - drawing, counted: the user-space instructions (valgrind's callgrind)
#     of Zub2Asc and the Asc2Vep it execs over ZV_BENCH_VG_RETURNS returns
#     (default 100) in a terminal against without one, the share of the
#     screen and terminal code in each, and the system calls (strace -c -f)
#     the terminal adds per return. The verdict against 2 % is taken on the
#     instructions where valgrind is installed, else on the timed figure.
# The work files live on the disk of the build folder (never tmpfs, where
# a sync costs nothing); ZV_BENCH_DIR names another folder.
#   bench/run.sh [BIN]    BIN: program folder (default build/bin)
# Environment: ZV_BENCH_SIZES (smallest first; the detailed figures are taken
# at 1,000 or the largest size below it), ZV_BENCH_RESULTS (default
# bench/RESULTS.md, "-" for none; what follows a "## Notes" line in it is
# kept), ZV_BENCH_PAIRS, ZV_BENCH_PAIRS_LARGE, ZV_BENCH_VG_RETURNS,
# ZV_BENCH_DIR.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/bench/lib.sh"
bin="$(cd "${1:-${ZV_BIN:-$root/build/bin}}" && pwd)"
sizes=(${ZV_BENCH_SIZES:-100 1000})
pairs="${ZV_BENCH_PAIRS:-5}"
pairs_large="${ZV_BENCH_PAIRS_LARGE:-2}"
results="${ZV_BENCH_RESULTS:-$root/bench/RESULTS.md}"
need_programs "$bin"
[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }
command -v strace >/dev/null || { echo "bench: strace is missing" >&2; exit 1; }
main=1000
for n in "${sizes[@]}"; do ((n <= 1000)) && main=$n; done
((main == 1000)) || echo "bench: detailed figures at $main returns"

work_folder "${ZV_BENCH_DIR:-$(dirname "$bin")}"
sock="zvbench$$"
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
build_yardstick

# One chained run of each size makes sure the transfer works and leaves
# the sizes of what a run writes; its peak memory is the larger of the two
# programs' (the hand-over keeps the process).
# Above 1,000 returns this run is also the timed one, paired with one run
# of the yardstick right after it (the benchmark stays within five minutes).
declare -A peak=() first_t=()
for n in "${sizes[@]}"; do
  install "$n"
  fresh "$n"
  t0="$(now)"
  chained "$n" /usr/bin/time -f '%M' -o "$work/mem.$n" || { echo "bench: the transfer of $n returns failed" >&2; exit 1; }
  t1="$(now)"
  first_t[$n]="$(calc '%.3f' "$t1 - $t0")"
  read -r kib _ < <(tail -1 "$work/mem.$n")
  peak[$n]="$(calc '%.1f' "$kib / 1024")"
  progress "checked the transfer of $n returns"
  check_made "$n"
  d="$work/$n"
  record_sizes "$n"
  if ((n == main)); then
    cp -r "$d/src" "$d/compact"
    cp -r "$d/tgt" "$d/made"
    cp -r "$d/vep" "$d/vep.after"
  fi
done

# ---- Time: the transfer and the yardstick, alternately -------------------------------
# Each pair runs both on a fresh copy, the order swapped every other pair
# so that neither always meets the disk's state after the other.
declare -A t_all=() t_yard=()
time_pairs() {
  local n="$1" k="$2" i t0 t1 order ta=() ty=()
  # Above the detailed size the first pair's transfer is the checking run
  # (timed above), followed by its yardstick.
  if ((n > main)); then
    ta=("${first_t[$n]}")
  fi
  for ((i = 0; i < k; i++)); do
    if ((n > main)); then
      order="$( ((i == 0)) && echo "yard" || { ((i % 2)) && echo "yard transfer" || echo "transfer yard"; })"
    else
      order="$( ((i % 2)) && echo "transfer yard" || echo "yard transfer")"
    fi
    for who in $order; do
      fresh "$n"
      t0="$(now)"
      if [ "$who" = yard ]; then
        yardstick "$n"
        t1="$(now)"
        ty+=("$(calc '%.3f' "$t1 - $t0")")
      else
        chained "$n" || { echo "bench: the transfer of $n returns failed" >&2; exit 1; }
        t1="$(now)"
        ta+=("$(calc '%.3f' "$t1 - $t0")")
      fi
    done
  done
  t_all[$n]="$(median "${ta[@]}")"
  t_yard[$n]="$(median "${ty[@]}")"
}
for n in "${sizes[@]}"; do
  time_pairs "$n" "$( ((n > main)) && echo "$pairs_large" || echo "$pairs")"
  progress "timed $n returns"
done

# ---- Peak memory of each program at the detailed size ----------------------------------
# Phase 2 alone runs from a folder of its own, where it hands over to a
# stand-in for Asc2Vep that ends at once (the peak stays phase 2's); phase 3
# then runs by hand on what it left.
mkdir -p "$work/solo"
cp "$bin/Zub2Asc" "$work/solo/"
printf '#!/bin/sh\nexit 0\n' >"$work/solo/Asc2Vep"
chmod +x "$work/solo/Asc2Vep"
n="$main"
fresh "$n"
(cd "$work/$n/vep" && PATH="$work/solo" /usr/bin/time -f '%M' -o "$work/mem2" "$work/solo/Zub2Asc" "$(param "$n")" \
  </dev/null >/dev/null 2>&1) || true
(cd "$work/$n/vep" && printf '\r' | /usr/bin/time -f '%M' -o "$work/mem3" "$bin/Asc2Vep" "$(param "$n")" >/dev/null 2>&1) ||
  { echo "bench: Asc2Vep failed" >&2; exit 1; }
mem2="$(calc '%.1f' "$(tail -1 "$work/mem2") / 1024")"
mem3="$(calc '%.1f' "$(tail -1 "$work/mem3") / 1024")"

progress "measured the peak memory"
# ---- System calls (strace -c -f) and bytes (strace -f) of the chained run ----------------
d="$work/$main"
n="$main"
fresh "$n"
chained "$n" strace -c -f -qq -o "$work/counts"
# The summary's rows: % time, seconds, usecs/call, calls, [errors], name.
read -r calls stats < <(awk '
  $NF ~ /^[a-z_0-9]+$/ && $4 ~ /^[0-9]+$/ && $NF != "total" {
    c += $4
    if ($NF ~ /^(stat|fstat|lstat|newfstatat|statx|fstatat64|stat64|fstat64|lstat64)$/) s += $4
  }
  END { print c + 0, s + 0 }' "$work/counts")
top_calls="$(awk '$NF ~ /^[a-z_0-9]+$/ && $4 ~ /^[0-9]+$/ && $NF != "total" { print $4, $NF }' "$work/counts" |
  sort -rn | head -8 | awk -v n="$n" '{ printf "%s%s %.1f", (NR > 1 ? ", " : ""), $2, $1 / n }')"

fresh "$n"
chained "$n" strace -f -qq -s 0 -o "$work/trace"
# Bytes of reads and writes on files (descriptors above 2) by kind of file,
# split at the hand-over (the second execve).
awk -v out="$work/io" -v vep="$d/vep/" '
  # Kind of file by its path; a fresh file (its directory opened with
  # O_TMPFILE) gets the kind of the name it is linked at, before it is put
  # in place ("/dir/.NAME.XXXXXX").
  function classify(path,   base, ext) {
    base = toupper(path); sub(/.*\//, "", base)
    if (base ~ /^\./) { sub(/^\./, "", base); sub(/\.[A-Z0-9]+$/, "", base) }
    ext = base
    if (ext ~ /\./) sub(/.*\./, "", ext); else ext = "(none)"
    # The report, the hand-over records, the private copies the report is
    # computed on.
    if ((index(path, vep) == 1 || path !~ /\//) && base ~ /^TRANSFER\.(CSV|TXT|PH[0-9])$/) return "report"
    if (index(path, "/zv-figures-") > 0) return "report"
    if (ext ~ /^[0-9]AS$/) return "Asc"
    if (ext ~ /^[0-9]US$/) return "ZUB return"
    if (ext ~ /^[0-9]PR$/) return "VEP return"
    if (ext == "US0" || ext == "PR0") return "program files"
    if (ext == "SSN" || ext == "OK") return "list and marker"
    if (ext == "$$$") return "options"
    if (ext == "WRK" || ext == "TMP") return ext
    return "other"
  }
  function count(k, ph, dir, got) {
    if (k == "report") { if (dir == "r") rep_rd += got; else rep_wr += got; return }
    if (dir == "r") { rd[ph] += got; rk[k] += got } else { wr[ph] += got; wk[k] += got }
  }
  / execve\(/ { ex++ }
  $2 ~ /^[a-z_0-9]+\(/ {
    ph = ex >= 2 ? 3 : 2
    name = $2; sub(/\(.*/, "", name)
    if ((name == "openat" || name == "open") && match($0, / = [0-9]+$/)) {
      fd = substr($0, RSTART + 3) + 0
      path = $0; sub(/^[^"]*"/, "", path); sub(/".*/, "", path)
      kind[fd] = index($0, "O_TMPFILE") ? "fresh" : classify(path)
      fdir[fd] = path
      pend_w[fd] = 0; pend_r[fd] = 0
      next
    }
    if (name == "linkat" && match($0, / = 0$/)) {
      fd = $0
      if (fd ~ /\/proc\/self\/fd\//) { sub(/.*\/proc\/self\/fd\//, "", fd); sub(/".*/, "", fd) }
      else { sub(/^[^(]*\(/, "", fd); sub(/,.*/, "", fd) }
      fd += 0
      if (kind[fd] != "fresh") next
      path = $0; sub(/, [A-Z_]+\) = 0$/, "", path); sub(/"$/, "", path); sub(/.*"/, "", path)
      k = classify(path)
      count(k, ph, "w", pend_w[fd]); count(k, ph, "r", pend_r[fd])
      pend_w[fd] = pend_r[fd] = 0
      kind[fd] = k
      next
    }
    if (name != "read" && name != "write" && name != "pread64" && name != "pwrite64") next
    fd = $2; sub(/^[a-z_0-9]+\(/, "", fd); sub(/,.*/, "", fd)
    fd += 0
    if (fd <= 2 || !match($0, / = [0-9]+$/)) next
    got = substr($0, RSTART + 3) + 0
    dir = name ~ /read/ ? "r" : "w"
    if (kind[fd] == "fresh") { if (dir == "r") pend_r[fd] += got; else pend_w[fd] += got; next }
    count(kind[fd] == "" ? "other" : kind[fd], ph, dir, got)
  }
  END {
    # Fresh files never put in place (given up). One in the VEP program
    # directory is the body of the report, streamed during the run and copied
    # behind its head at the end: report bytes.
    for (fd in pend_w) if (pend_w[fd] + pend_r[fd] > 0) {
      k = (index(fdir[fd] "/", vep) == 1 || fdir[fd] !~ /\//) ? "report" : "fresh, given up"
      count(k, 2, "w", pend_w[fd]); count(k, 2, "r", pend_r[fd])
    }
    printf "%d %d %d %d %d %d\n", rd[2], wr[2], rd[3], wr[3], rep_rd, rep_wr > out
    for (k in rk) printf "read\t%s\t%d\n", k, rk[k] > (out ".kinds")
    for (k in wk) printf "written\t%s\t%d\n", k, wk[k] > (out ".kinds")
  }
' "$work/trace"
read -r rd2 wr2 rd3 wr3 rep_rd rep_wr <"$work/io"
# The least bytes each phase must move: phase 2 reads the ZUB program files,
# the list and the returns, writes the compact returns and the Asc files;
# phase 3 reads the VEP program files, the list and the Asc files, writes
# the VEP returns and the marker file (once a run).
mapfile -t names < <(cd "$d/orig" && ls | sort)
in_zub="$(cd "$d/orig" && sum_sizes "${names[@]}")"
out_zub="$(cd "$d/compact" && sum_sizes "${names[@]}")"
out_asc="$(cd "$d/made" && sum_sizes *AS)"
out_vep="$(cd "$d/made" && sum_sizes *PR)"
prog_zub="$(cd "$d/zub" && sum_sizes *)"
prog_vep="$(cd "$d/vep" && sum_sizes $(ls | grep -v -e '^Transfer' -e '^TaxOpt'))"
ok_size="$(stat -c %s "$d/vep.after/Transfer.OK" 2>/dev/null || echo 0)"
list_size="$(stat -c %s "$d/Transfer.ssn")"
min_rd2=$((prog_zub + list_size + in_zub)); min_wr2=$((out_zub + out_asc))
min_rd3=$((prog_vep + list_size + out_asc)); min_wr3=$((out_vep + ok_size))

progress "counted the system calls and bytes"
# ---- Drawing: the programs' own processor time in a terminal ---------------------------------
# Each terminal run's time comes from /usr/bin/time inside the pane: the
# rusage of the programs themselves, not of the terminal server. The wait
# for the closing key blocks and costs no processor time.
draw_line="drawing: tmux not installed, not measured"
term_bytes=""
# Both kinds of run are pinned to one processor (taskset, where there is
# one) that the machine's scheduler cannot move them off, so that neither
# pays for moves between caches the other does not; the pairs alternate
# which kind runs first (pin, from bench/lib.sh).
# term_run LOG [PREFIX]: one chained run of $n returns in a fresh pane; 0
# when it finished. PREFIX (quoted for the pane's shell) runs the programs;
# by default the pinned /usr/bin/time of the timed runs.
term_run() {
  local log="$1" prefix="${2:-${pin[*]} /usr/bin/time -f '%U %S' -o '$work/cpu.term'}" i
  fresh "$n"
  rm -f "$work/term.done" "$work/cpu.term"
  tmux -L "$sock" -f /dev/null new-session -d -s b -x 80 -y 25 \
    "cd '$d/vep' && $prefix '$bin/Zub2Asc' '$(param "$n")'; touch '$work/term.done'; sleep 600" \
    2>/dev/null || return 1
  tmux -L "$sock" set -g escape-time 0 >/dev/null
  [ -z "$log" ] || tmux -L "$sock" pipe-pane -t b -o "cat >'$log'"
  for ((i = 0; i < 15000; i++)); do
    tmux -L "$sock" capture-pane -p -t b | grep -qF "Transfer Finished !!" && break
    sleep 0.02
  done
  tmux -L "$sock" send-keys -t b Enter
  for ((i = 0; i < 1000; i++)); do
    [ -e "$work/term.done" ] && { [ -n "${2:-}" ] || [ -s "$work/cpu.term" ]; } && break
    sleep 0.02
  done
  tmux -L "$sock" kill-server 2>/dev/null || true
  [ -e "$work/term.done" ] && { [ -n "${2:-}" ] || [ -s "$work/cpu.term" ]; }
}
head_run() {  # head_run: one chained run without a terminal, pinned alike
  fresh "$n"
  chained "$n" "${pin[@]}" /usr/bin/time -f '%U %S' -o "$work/cpu.head" ||
    { echo "bench: the transfer of $n returns failed" >&2; exit 1; }
}
# noise_pct "LO-HI" MEDIAN: the spread of runs of one kind against their median, in %.
noise_pct() { awk -v a="$1" -v c="$2" 'BEGIN { split(a, r, "-"); printf "%.0f", (c > 0 ? 100 * (r[2] - r[1]) / c : 0) }'; }
if command -v tmux >/dev/null; then
  cpu_term=() usr_term=()
  ok=1
  # The first terminal run also records what reaches the terminal
  # (pipe-pane: the terminal server's work, not the programs').
  # Each terminal run is paired with a run without one, the order swapped
  # every other pair, so that both meet the same state of the disk and the
  # machine.
  cpu_head=() usr_head=()
  for ((i = 0; ok && i < pairs; i++)); do
    ((i % 2)) && head_run
    if term_run "$( ((i == 0)) && echo "$work/term.log")"; then
      ((i == 0)) && term_bytes="$(stat -c %s "$work/term.log")"
      ((i % 2)) || head_run
      cpu_head+=("$(awk 'END { print $1 + $2 }' "$work/cpu.head")")
      usr_head+=("$(awk 'END { print $1 }' "$work/cpu.head")")
      cpu_term+=("$(awk 'END { print $1 + $2 }' "$work/cpu.term")")
      usr_term+=("$(awk 'END { print $1 }' "$work/cpu.term")")
    else
      ok=0
    fi
  done
  if ((ok)); then
    ct="$(median "${cpu_term[@]}")"
    cn="$(median "${cpu_head[@]}")"
    ut="$(median "${usr_term[@]}")"
    un="$(median "${usr_head[@]}")"
    draw_pct="$(calc '%.1f' "100 * ($ct - $cn) / $cn")"
    # Paired: each pair's own difference, then the median of those (the
    # load a pair meets is shared by both of its runs).
    pair_pct=()
    for ((k = 0; k < ${#cpu_term[@]}; k++)); do
      pair_pct+=("$(calc '%.2f' "(${cpu_head[$k]} > 0 ? 100 * (${cpu_term[$k]} - ${cpu_head[$k]}) / ${cpu_head[$k]} : 0)")")
    done
    usr_pct="$(calc '%.1f' "($un > 0 ? 100 * ($ut - $un) / $un : 0)")"
    where="$( ((${#pin[@]})) && echo "both pinned to processor $cpu" || echo "not pinned (no taskset)")"
    draw_line="drawing: in a terminal the programs used $ct s of processor time (user + system, median of $pairs; runs $(spread "${cpu_term[@]}") s) against $cn s without one, alternately, $where (runs $(spread "${cpu_head[@]}") s): $draw_pct %"
    noise="$(noise_pct "$(spread "${cpu_head[@]}")" "$cn")"
    draw_line+="@VERDICT@"
    draw_line+="; paired, the median of each pair's own difference $(calc '%.1f' "$(median "${pair_pct[@]}")") % (pairs $(spread "${pair_pct[@]}") %)"
    usr_noise="$(noise_pct "$(spread "${usr_head[@]}")" "$un")"
    draw_line+="; user time alone $ut s (runs $(spread "${usr_term[@]}") s) against $un s (runs $(spread "${usr_head[@]}") s): $usr_pct %"
    draw_line+="$(awk -v z="$usr_noise" 'BEGIN { if (z > 2) printf " (the runs without a terminal differ by %d %%)", z }')"
    draw_line+="; $((term_bytes / n)) bytes sent to the terminal per return ($term_bytes in all)"
  else
    draw_line="drawing: the terminal run did not finish"
  fi
fi

# ---- Drawing, counted: instructions (callgrind) and system calls (strace) -----------------
# The timed figure above cannot tell 2 % on a loaded machine; the user-space
# instructions the programs execute can. Zub2Asc and the Asc2Vep it execs
# (--trace-children; the profile up to the execv is dumped beside the
# exec'd one's) run under callgrind over a small transfer, in a pane and
# without one; callgrind_annotate gives the self cost per source file, of
# which the screen and terminal code (and the curses libraries) is the
# drawing's share. strace -c -f of both gives the calls the terminal adds.
# Under valgrind a run lasts some fifty times longer and the screen is
# flushed at most every 50 ms of real time: the flushes come more often than
# in a run at full speed, so the difference is an upper bound (the bytes sent
# to the pane under valgrind, beside those of a run at full speed, say by how
# much).
vg_n="${ZV_BENCH_VG_RETURNS:-100}"
ir_pct="" ir_line=""
ir_total() {  # ir_total PREFIX: the instructions of the dumps PREFIX.*
  local f t=0
  for f in "$1".*; do t=$((t + $(awk '/^(summary|totals):/ { print $2; exit }' "$f"))); done
  echo "$t"
}
ir_drawing() {  # ir_drawing PREFIX: the self cost of the screen and terminal code
  local f
  for f in "$1".*; do callgrind_annotate --inclusive=no --threshold=100 "$f" 2>/dev/null; done | awk '
    /^ *[0-9,]+ +\([ 0-9.]+%\) +[^ ]/ {
      v = $1; gsub(/,/, "", v)
      if ($0 ~ /\/(host\/(screen|terminal|display)|console\/(video|progress|progressbox|msgbox|titlewindow|attributes))\.(cc|h):/ ||
          $0 ~ /\[[^]]*lib(ncurses|tinfo)[^]]*\]$/) s += v
    }
    END { print s + 0 }'
}
sc_counts() {  # sc_counts FILE: all calls, then write and ioctl calls, of an strace -c summary
  awk '$NF ~ /^[a-z_0-9]+$/ && $4 ~ /^[0-9]+$/ && $NF != "total" {
         c += $4; if ($NF == "write" || $NF == "ioctl") w += $4 }
       END { print c + 0, w + 0 }' "$1"
}
counted_drawing() {
  local n="$vg_n" d="$work/$vg_n" vg
  if ! command -v valgrind >/dev/null || ! command -v callgrind_annotate >/dev/null; then
    ir_line="drawing, counted: valgrind (callgrind) not installed, not measured"; return
  fi
  command -v tmux >/dev/null || { ir_line="drawing, counted: tmux not installed, not measured"; return; }
  [ -d "$d" ] || { install "$n"; }
  vg="valgrind --tool=callgrind --trace-children=yes --dump-before=execv"
  fresh "$n"
  (cd "$d/vep" && printf '\r' | $vg --log-file="$work/vg.head.log" --callgrind-out-file="$work/cg.head" \
    "$bin/Zub2Asc" "$(param "$n")" >/dev/null 2>&1) || { ir_line="drawing, counted: the run under valgrind failed"; return; }
  term_run "$work/vg.term.bytes" "$vg --log-file='$work/vg.term.log' --callgrind-out-file='$work/cg.term'" ||
    { ir_line="drawing, counted: the terminal run under valgrind did not finish"; return; }
  local ih it dh dt vbytes
  ih="$(ir_total "$work/cg.head")"
  it="$(ir_total "$work/cg.term")"
  dh="$(ir_drawing "$work/cg.head")"
  dt="$(ir_drawing "$work/cg.term")"
  vbytes="$(stat -c %s "$work/vg.term.bytes")"
  fresh "$n"
  chained "$n" strace -c -f -qq -o "$work/sc.head"
  term_run "" "strace -c -f -qq -o '$work/sc.term'" || { ir_line="drawing, counted: the terminal run under strace did not finish"; return; }
  local ch wh ct wt
  read -r ch wh < <(sc_counts "$work/sc.head")
  read -r ct wt < <(sc_counts "$work/sc.term")
  ir_pct="$(calc '%.2f' "100 * ($it - $ih) / $ih")"
  ir_line="drawing, counted (valgrind --tool=callgrind, Zub2Asc and the Asc2Vep it execs, $n returns): $it user-space instructions in a terminal (tmux) against $ih without one: $ir_pct % ($(((it - ih) / n)) more per return)"
  ir_line+="; the screen and terminal code (host/screen, terminal, display; console/video, progress, progressbox, msgbox, titlewindow, attributes; the curses libraries) $(calc '%.2f' "100 * $dt / $it") % of the terminal run, $(calc '%.2f' "100 * $dh / $ih") % without one"
  ir_line+="; an upper bound: under valgrind the 50 ms flushes come more often, $((vbytes / n)) bytes per return reached the pane"
  [ -z "$term_bytes" ] || ir_line+=" against $((term_bytes / main)) at full speed"
  ir_line+="; system calls per return (strace -c -f) $(calc '%.2f' "$ct / $n") in a terminal against $(calc '%.2f' "$ch / $n") without one, write and ioctl $(calc '%.2f' "$wt / $n") against $(calc '%.2f' "$wh / $n")"
  progress "counted the drawing's instructions"
}
progress "measured the terminal runs"
counted_drawing
# The verdict against 2 %: on the instructions where they were counted, else
# on the timed figure (unless its own noise is larger than the target).
if [ -n "$ir_pct" ]; then
  draw_verdict="$(awk -v p="$ir_pct" 'BEGIN {
    if (p > 2) printf "missed by %.1f points", p - 2; else printf "met" }') (on the instructions counted by valgrind)"
  ir_line+="; target at most 2 %: $draw_verdict"
  [ -z "${noise:-}" ] || draw_line="${draw_line/@VERDICT@/ (the runs without a terminal alone differ by $noise %; the verdict is taken on the instructions)}"
elif [ -n "${noise:-}" ]; then
  draw_verdict="$(awk -v p="$draw_pct" -v z="$noise" 'BEGIN {
    if (z > 2) printf "not resolved, the runs without a terminal alone differ by %d %%", z
    else if (p > 2) printf "missed by %.1f points", p - 2
    else printf "met" }') (on the timed processor time)"
  draw_line="${draw_line/@VERDICT@/ (target at most 2 %: $draw_verdict)}"
else
  draw_verdict="not measured"
fi
# ---- The table ---------------------------------------------------------------------------------
verdict() {  # verdict VALUE LIMIT: "met" or "missed by X %"
  awk -v v="$1" -v l="$2" 'BEGIN { if (v <= l) print "met"; else printf "missed by %.0f %%\n", 100 * (v - l) / l }'
}
all_s="${t_all[$main]}"
yard_s="${t_yard[$main]}"
ratio="$(calc '%.2f' "$all_s / $yard_s")"
moved=$((rd2 + wr2 + rd3 + wr3))
least=$((min_rd2 + min_wr2 + min_rd3 + min_wr3))
bytes_exact="$(calc '%.4f' "$moved / $least")"
per_call="$(calc '%.1f' "$calls / $n")"
per_stat="$(calc '%.1f' "$stats / $n")"
large="${sizes[${#sizes[@]} - 1]}"
declare -A per_return=()
for s in "${sizes[@]}"; do per_return[$s]="$(calc '%.3f' "1000 * ${t_all[$s]} / $s")"; done
mem_max="$(printf '%s\n' "$mem2" "$mem3" "${peak[@]}" | sort -g | tail -1)"

table="$(
  echo "| figure | value | target |"
  echo "|---|---|---|"
  echo "| transfer of $n returns, s (median of $pairs) | $all_s | |"
  echo "| fixed yardstick, s (median of $pairs, alternating) | $yard_s | |"
  echo "| ratio to the yardstick | $ratio | <= 1.3: $(verdict "$ratio" 1.3); stretch <= 1.0: $(verdict "$ratio" 1.0) |"
  echo "| system calls per return | $per_call | <= 40: $(verdict "$per_call" 40) |"
  echo "| stat-family calls per return | $per_stat | <= 8: $(verdict "$per_stat" 8) |"
  echo "| bytes read per return (phase 2, phase 3) | $(((rd2 + rd3) / n)) ($((rd2 / n)), $((rd3 / n))) | |"
  echo "| bytes written per return (phase 2, phase 3) | $(((wr2 + wr3) / n)) ($((wr2 / n)), $((wr3 / n))) | |"
  echo "| sizes of the files read and written per return | $((least / n)) | |"
  echo "| bytes moved / sizes of the files | $bytes_exact | <= 1.2: $(verdict "$bytes_exact" 1.2) |"
  echo "| report files, hand-over records and the report's private copies, bytes per return (read, written; not in the ratio) | $((rep_rd / n)), $((rep_wr / n)) | |"
  for s in "${sizes[@]}"; do
    k="$( ((s > main)) && echo "$pairs_large" || echo "$pairs")"
    echo "| at $s returns: ms per return (yardstick) | ${per_return[$s]} ($(calc '%.3f' "1000 * ${t_yard[$s]} / $s")), median of $k | |"
  done
  if ((large > main)); then
    flat="$(calc '%.1f' "100 * (${per_return[$large]} - ${per_return[$main]}) / ${per_return[$main]}")"
    flat_abs="$(awk -v f="$flat" 'BEGIN { print (f < 0 ? -f : f) }')"
    # The disk's own speed moves with the load (the yardstick's cost per
    # return too): the verdict is taken on the ratio to the yardstick.
    r_main="$(calc '%.3f' "${t_all[$main]} / ${t_yard[$main]}")"
    r_large="$(calc '%.3f' "${t_all[$large]} / ${t_yard[$large]}")"
    flat_r="$(calc '%.1f' "100 * ($r_large - $r_main) / $r_main")"
    flat_r_abs="$(awk -v f="$flat_r" 'BEGIN { print (f < 0 ? -f : f) }')"
    echo "| change of the cost per return, $main to $large | $flat % | (the verdict is on the ratio to the yardstick, below) |"
    echo "| change of the ratio to the yardstick per return, $main to $large ($r_main to $r_large) | $flat_r % | within 20 %: $(verdict "$flat_r_abs" 20) (on the ratio) |"
  else
    echo "| change of the cost per return, 1000 to 10000 | not measured (ZV_BENCH_SIZES=\"100 1000 10000\") | |"
    echo "| change of the ratio to the yardstick per return, 1000 to 10000 | not measured | within 20 % (on the ratio) |"
  fi
  if [ -n "$ir_pct" ]; then
    echo "| drawing: user-space instructions in a terminal against without one, $vg_n returns (valgrind) | $(calc '%+.2f' "$ir_pct") % | at most 2 %: $draw_verdict |"
  elif [ -n "${draw_pct:-}" ]; then
    echo "| drawing: processor time in a terminal against without one (timed; valgrind not installed) | $draw_pct % | at most 2 %: $draw_verdict |"
  else
    echo "| drawing | $draw_verdict | at most 2 % |"
  fi
  echo "| peak memory at $main returns, MiB (phase 2, phase 3) | $mem2, $mem3 | |"
  for s in "${sizes[@]}"; do
    echo "| peak memory at $s returns, MiB (the larger program, chained run) | ${peak[$s]} | |"
  done
  echo "| peak memory of each program, largest | $mem_max | <= 16: $(verdict "$mem_max" 16) |"
)"

header="Transfer benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')), disk $disk"
kinds_line="$(sort -t "$(printf '\t')" -k1,1 -k3,3nr "$work/io.kinds" | awk -F '\t' -v n="$n" '
  $3 / n >= 1 { if ($1 != dir) { out = out (dir == "" ? "" : "; ") $1 " "; dir = $1; sep = "" }
                out = out sep $2 " " int($3 / n); sep = ", " }
  END { print out }')"
kinds_line="bytes per return by file: $kinds_line"
calls_line="system calls per return, most frequent: $top_calls"
echo "$header"
echo
echo "$table"
echo
echo "$draw_line"
echo "$ir_line"
echo "$kinds_line"
echo "$calls_line"
if [ "$results" != "-" ]; then
  # Notes written by hand below a "## Notes" line stay.
  notes=""
  [ -f "$results" ] && notes="$(sed -n '/^## Notes/,$p' "$results")"
  {
    echo "# Transfer benchmark results"
    echo
    echo "The last run of bench/run.sh (it rewrites this file)."
    echo
    echo "$header."
    echo
    echo "$table"
    echo
    echo "$draw_line."
    echo
    echo "$ir_line."
    echo
    echo "$kinds_line."
    echo
    echo "$calls_line."
    if [ -n "$notes" ]; then
      echo
      echo "$notes"
    fi
  } >"$results"
fi
