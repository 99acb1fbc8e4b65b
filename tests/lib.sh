# Sourced by the shell tests: failing and skipping, a work folder removed at
# the end, generated installations, an isolated tmux server and waiting for
# what it shows or for a file. Exit code 77 is a skipped test (ctest knows
# it: SKIP_RETURN_CODE in tests/CMakeLists.txt); a missing tool a test needs
# is never a pass.
#
# Sets bin (the program folder, from ZV_BIN). A script may define on_fail
# to add to a failure what helps to read it (the screen, the output).

bin="${ZV_BIN:?ZV_BIN must name the program folder}"
readonly zv_skip=77

# A command that ends the script through set -e says which it was and where
# (innermost first), so that a failure without a FAIL line can be read. Only
# the script's own shell speaks, and only under set -e: a subshell's failing
# command may be one the script expects.
zv_on_error() {
  local status="$1" command="$2" where="" i
  [[ "$BASHPID" == "$$" && "$-" == *e* ]] || return 0
  for ((i = 1; i < ${#BASH_SOURCE[@]}; i++)); do
    where+="${where:+ < }${BASH_SOURCE[i]##*/}:${BASH_LINENO[i - 1]}"
  done
  echo "FAIL: exit code $status from: $command ($where)" >&2
  if declare -F on_fail >/dev/null; then on_fail >&2 || true; fi
}
set -E
trap 'zv_on_error $? "$BASH_COMMAND"' ERR

fail() {
  echo "FAIL: $*" >&2
  if declare -F on_fail >/dev/null; then on_fail >&2 || true; fi
  exit 1
}

skip() {
  echo "SKIP: $*"
  exit "$zv_skip"
}

# need_programs NAME...: each is a built program in $bin.
need_programs() {
  local p
  for p; do [ -x "$bin/$p" ] || fail "missing program $bin/$p"; done
}

# make_work [NAME]: work is a fresh folder, removed at the end (with the
# script's tmux server), unless ZV_KEEP=1 keeps it.
make_work() {
  work="$(mktemp -d "${TMPDIR:-/tmp}/${1:-zv}.XXXXXX")"
  if [ "${ZV_KEEP:-0}" = 1 ]; then echo "work folder: $work"; fi
  trap zv_cleanup EXIT
}

zv_cleanup() {
  if [ -n "${zv_sock:-}" ]; then tmux -L "$zv_sock" kill-server >/dev/null 2>&1 || true; fi
  if [ -n "${work:-}" ] && [ "${ZV_KEEP:-0}" != 1 ]; then
    # A shell in the pane may still be ending; retry the removal once.
    rm -rf "$work" 2>/dev/null || { sleep 0.5; rm -rf "$work"; }
  fi
  return 0
}

# need_shim: shim is the build's fault shim (tests/faults_shim.c, loaded
# with LD_PRELOAD; ASAN_OPTIONS lets a sanitized program accept it).
need_shim() {
  shim="${ZV_FAULT_SHIM:?ZV_FAULT_SHIM must name the built fault shim}"
  [ -f "$shim" ] || fail "no fault shim at $shim"
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
}

# fixture ARGS...: taxfixture writes an installation or returns.
fixture() { "$bin/taxfixture" "$@" >/dev/null || fail "taxfixture $*"; }

# one_folder DIR [COUNT] [SEED]: a ZUB and VEP program directory in one
# folder with COUNT returns (default 3), where the whole chain runs on the
# prompts' defaults ('\r\r\rAx').
one_folder() {
  mkdir -p "$1"
  fixture zub "$1"
  fixture vep "$1"
  fixture returns "$1" --count "${2:-3}" --seed "${3:-1}"
}

# chain_folders COUNT SEED: a ZUB program directory $z, a VEP program
# directory $v, COUNT returns in the source directory $s and an empty
# target directory $t under $work; the returns' names in names (sorted),
# listed in $v/Transfer.ssn, and phase 2's parameter in param.
chain_folders() {
  z="$work/zub" v="$work/vep" s="$work/src" t="$work/tgt"
  fixture zub "$z"
  fixture vep "$v"
  fixture returns "$s" --count "$1" --seed "$2"
  mkdir -p "$t"
  mapfile -t names < <(cd "$s" && ls | sort)
  printf '%s\r\n' "${names[@]}" >"$v/Transfer.ssn"
  param="$z/,$s/,$t/"
}

# need_tmux: skips the test where tmux is missing; the script's own tmux
# server is then tm's.
need_tmux() {
  command -v tmux >/dev/null 2>&1 || skip "tmux is not installed (scripts/setup.sh installs it)"
  zv_sock="zv_$(basename "$0" .sh)_$$_${RANDOM}"
}

tm() { tmux -L "$zv_sock" -f /dev/null "$@"; }

# need_strace: skips the test where strace is missing or cannot trace here
# (a container without ptrace).
# The leak checker of a sanitizer build cannot run under strace (a traced
# program, such as the phase 3 that phase 2 asks for its version, would end
# with its fatal error): it is off for the rest of the script.
need_strace() {
  command -v strace >/dev/null 2>&1 || skip "strace is not installed (scripts/setup.sh installs it)"
  strace -qq -o /dev/null true 2>/dev/null || skip "strace cannot trace here"
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
}

# keys_apart PART...: writes the parts to standard output (a pipe to a
# program), each printf-expanded; before each part after the first it waits
# until the reader has taken every byte written so far, then 0.3 s more. So
# an ESC that ends a part is read as Esc, never as Alt with the next key,
# however late the program comes to read it. A wait for the reader ends
# when it closes the pipe, or after 60 s (only to end a hang).
keys_apart() {
  local parts=() part
  # shellcheck disable=SC2059
  for part; do part="$(printf "$part"; echo .)"; parts+=("${part%.}"); done
  python3 - "${parts[@]}" <<'PY'
import fcntl, os, select, struct, sys, termios, time
out = sys.stdout.fileno()
def taken():
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        p = select.poll()
        p.register(out, select.POLLERR)
        if p.poll(0):
            return  # the reader is gone
        left = struct.unpack("i", fcntl.ioctl(out, termios.FIONREAD, b"\0" * 4))[0]
        if left == 0:
            return
        time.sleep(0.01)
try:
    for i, part in enumerate(sys.argv[1:]):
        if i:
            taken()
            time.sleep(0.3)
        os.write(out, os.fsencode(part))
except BrokenPipeError:
    pass
PY
}

# wait_screen TARGET TEXT [TENTHS]: true once the pane shows TEXT (default
# within 20 s).
wait_screen() {
  local target="$1" text="$2" tries="${3:-200}" i
  for ((i = 0; i < tries; i++)); do
    if tm capture-pane -p -t "$target" 2>/dev/null | grep -qF -- "$text"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# wait_file FILE [TENTHS]: true once FILE is there and not empty (default
# within 20 s).
wait_file() {
  local file="$1" tries="${2:-200}" i
  for ((i = 0; i < tries; i++)); do
    [ -s "$file" ] && return 0
    sleep 0.1
  done
  return 1
}
