#!/usr/bin/env bash
# A file the transfer replaces keeps its owner and group where the running
# user may give them, and its access rights:
#  - run as root, the ZUB returns, the VEP returns and "SysFrm.pr0" of
#    another user and group keep them;
#  - run as another member of the group the files share (mode 664), each
#    replaced file keeps the group, the owner becomes the running user's,
#    and the report says so: in the row of each return, and among
#    Transfer.txt's opening lines for "SysFrm.pr0" and the options files.
# Needs root (to make files of other users and to run as one): skipped
# without it.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
[ "$(id -u)" = 0 ] || skip "owners kept: needs root to make files of other users"
command -v setpriv >/dev/null || skip "owners kept: setpriv is not installed"
owner=4242 member=4343 shared=4444
make_work owners_kept
chmod 755 "$work"
phases="$work/phases"
mkdir -m 755 "$phases"
cp "$bin/Zub2Asc" "$bin/Asc2Vep" "$phases/"
chmod 755 "$phases"/*
as_member=(setpriv --reuid=$member --regid=$shared --groups=$shared)
"${as_member[@]}" sh -c 'cd "$1" && "$2/Zub2Asc" --version' sh "$work" "$phases" >/dev/null 2>&1 ||
  skip "owners kept: another user cannot run programs in $phases"

# install DIR: an installation whose every file belongs to the owner and
# the shared group, mode 664, in folders the group may write.
install() {
  local d="$1"
  z="$d/zub" v="$d/vep" s="$d/src" t="$d/tgt"
  fixture zub "$z"
  fixture vep "$v"
  fixture returns "$s" --count 2 --seed 41
  mkdir "$t"
  mapfile -t names < <(cd "$s" && ls | sort)
  printf '%s\r\n' "${names[@]}" >"$v/Transfer.ssn"
  # A first run makes the VEP returns and the options files to replace.
  (cd "$v" && printf 'x' | "$phases/Zub2Asc" "$z/,$s/,$t/" >/dev/null 2>&1) || fail "the first run failed"
  chown -R $owner:$shared "$d"
  chmod -R u=rwX,g=rwX,o=rX "$d"
  find "$d" -type f -exec chmod 664 {} +
}
# owned FILE OWNER: FILE belongs to OWNER and the shared group, mode 664.
owned() {
  [ "$(stat -c '%u:%g %a' "$1")" = "$2:$shared 664" ] || fail "$1 is $(stat -c '%u:%g %a' "$1"), not $2:$shared 664"
}
vep_name() { local b="${1%.*}" e="${1##*.}"; echo "$b.${e:0:1}PR"; }

# ---- As root ----------------------------------------------------------------
install "$work/root"
status=0
out="$(cd "$v" && printf 'x' | "$phases/Zub2Asc" "$z/,$s/,$t/" 2>&1)" || status=$?
[ "$status" = 0 ] || fail "as root: exit code $status: $out"
for n in "${names[@]}"; do
  owned "$s/$n" $owner
  owned "$t/$(vep_name "$n")" $owner
done
owned "$v/SysFrm.pr0" $owner
grep -q "could not be kept" "$v/Transfer.csv" "$v/Transfer.txt" && fail "as root: an owner was reported lost"

# ---- As another member of the group ------------------------------------------
install "$work/member"
status=0
out="$(cd "$v" && printf 'x' | "${as_member[@]}" "$phases/Zub2Asc" "$z/,$s/,$t/" 2>&1)" || status=$?
[ "$status" = 0 ] || fail "as a member: exit code $status: $out"
for n in "${names[@]}"; do
  owned "$s/$n" $member
  owned "$t/$(vep_name "$n")" $member
  grep -q "^$n,.*,transferred,.*its owner could not be kept: the file now belongs to you" "$v/Transfer.csv" ||
    fail "the row of $n does not say that its owner changed: $(cat "$v/Transfer.csv")"
done
owned "$v/SysFrm.pr0" $member
text="$(tr -d '\r' <"$v/Transfer.txt" | tr '\n' ' ' | tr -s ' ')"
for f in SysFrm.pr0 TaxOpt.pr0 TaxOpt.us0; do
  grep -qiF "The owner or group of $f could not be kept" <<<"$text" || fail "Transfer.txt does not name $f: $text"
done
echo "owners kept: ok"
