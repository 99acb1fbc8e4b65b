#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test, then builds
# into build/ (or the folder given as $1 with extra cmake options after it).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
pkgs=(cmake g++ make libgtest-dev libncurses-dev tmux clang libclang-rt-14-dev strace groff-base man-db dpkg-dev lintian python3)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi
build="${1:-$root/build}"
shift || true
jobs="${ZV_JOBS:-$(nproc)}"  # ZV_JOBS caps the build on a shared machine
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j "$jobs"
