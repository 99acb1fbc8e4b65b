#!/usr/bin/env bash
# A whole headless transfer over folders that someone has prepared:
#  - a symbolic link stands at every name the programs write ("Transfer.ssn",
#    "Transfer.OK", the hand-over records, the report, the options files,
#    "SysFrm.pr0", the Asc files, the VEP returns, one ZUB return), a ZUB return has a hard link elsewhere, and
#    links and user files carry the old work and temporary names (NAME.WRK,
#    NAME.TMP, "SysFrm.WRK", "TaxSys.WRK", "TaxOpt.$$$"): every file outside
#    the named directories and every user file keeps its bytes, each link at
#    a written name is replaced by the new file, and nothing is left behind;
#  - a ZUB program directory and a source directory the user cannot write:
#    every VEP return is written, each ZUB return stays as it was with a
#    line and a report entry saying why it was not rewritten, and the ZUB
#    program directory is only read. (As root this part runs as the user
#    nobody, from copies of the three phases in a folder of the work folder
#    that every user can enter, since the build folder may lie in a folder
#    closed to others; it is skipped when that user cannot run them there:
#    no setpriv, a temporary directory mounted noexec or closed to others.)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
make_work hostile_folders
chmod 755 "$work"
sums() { (cd "$1" && find . -print0 | sort -z | xargs -0 -I{} sh -c 'if [ -L "{}" ]; then echo "{} -> $(readlink "{}")"; elif [ -f "{}" ]; then md5sum "{}"; else echo "{}/"; fi'); }
keys() { printf '\e[3;5~%s\r\e[3;5~%s\r\e[3;5~%s\rx' "$1" "$2" "$3"; }

# ---- Links and user files at every name ------------------------------------
z="$work/zub" v="$work/vep" s="$work/src" t="$work/tgt" o="$work/outside"
fixture zub "$z"
fixture vep "$v"
fixture returns "$s" --count 4 --seed 9
mkdir "$t" "$o"
mapfile -t names < <(cd "$s" && ls | sort)
n=0
victim() { n=$((n + 1)); printf 'victim %s\n' "$n" >"$o/victim.$n"; ln -s "$o/victim.$n" "$1"; }
written=(Transfer.ssn Transfer.OK Transfer.ph1 Transfer.ph2 Transfer.csv Transfer.txt)
for f in "${written[@]}"; do victim "$v/$f"; done
for f in "$v/SysFrm.WRK" "$z/TaxSys.WRK"; do victim "$f"; done
# Options files through links to whole records of their own.
head -c 195 /dev/zero | tr '\0' '\027' >"$o/TaxOpt.us0"
head -c 262 /dev/zero | tr '\0' '\027' >"$o/TaxOpt.pr0"
ln -s "$o/TaxOpt.us0" "$v/TaxOpt.us0"
ln -s "$o/TaxOpt.pr0" "$v/TaxOpt.pr0"
mv "$v/SysFrm.pr0" "$o/SysFrm.pr0"
ln -s "$o/SysFrm.pr0" "$v/SysFrm.pr0"
printf 'user options\n' >"$v/TaxOpt.\$\$\$"
printf 'user tmp\n' >"$z/TaxSys.TMP"
printf 'user sys tmp\n' >"$v/SysFrm.TMP"
for name in "${names[@]}"; do
  base="${name%.*}"
  ext="${name##*.}"
  printf 'user file %s\n' "$base" >"$s/$base.TMP"
  victim "$s/$base.WRK"
  victim "$t/$base.${ext:0:1}AS"
  ln -s "$o/missing.$base" "$t/$base.${ext:0:1}PR"  # leads nowhere
  printf 'user file %s\n' "$base" >"$t/$base.TMP"
  victim "$t/$base.WRK"
