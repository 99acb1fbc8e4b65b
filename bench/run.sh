#!/usr/bin/env bash
# The transfer benchmark (not a test): generates returns, runs the whole
# transfer without a terminal and prints one table:
#   - returns per second of phase 2 (Zub2Asc alone), phase 3 (Asc2Vep
#     alone) and of the chained transfer;
#   - the ratio of each to a plain copy of the same bytes on the same disk
#     (bench/plaincopy.c: every input read once, every output written once,
#     with the same temporary files, syncs and renames as the programs);
#   - bytes read and written per return (strace) against the minimum (the
#     sizes of the files read and written);
#   - system calls per return (strace -f);
#   - peak memory of each program (/usr/bin/time);
#   - cost per return at each size (default 100 and 1,000; add 10,000 with
#     ZV_BENCH_SIZES="100 1000 10000" when there is time: it takes minutes);
# Timings are the best of ZV_BENCH_TRIES runs (default 3).
#   - what drawing on a terminal adds (the chained run once more in tmux).
# Each figure is set against its target; a missed target says by how much.
# The table also goes to bench/RESULTS.md with the machine's core count.
#   bench/run.sh [BIN]    BIN: program folder (default build/bin)
# Environment: ZV_BENCH_SIZES (the sizes, smallest first; the detailed
# figures are taken at 1,000 or the largest size below it),
# ZV_BENCH_RESULTS (where to write the results; default bench/RESULTS.md,
# "-" for none), TMPDIR (the disk measured).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$(cd "${1:-${ZV_BIN:-$root/build/bin}}" && pwd)"
sizes=(${ZV_BENCH_SIZES:-100 1000})
results="${ZV_BENCH_RESULTS:-$root/bench/RESULTS.md}"
for p in Zub2Asc Asc2Vep taxfixture; do
  [ -x "$bin/$p" ] || { echo "bench: missing $bin/$p (build first: scripts/setup.sh)" >&2; exit 1; }
done
main=1000
for n in "${sizes[@]}"; do ((n <= 1000)) && main=$n; done
((main == 1000)) || echo "bench: detailed figures at $main returns"

work="$(mktemp -d "${TMPDIR:-/tmp}/zvbench.XXXXXX")"
sock="zvbench$$"
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cc -O2 -o "$work/plaincopy" "$root/bench/plaincopy.c"

