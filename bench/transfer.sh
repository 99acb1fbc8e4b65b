#!/usr/bin/env bash
# Benchmark (not a test): the whole transfer of N generated returns (1,000
# unless given) without a terminal. Reports returns per second for phase 2
# (Zub2Asc), phase 3 (Asc2Vep) and the two in one chained run, each against
# a plain copy of the same bytes, and separately the time the terminal
# drawing adds (the same chained run once more inside a tmux terminal).
#   bench/transfer.sh [N] [BIN]      BIN: program folder (default build/bin)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
count="${1:-1000}"
bin="$(cd "${2:-$root/build/bin}" && pwd)"
for p in Zub2Asc Asc2Vep taxfixture; do
  [ -x "$bin/$p" ] || { echo "missing $bin/$p (build first: scripts/setup.sh)" >&2; exit 1; }
done

work="$(mktemp -d /tmp/bnXXXXXX)"
sock="zvbn$$"
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

now() { echo "${EPOCHREALTIME/,/.}"; }
dos() { local p="${1//\//\\}"; printf 'C:%s\\' "$p"; }
rate() { awk -v n="$1" -v t="$2" 'BEGIN { printf "%.1f", (t > 0 ? n / t : 0) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }'; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

mkdir -p "$work/DATA" "$work/OUT" "$work/solo" "$work/copy"
"$bin/taxfixture" zub "$work" >/dev/null
"$bin/taxfixture" vep "$work" >/dev/null
"$bin/taxfixture" returns "$work/DATA" --count "$count" --seed 11 >/dev/null
(cd "$work/DATA" && ls | grep -E '^[0-9]{8}\.[0-9]US$' | sort | sed 's/$/\r/') >"$work/Transfer.ssn"
listed="$(wc -l <"$work/Transfer.ssn")"
param="$(dos "$work"),$(dos "$work/DATA"),$(dos "$work/OUT")"
# Phase 2 alone: a copy of Zub2Asc that finds no Asc2Vep to chain to.
cp "$bin/Zub2Asc" "$work/solo/"
cp -r "$work/DATA" "$work/DATA.orig"

cd "$work"
t0="$(now)"
PATH="$work/solo" "$work/solo/Zub2Asc" "$param" </dev/null >/dev/null 2>&1 || true
t1="$(now)"
printf '\r' | "$bin/Asc2Vep" "$param" >/dev/null 2>&1
t2="$(now)"
ls OUT/*.?PR >/dev/null 2>&1 || { echo "phase 3 wrote no returns" >&2; exit 1; }

# Both phases chained, as the transfer runs them.
rm -rf DATA OUT && cp -r DATA.orig DATA && mkdir OUT
t3="$(now)"
printf '\r' | PATH="$bin:$PATH" "$bin/Zub2Asc" "$param" >/dev/null 2>&1
t4="$(now)"

# A plain copy of the same bytes: the ZUB returns (phase 2 reads them), the
# Asc files (phase 3 reads them), both.
c0="$(now)"; cat DATA/*.?US >copy/zub; c1="$(now)"
cat OUT/*.?AS >copy/asc; c2="$(now)"
cat DATA/*.?US OUT/*.?AS >copy/all; c3="$(now)"

p2="$(secs "$t0" "$t1")"; p3="$(secs "$t1" "$t2")"; all="$(secs "$t3" "$t4")"
k2="$(secs "$c0" "$c1")"; k3="$(secs "$c1" "$c2")"; kall="$(secs "$c2" "$c3")"
echo "returns: $listed"
printf 'phase 2  %8s s  %8s returns/s  %6sx a plain copy\n' "$p2" "$(rate "$listed" "$p2")" "$(ratio "$p2" "$k2")"
printf 'phase 3  %8s s  %8s returns/s  %6sx a plain copy\n' "$p3" "$(rate "$listed" "$p3")" "$(ratio "$p3" "$k3")"
printf 'in all   %8s s  %8s returns/s  %6sx a plain copy\n' "$all" "$(rate "$listed" "$all")" "$(ratio "$all" "$kall")"

# Drawing: the same chained run in a terminal; the difference is what
# showing the screen costs.
if command -v tmux >/dev/null; then
  rm -rf DATA OUT && cp -r DATA.orig DATA && mkdir OUT
  rm -f "$work/term.rc" "$work/term.t"
  tmux -L "$sock" -f /dev/null new-session -d -s b -x 80 -y 25 \
    "cd '$work' && s=\$EPOCHREALTIME; PATH='$bin':\"\$PATH\" '$bin/Zub2Asc' '$param'; echo \$? >term.rc; e=\$EPOCHREALTIME; echo \"\$s \$e\" >term.t; sleep 600" 2>/dev/null \
    || { echo "drawing: tmux could not start"; exit 0; }
  tmux -L "$sock" set -g escape-time 0
  for ((i = 0; i < 36000; i++)); do
    tmux -L "$sock" capture-pane -p -t b | grep -qF "Transfer Finished !!" && break
    sleep 0.05
  done
  tmux -L "$sock" send-keys -t b Enter
  for ((i = 0; i < 1200; i++)); do [ -s term.t ] && break; sleep 0.05; done
  if [ -s term.t ]; then
    read -r s e <term.t
    term="$(secs "${s/,/.}" "${e/,/.}")"
    # The terminal run includes the wait for the closing key (one poll).
    draw="$(awk -v a="$term" -v b="$all" 'BEGIN { d = a - b; if (d < 0) d = 0; printf "%.3f", d }')"
    printf 'drawing  %8s s  in a terminal the run took %s s (%s%% more)\n' "$draw" "$term" \
      "$(awk -v d="$draw" -v b="$all" 'BEGIN { printf "%.1f", (b > 0 ? 100 * d / b : 0) }')"
  else
    echo "drawing: the terminal run did not finish"
  fi
else
  echo "drawing: tmux not installed, not measured"
fi
