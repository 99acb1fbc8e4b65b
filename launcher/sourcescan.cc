#include "launcher/sourcescan.h"

#include <unordered_set>

#include "host/ascii.h"

namespace launcher {

bool LooksLikeReturn(std::string_view n) {
  const size_t k = n.size();
  return k >= 4 && n[k - 4] == '.' && host::AsciiUpper(n[k - 2]) == 'U' &&
         host::AsciiUpper(n[k - 1]) == 'S';
}

std::vector<handover::Entry> UnlistableReturns(host::Dos& dos, std::string_view source_dir) {
  std::vector<handover::Entry> out;
  std::vector<host::DirEntry> entries;
  if (dos.ListDirectory(source_dir.empty() ? std::string_view(".") : source_dir, &entries) != 0) return out;
  // Entries come in host byte order, so the first of a group of names
  // equal but for letter case is the one that resolution picks.
  std::unordered_set<std::string> seen;
  for (const host::DirEntry& e : entries) {
    if (!LooksLikeReturn(e.host_name)) continue;
    std::string reason;
    const bool dos_name = !e.dos_name.empty() && host::IsValidDosName(e.dos_name);
    const std::string key = host::AsciiUpper(dos_name ? e.dos_name : e.host_name);
    const bool again = !seen.insert(key).second;
    if (!dos_name) {
      reason = "not a DOS 8.3 name";
    } else if (again) {
      reason = "the same name in another letter case";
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