now() { echo "${EPOCHREALTIME/,/.}"; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }
size_of() { stat -c %s "$1"; }
sum_sizes() { if (($# == 0)); then echo 0; else stat -c %s "$@" | awk '{ s += $1 } END { print s + 0 }'; fi; }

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
}
fresh() {
  local d="$work/$1"
  rm -rf "$d/src" "$d/tgt"
  cp -r "$d/orig" "$d/src"
  mkdir "$d/tgt"
  rm -f "$d/vep/Transfer.OK"
  sync
}
param() { local d="$work/$1"; echo "$d/zub/,$d/src/,$d/tgt/"; }

# The chained transfer (Zub2Asc hands over to Asc2Vep), one Enter for the
# closing box. $1 size, then a command prefix (time, strace).
chained() {
  local n="$1"
  shift
  (cd "$work/$n/vep" && printf '\r' | "$@" "$bin/Zub2Asc" "$(param "$n")" >/dev/null 2>&1)
}

# Timings are the best of $tries runs (the machine may be shared; the syncs
# make single runs vary).
tries="${ZV_BENCH_TRIES:-3}"
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }

# One chained run of each size makes sure the transfer works and leaves
# the sizes of what a run writes.
for n in "${sizes[@]}"; do
  install "$n"
  fresh "$n"
  chained "$n" || { echo "bench: the transfer of $n returns failed" >&2; exit 1; }
  made="$(ls "$work/$n/tgt" | grep -c 'PR$' || true)"
  ((made == n)) || { echo "bench: $made of $n VEP returns made" >&2; exit 1; }
done

d="$work/$main"
n="$main"
# Sizes of what one run must read and write.
mapfile -t names < <(cd "$d/orig" && ls | sort)
in_zub="$(cd "$d/orig" && sum_sizes "${names[@]}")"
out_zub="$(cd "$d/src" && sum_sizes "${names[@]}")"
out_asc="$(cd "$d/tgt" && sum_sizes *AS)"
out_vep="$(cd "$d/tgt" && sum_sizes *PR)"
prog_zub="$(cd "$d/zub" && sum_sizes *)"
prog_vep="$(cd "$d/vep" && sum_sizes $(ls | grep -v -e '^Transfer' -e '^TaxOpt'))"
ok_size="$(size_of "$d/vep/Transfer.OK")"
list_size="$(size_of "$d/vep/Transfer.ssn")"
cp -r "$d/src" "$d/compact"
cp -r "$d/tgt" "$d/made"

# The plain copy of the same bytes: phase 2 reads its program files and
# every return, replaces each return by its compact form (temporary file,
# sync, rename) and writes its Asc file; phase 3 reads its program files
# and every Asc file, writes each VEP return the same way and the marker.
plan2="$work/plan2" plan3="$work/plan3"
{
  for f in "$d/zub/"*; do echo "r $f"; done
  for x in "${names[@]}"; do
    b="${x%.*}"
    echo "r $d/src/$x"
    echo "w $d/src/$b.TMP $(size_of "$d/compact/$x")"
    echo "s $d/src/$b.TMP"
    echo "m $d/src/$b.TMP $d/src/$x"
    echo "w $d/tgt/${x%US}AS $(size_of "$d/made/${x%US}AS")"
  done
} >"$plan2"
{
  for f in "$d/vep/"*; do [ "${f##*/}" = Transfer.OK ] || echo "r $f"; done
  for x in "${names[@]}"; do
    b="${x%.*}"
    echo "r $d/tgt/${x%US}AS"
    echo "w $d/tgt/$b.TMP $(size_of "$d/made/${x%US}PR")"
    echo "s $d/tgt/$b.TMP"
    echo "m $d/tgt/$b.TMP $d/tgt/${x%US}PR"
    echo "w $d/vep/Transfer.OK $ok_size"
  done
} >"$plan3"

# Phase 2 alone runs from a folder of its own, where it finds no Asc2Vep to
# hand over to.
mkdir -p "$work/solo"
cp "$bin/Zub2Asc" "$work/solo/"

# Each try runs everything once, one after the other, so that the program
# and its yardstick meet the same state of the disk.
declare -A best=()
p2_s="" p3_s="" mem2=0 mem3=0 c2_s="" c3_s="" call_s=""
for ((try = 0; try < tries; try++)); do
  for s in "${sizes[@]}"; do
    fresh "$s"
    t0="$(now)"
    chained "$s" /usr/bin/time -f '%U %S' -o "$work/cpu.$s.now" || { echo "bench: the transfer of $s returns failed" >&2; exit 1; }
    t1="$(now)"
    took="$(calc '%.3f' "$t1 - $t0")"
    if [ "$(min "$took" "${best[$s]:-}")" = "$took" ]; then best[$s]="$took"; mv "$work/cpu.$s.now" "$work/cpu.$s"; fi
  done

  fresh "$n"
  t0="$(now)"
  (cd "$d/vep" && PATH="$work/solo" /usr/bin/time -f '%M' -o "$work/mem2" "$work/solo/Zub2Asc" "$(param "$n")" \
    </dev/null >/dev/null 2>&1) || true
  t1="$(now)"
  (cd "$d/vep" && printf '\r' | /usr/bin/time -f '%M' -o "$work/mem3" "$bin/Asc2Vep" "$(param "$n")" >/dev/null 2>&1) ||
    { echo "bench: Asc2Vep failed" >&2; exit 1; }
  t2="$(now)"
  p2_s="$(min "$(calc '%.3f' "$t1 - $t0")" "$p2_s")"
  p3_s="$(min "$(calc '%.3f' "$t2 - $t1")" "$p3_s")"
  mem2="$(awk -v a="$(tail -1 "$work/mem2")" -v b="$mem2" 'BEGIN { print (a > b ? a : b) }')"
  mem3="$(awk -v a="$(tail -1 "$work/mem3")" -v b="$mem3" 'BEGIN { print (a > b ? a : b) }')"

  fresh "$n"
  t0="$(now)"
  "$work/plaincopy" <"$plan2"
  t1="$(now)"
  "$work/plaincopy" <"$plan3"
  t2="$(now)"
  c2_s="$(min "$(calc '%.3f' "$t1 - $t0")" "$c2_s")"
  c3_s="$(min "$(calc '%.3f' "$t2 - $t1")" "$c3_s")"
  call_s="$(min "$(calc '%.3f' "$t2 - $t0")" "$call_s")"
done
declare -A per_return=()
for s in "${sizes[@]}"; do per_return[$s]="$(calc '%.3f' "1000 * ${best[$s]} / $s")"; done
all_s="${best[$main]}"

# ---- Bytes and system calls (strace of the chained run) ------------------------------------
fresh "$n"
chained "$n" strace -f -qq -s 0 -o "$work/trace"
# Split at the hand-over (the second execve); bytes of reads and writes on
# files (descriptors above 2).
awk -v out="$work/io" '
  / execve\(/ { ex++ }
  $2 ~ /^[a-z_0-9]+\(/ {
    ph = ex >= 2 ? 3 : 2
    calls[ph]++
    name = $2; sub(/\(.*/, "", name)
    if (name == "openat" && match($0, / = [0-9]+$/)) {
      fd = substr($0, RSTART + 3) + 0
      path = $0; sub(/^[^"]*"/, "", path); sub(/".*/, "", path)
      ext = toupper(path); sub(/.*\//, "", ext)
      if (ext ~ /\./) sub(/.*\./, "", ext); else ext = "(none)"
      if (ext ~ /^[0-9]AS$/) ext = "Asc"; else if (ext ~ /^[0-9]US$/) ext = "ZUB return"
      else if (ext ~ /^[0-9]PR$/) ext = "VEP return"
      else if (ext == "US0" || ext == "PR0") ext = "program files"
      else if (ext == "SSN" || ext == "OK") ext = "list and marker"
      else if (ext == "$$$") ext = "options"
      else if (ext != "WRK" && ext != "TMP") ext = "other"
      kind[fd] = ext
      next
    }
    if (name != "read" && name != "write" && name != "pread64" && name != "pwrite64") next
    fd = $2; sub(/^[a-z_0-9]+\(/, "", fd); sub(/,.*/, "", fd)
    if (fd + 0 <= 2 || !match($0, / = [0-9]+$/)) next
    got = substr($0, RSTART + 3) + 0
    if (name ~ /read/) { rd[ph] += got; rk[kind[fd + 0]] += got } else { wr[ph] += got; wk[kind[fd + 0]] += got }
  }
  END {
    printf "%d %d %d %d %d %d\n", calls[2], calls[3], rd[2], wr[2], rd[3], wr[3] > out
    for (k in rk) printf "read\t%s\t%d\n", (k == "" ? "other" : k), rk[k] > (out ".kinds")
    for (k in wk) printf "written\t%s\t%d\n", (k == "" ? "other" : k), wk[k] > (out ".kinds")
  }
' "$work/trace"
read -r sc2 sc3 rd2 wr2 rd3 wr3 <"$work/io"
# The least bytes each phase must move: phase 2 reads the ZUB program files
# and the returns, writes the compact returns and the Asc files; phase 3
# reads the VEP program files and the Asc files, writes the VEP returns
# and the marker file after each return.
min_rd2=$((prog_zub + list_size + in_zub)); min_wr2=$((out_zub + out_asc))
min_rd3=$((prog_vep + list_size + out_asc)); min_wr3=$((out_vep + n * ok_size))

# ---- Drawing: the chained run in a terminal ---------------------------------------------------
draw_line="drawing: tmux not installed, not measured"
if command -v tmux >/dev/null; then
  fresh "$n"
  rm -f "$work/term.t"
  if tmux -L "$sock" -f /dev/null new-session -d -s b -x 80 -y 25 \
      "cd '$d/vep' && s=\$EPOCHREALTIME; /usr/bin/time -f '%U %S' -o '$work/cpu.term' '$bin/Zub2Asc' '$(param "$n")'; e=\$EPOCHREALTIME; echo \"\$s \$e\" >'$work/term.t'; sleep 600" \
      2>/dev/null; then
    tmux -L "$sock" set -g escape-time 0 >/dev/null
    found=0
    for ((i = 0; i < 6000; i++)); do
      if tmux -L "$sock" capture-pane -p -t b | grep -qF "Transfer Finished !!"; then found=1; break; fi
      sleep 0.02
    done
    t_seen="$(now)"
    tmux -L "$sock" send-keys -t b Enter
    for ((i = 0; i < 1000; i++)); do [ -s "$work/term.t" ] && break; sleep 0.02; done
    if ((found)) && [ -s "$work/term.t" ]; then
      read -r s e <"$work/term.t"
      s="${s/,/.}"
      # Wall time up to the closing box (the wait for the key is no
      # drawing cost; this script looks every 20 ms), and the processor
      # time the terminal adds (the fairer figure: the syncs make the wall
      # time of two runs differ by more than the drawing costs).
      term_s="$(calc '%.3f' "$t_seen - $s")"
      wall_pct="$(calc '%.1f' "100 * ($term_s - $all_s) / $all_s")"
      read -r u1 s1 <"$work/cpu.$n"
      for ((i = 0; i < 100; i++)); do [ -s "$work/cpu.term" ] && break; sleep 0.02; done
      read -r u2 s2 <"$work/cpu.term"
      draw_pct="$(calc '%.1f' "100 * (($u2 + $s2) - ($u1 + $s1)) / $all_s")"
      draw_line="drawing: in a terminal the transfer used $(calc '%.2f' "$u2 + $s2") s of processor time against $(calc '%.2f' "$u1 + $s1") s without, $draw_pct % of the transfer's $all_s s"
      draw_line+="$(awk -v p="$draw_pct" 'BEGIN { if (p > 2) printf " (target 2 %%: missed by %.1f points)", p - 2; else printf " (target 2 %%: met)" }')"
      draw_line+="; wall time $term_s s, $wall_pct % more"
    else
      draw_line="drawing: the terminal run did not finish"
    fi
  else
    draw_line="drawing: tmux could not start"
  fi
  tmux -L "$sock" kill-server 2>/dev/null || true
fi

# ---- The table ---------------------------------------------------------------------------------
verdict() {  # verdict VALUE LIMIT: "met" or "missed by X %"
  awk -v v="$1" -v l="$2" 'BEGIN { if (v <= l) print "met"; else printf "missed by %.0f %%\n", 100 * (v - l) / l }'
}
ratio2="$(calc '%.2f' "$p2_s / $c2_s")"
ratio3="$(calc '%.2f' "$p3_s / $c3_s")"
ratio_all="$(calc '%.2f' "$all_s / $call_s")"
bytes_ratio="$(calc '%.2f' "($rd2 + $wr2 + $rd3 + $wr3) / ($min_rd2 + $min_wr2 + $min_rd3 + $min_wr3)")"
mib2="$(calc '%.1f' "$mem2 / 1024")"
mib3="$(calc '%.1f' "$mem3 / 1024")"
small="${sizes[0]}"
large="${sizes[${#sizes[@]} - 1]}"
flat="$(calc '%.1f' "100 * (${per_return[$large]} - ${per_return[$small]}) / ${per_return[$small]}")"
flat_abs="$(awk -v f="$flat" 'BEGIN { print (f < 0 ? -f : f) }')"

table="$(
  echo "| figure | phase 2 | phase 3 | in all | target |"
  echo "|---|---|---|---|---|"
  echo "| returns per second ($n returns) | $(calc '%.0f' "$n / $p2_s") | $(calc '%.0f' "$n / $p3_s") | $(calc '%.0f' "$n / $all_s") | |"
  echo "| time, s | $p2_s | $p3_s | $all_s | |"
  echo "| plain copy of the same bytes, s | $c2_s | $c3_s | $call_s | |"
  echo "| ratio to the plain copy | $ratio2 | $ratio3 | $ratio_all | <= 2: $(verdict "$ratio_all" 2) |"
  echo "| bytes read per return | $((rd2 / n)) | $((rd3 / n)) | $(((rd2 + rd3) / n)) | |"
  echo "| least bytes read per return | $((min_rd2 / n)) | $((min_rd3 / n)) | $(((min_rd2 + min_rd3) / n)) | |"
  echo "| bytes written per return | $((wr2 / n)) | $((wr3 / n)) | $(((wr2 + wr3) / n)) | |"
  echo "| least bytes written per return | $((min_wr2 / n)) | $((min_wr3 / n)) | $(((min_wr2 + min_wr3) / n)) | |"
  echo "| bytes moved / least bytes | $(calc '%.2f' "($rd2 + $wr2) / ($min_rd2 + $min_wr2)") | $(calc '%.2f' "($rd3 + $wr3) / ($min_rd3 + $min_wr3)") | $bytes_ratio | <= 1.2: $(verdict "$bytes_ratio" 1.2) |"
  echo "| system calls per return | $((sc2 / n)) | $((sc3 / n)) | $(((sc2 + sc3) / n)) | |"
  echo "| peak memory, MiB | $mib2 | $mib3 | | <= 16 each: $(verdict "$(awk -v a="$mib2" -v b="$mib3" 'BEGIN { print (a > b ? a : b) }')" 16) |"
  for s in "${sizes[@]}"; do
    echo "| cost per return at $s returns, ms | | | ${per_return[$s]} | |"
  done
  echo "| change of the cost per return, $small to $large | | | $flat % | within 20 %: $(verdict "$flat_abs" 20) |"
)"

header="Transfer benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')), disk of ${TMPDIR:-/tmp}"
echo "$header"
echo
echo "$table"
# Where the bytes go, per return and kind of file.
kinds_line="$(sort -t "$(printf '\t')" -k1,1 -k3,3nr "$work/io.kinds" | awk -F '\t' -v n="$n" '
  $3 / n >= 1 { if ($1 != dir) { out = out (dir == "" ? "" : "; ") $1 " "; dir = $1; sep = "" }
                out = out sep $2 " " int($3 / n); sep = ", " }
  END { print out }')"
kinds_line="bytes per return by file: $kinds_line (WRK: the work copy each return is edited in; TMP: the compact file that replaces the return)"
echo
echo "$draw_line"
echo "$kinds_line"
if [ "$results" != "-" ]; then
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
    echo "$kinds_line."
  } >"$results"
fi
