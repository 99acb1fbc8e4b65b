#!/usr/bin/env bash
# The installed programs work: cmake --install into a temporary prefix puts
# the programs side by side in bin, the manual pages and the README beside
# them, and the installed transfer runs a whole transfer headless on a
# generated installation, finding its phases there. cpack -G DEB makes the
# Debian package with its library dependencies (the ncurses runtime).
set -euo pipefail
build="${ZV_BUILD:?ZV_BUILD names the build folder}"
. "$(dirname "$0")/lib.sh"
make_work install_package
progs=(transfer Zub2Asc Asc2Vep taxdump taxfixture splaycode screencheck)

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install: $(cat "$work/install.log")"
for p in "${progs[@]}"; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p not installed"
  [ -f "$prefix/share/man/man1/$p.1" ] || fail "share/man/man1/$p.1 not installed"
done
[ -f "$prefix/share/doc/zubtovep/README.md" ] || fail "README not installed"

# A transfer with the installed programs only (PATH holds no build folder).
mkdir "$work/vep"
cd "$work/vep"
"$prefix/bin/taxfixture" zub . >/dev/null
"$prefix/bin/taxfixture" vep . >/dev/null
"$prefix/bin/taxfixture" returns . --count 4 --seed 7 >/dev/null
status=0
out="$(printf '\r\r\rx' | env PATH=/usr/bin:/bin "$prefix/bin/transfer" 2>&1)" || status=$?
[ "$status" = 0 ] || fail "installed transfer: exit code $status: $out"
grep -qF "Loading Pass #3" <<<"$out" || fail "phase 3 was not reached: $out"
n=$(find . -maxdepth 1 -name '*.1PR' | wc -l)
[ "$n" = 4 ] || fail "expected 4 VEP returns, found $n: $out"
# On PATH, started by name from anywhere.
[ "$(env PATH="$prefix/bin:/usr/bin:/bin" transfer --version)" = "$("$prefix/bin/transfer" --version)" ] ||
  fail "transfer on PATH"

# The Debian package.
command -v dpkg-deb >/dev/null || fail "dpkg-deb is not installed (scripts/setup.sh installs dpkg-dev)"
command -v cpack >/dev/null || fail "cpack is not installed"
(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || fail "cpack: $(cat "$work/cpack.log")"
deb="$(find "$work/pkg" -maxdepth 1 -name 'zubtovep_*.deb' | head -1)"
[ -n "$deb" ] || fail "no package written: $(ls "$work/pkg")"
info="$(dpkg-deb --info "$deb")"
grep -q '^ Package: zubtovep$' <<<"$info" || fail "package name: $info"
grep -q '^ Version: 1\.0\.0' <<<"$info" || fail "package version: $info"
depends="$(sed -n 's/^ Depends: //p' <<<"$info")"
grep -qE 'libtinfo6|libncursesw?6' <<<"$depends" || fail "the ncurses runtime is not a dependency: $depends"
contents="$(dpkg-deb --contents "$deb")"
for p in "${progs[@]}"; do
  grep -q "\./usr/bin/$p\$" <<<"$contents" || fail "package lacks usr/bin/$p"
  grep -q "\./usr/share/man/man1/$p\.1" <<<"$contents" || fail "package lacks the manual page of $p"
done
grep -q '\./usr/share/doc/zubtovep/README.md$' <<<"$contents" || fail "package lacks the README"
echo "install and package: ok (depends: $depends)"
