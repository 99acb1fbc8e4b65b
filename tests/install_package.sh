#!/usr/bin/env bash
# The installed programs work: cmake --install into a temporary prefix puts
# the programs side by side in bin, the manual pages (compressed, naming the
# prefix's documentation folder), the README, the copyright file and the
# changelog beside them, in folders of mode 0755 under any umask, and the
# installed transfer runs a whole transfer headless on a generated
# installation, finding its phases there. cpack -G DEB makes the Debian
# package with its library dependencies (the ncurses runtime), and lintian
# finds neither an error nor a warning in it.
set -euo pipefail
build="${ZV_BUILD:?ZV_BUILD names the build folder}"
. "$(dirname "$0")/lib.sh"
make_work install_package
progs=(transfer Zub2Asc Asc2Vep taxdump taxfixture splaycode screencheck)

prefix="$work/prefix"
doc="$prefix/share/doc/zubtovep"
(umask 077 && cmake --install "$build" --prefix "$prefix" >"$work/install.log") ||
  fail "cmake --install: $(cat "$work/install.log")"
for p in "${progs[@]}"; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p not installed"
  gzip -t "$prefix/share/man/man1/$p.1.gz" 2>/dev/null || fail "share/man/man1/$p.1.gz not installed"
done
gzip -t "$prefix/share/man/man5/taxfixture.5.gz" 2>/dev/null || fail "share/man/man5/taxfixture.5.gz not installed"
for f in README.md copyright changelog.gz; do [ -f "$doc/$f" ] || fail "$f not installed"; done
wrong_dirs="$(find "$prefix" -type d ! -perm 0755)"
[ -z "$wrong_dirs" ] || fail "folders not of mode 0755 under umask 077: $wrong_dirs"
page="$(zcat "$prefix/share/man/man1/transfer.1.gz")"
grep -qxF ".I $doc" <<<"$page" || fail "transfer.1 does not name the installed README's folder $doc"
! grep -q '/usr/share/doc' <<<"$page" || fail "transfer.1 names /usr/share/doc for prefix $prefix"
changes="$(zcat "$doc/changelog.gz")"
grep -q '^zubtovep (1\.0\.0) ' <<<"$changes" || fail "changelog: $changes"
grep -qxF 'Copyright: 2026-2027 The ZUB to VEP transfer authors' "$doc/copyright" || fail "copyright file: $(cat "$doc/copyright")"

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
(cd "$build" && umask 077 && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || fail "cpack: $(cat "$work/cpack.log")"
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
  grep -q "\./usr/share/man/man1/$p\.1\.gz\$" <<<"$contents" || fail "package lacks the manual page of $p"
done
grep -q '\./usr/share/man/man5/taxfixture\.5\.gz$' <<<"$contents" || fail "package lacks taxfixture.5"
for f in README.md copyright changelog.gz; do
  grep -q "\./usr/share/doc/zubtovep/$f\$" <<<"$contents" || fail "package lacks $f"
done
# The packaged page names the package's folder, not the staging tree it was made in.
page="$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/man/man1/transfer.1.gz | zcat)"
grep -qxF ".I /usr/share/doc/zubtovep" <<<"$page" || fail "the packaged transfer.1 does not name /usr/share/doc/zubtovep"
command -v lintian >/dev/null || fail "lintian is not installed (scripts/setup.sh installs it)"
# lintian warns on standard error when it runs as root and goes on.
lint="$(lintian --fail-on error,warning "$deb" 2>&1)" || fail "lintian: $lint"
echo "install and package: ok (depends: $depends)"
