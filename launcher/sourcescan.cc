/*
 * Scans one directory listing in two passes to explain which return-like names are out of reach.
 * The first pass counts the names that share a case-folded key; the second judges each name, so
 * the counts must be complete before it starts. Entries come out in listing order.
 */
#include "launcher/sourcescan.h"

#include <unordered_map>

#include "host/ascii.h"
#include "host/dosname.h"

namespace launcher {

bool LooksLikeReturn(std::string_view n) {
  const size_t k = n.size();
  // The length test comes first because k is unsigned and k - 4 would wrap on a short name.
  // "x.3us" passes: k is 5, the dot is at 1, and the character at 2 is free.
  return k >= 4 && n[k - 4] == '.' && host::AsciiUpper(n[k - 2]) == 'U' &&
         host::AsciiUpper(n[k - 1]) == 'S';
}

std::vector<handover::Entry> UnlistableReturns(host::Dos& dos, std::string_view source_dir) {
  std::vector<handover::Entry> out;
  std::vector<host::DirEntry> entries;
  if (dos.ListDirectory(source_dir.empty() ? std::string_view(".") : source_dir, &entries) != 0) return out;
  // Names equal but for letter case (national letters too) are one DOS
  // name that names none of them: every one of such a group is left out.
  auto key_of = [](const host::DirEntry& e, bool dos_name) {
    return dos_name ? host::NationalUpper(e.dos_name) : host::AsciiUpper(e.host_name);
  };
  auto is_dos_name = [](const host::DirEntry& e) { return !e.dos_name.empty() && host::IsValidDosName(e.dos_name); };
  std::unordered_map<std::string, int> group;
  for (const host::DirEntry& e : entries)
    if (LooksLikeReturn(e.host_name)) ++group[key_of(e, is_dos_name(e))];
  for (const host::DirEntry& e : entries) {
    if (!LooksLikeReturn(e.host_name)) continue;
    std::string reason;
    const bool dos_name = is_dos_name(e);
    // The first reason that applies wins, so a directory with an invalid name is reported for its
    // name.
    if (!dos_name) {
      reason = "not a DOS 8.3 name";
    } else if (group[key_of(e, true)] > 1) {
      reason = "the same name in another letter case: rename all but one of them to transfer it";
    } else if (e.kind != host::DirEntry::kRegular) {
      reason = "not a regular file";
    } else {
      continue;  // listed by the directory search
    }
    handover::Entry n;
    n.kind = handover::Entry::kNotListed;
    n.outcome = handover::Outcome::kNotListed;
    n.name = e.host_name;
    n.reason = reason;
    out.push_back(std::move(n));
  }
  return out;
}

}  // namespace launcher