done
# One ZUB return is a link to a file elsewhere, one has a second name there.
mv "$s/${names[1]}" "$o/${names[1]}"
ln -s "$o/${names[1]}" "$s/${names[1]}"
ln "$s/${names[2]}" "$o/hard.${names[2]}"
user_files=("$v/TaxOpt.\$\$\$" "$z/TaxSys.TMP" "$v/SysFrm.TMP" "$s"/*.TMP "$t"/*.TMP)
outside_before="$(sums "$o")"
zub_before="$(sums "$z")"
user_before="$(md5sum "${user_files[@]}")"
temps() { find "$v" "$s" "$t" "$z" \( -name '.*' -o -iname '*.WRK' -o -iname '*.TMP' -o -name '*$$$' \) | sort; }
temps_before="$(temps)"

status=0
out="$(cd "$v" && keys "$z" "$s" "$t" | env PATH="$bin:$PATH" "$bin/transfer" 2>&1)" || status=$?
[ "$status" = 0 ] || fail "exit code $status: $out"
[ "$(sums "$o")" = "$outside_before" ] || { diff <(echo "$outside_before") <(sums "$o"); fail "a file outside changed"; }
[ "$(md5sum "${user_files[@]}")" = "$user_before" ] || fail "a user file named like a temporary file changed"
[ "$(sums "$z")" = "$zub_before" ] || fail "the ZUB program directory changed"
for f in "${written[@]/#/$v/}" "$v/TaxOpt.us0" "$v/TaxOpt.pr0" "$v/SysFrm.pr0" "$s/${names[1]}"; do
  [ -f "$f" ] && [ ! -L "$f" ] || fail "$f is not a new file in the link's place"
done
for name in "${names[@]}"; do
  base="${name%.*}"
  ext="${name##*.}"
  for f in "$t/$base.${ext:0:1}AS" "$t/$base.${ext:0:1}PR"; do
    [ -f "$f" ] && [ ! -L "$f" ] || fail "$f is not a new file in the link's place"
  done
  "$bin/taxdump" "$v" "$t/$base.${ext:0:1}PR" >/dev/null || fail "$base.${ext:0:1}PR does not load"
  "$bin/taxdump" "$z" "$s/$name" >/dev/null || fail "$name does not load"
done
[ "$(cmp -s "$s/${names[2]}" "$o/hard.${names[2]}" && echo same)" != same ] || fail "the hard-linked return was not rewritten"
[ "$(temps)" = "$temps_before" ] || { diff <(echo "$temps_before") <(temps); fail "a temporary file was left"; }

# ---- Directories the user cannot write ---------------------------------------
as_user=()
if [ "$(id -u)" = 0 ]; then
  if ! command -v setpriv >/dev/null || ! setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
    skip "hostile folders: links ok; read-only part skipped (cannot run as another user)"
  fi
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
# The phases side by side (each finds the next in its own directory).
phases="$bin"
if [ "${#as_user[@]}" -gt 0 ]; then
  phases="$work/phases"
  mkdir -m 755 "$phases"
  cp "$bin/transfer" "$bin/Zub2Asc" "$bin/Asc2Vep" "$phases/"
  chmod 755 "$phases"/*
  # Through a shell, as a phase starts the next (setpriv itself may reach a
  # program that the user cannot).
  "${as_user[@]}" sh -c 'cd "$1" && "$2/Zub2Asc" --version' sh "$work" "$phases" >/dev/null 2>&1 ||
    skip "hostile folders: links ok; read-only part skipped (the user nobody cannot run programs in $phases: mounted noexec, or a folder above it closed to others)"
fi
z="$work/rozub" v="$work/vep2" s="$work/rosrc" t="$work/tgt2"
fixture zub "$z"
fixture vep "$v"
fixture returns "$s" --count 3 --seed 10
mkdir "$t"
if [ "${#as_user[@]}" -gt 0 ]; then
  chown -R 65534:65534 "$v" "$t"
  chmod -R a+rX,go-w "$z" "$s"
else
  chmod -R a-w "$z" "$s"
fi
zub_before="$(sums "$z")"
src_before="$(sums "$s")"
status=0
out="$(cd "$v" && keys "$z" "$s" "$t" | env PATH="$phases:$PATH" "${as_user[@]}" "$phases/transfer" 2>&1)" || status=$?
chmod -R u+w "$z" "$s"
[ "$status" = 0 ] || fail "read-only: exit code $status: $out"
grep -q 'Open_TD Failed' <<<"$out" && fail "read-only ZUB program directory: $out"
[ "$(sums "$z")" = "$zub_before" ] || fail "the read-only ZUB program directory changed"
[ "$(sums "$s")" = "$src_before" ] || fail "the read-only source directory changed"
c=$(grep -c 'not rewritten: ' <<<"$out" || true)
[ "$c" = 3 ] || fail "read-only source: $c lines saying why a return was not rewritten: $out"
c=$(grep -c 'could not be rewritten' "$v/Transfer.csv" || true)
[ "$c" = 3 ] || fail "read-only source: $c report entries saying why a return was not rewritten"
for f in "$s"/*; do
  name="$(basename "$f")"
  p="$t/${name%.*}.${name##*.}"
  p="${p%US}PR"
  "$bin/taxdump" "$v" "$p" >/dev/null || fail "read-only source: $p missing or does not load"
done
echo "hostile folders: ok"
