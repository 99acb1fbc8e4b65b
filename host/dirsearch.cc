// Listings of one host directory. See dirsearch.h.
#include "host/dirsearch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "host/codepage.h"
#include "host/dosname.h"
#include "host/errnomap.h"

namespace host {

// Turns the host names of one directory into DOS search results or into a raw listing.
// SearchHostDirectory does all its work at the start: it filters the names, drops groups that
// clash, sorts the rest and stacks them in the three pending lists of the SearchRec.
// NextSearchEntry then serves entries from that record alone, so a search shows the directory as
// it was when it began. ListHostDirectory shares none of that state and keeps names that have no
// DOS form.
bool IsHostReadOnly(FileSystem& fs, const std::string& host_path, const struct stat& st) {
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || fs.Access(host_path, W_OK) != 0;
}

int SearchHostDirectory(const std::string& hdir, std::string_view name_pat, uint8_t search_attr,
                        SearchRec* rec, FileSystem& fs) {
  std::vector<std::string> names;
  if (fs.ListDir(HostDirArg(hdir), &names) != 0) return dos_error::kPathNotFound;
  struct Found {
    std::string dos, host, key;
    uint8_t attr;
    uint32_t size;
  };
  std::vector<Found> found;
  for (std::string& hname : names) {
    std::string dname;
    if (!HostToCp437(hname, &dname) || !IsValidDosName(dname)) continue;
    if (name_pat.empty() || !DosWildcardMatch(name_pat, dname)) continue;
    struct stat st;
    std::string full = JoinHostPath(hdir, hname);
    // Passes over a name that vanished after the listing was read, and a symbolic link whose
    // target is missing.
    if (fs.Stat(full, &st) != 0) continue;
    uint8_t a;
    if (S_ISDIR(st.st_mode)) {
      if (!(search_attr & dos_attr::kDirectory)) continue;
      a = dos_attr::kDirectory;
    } else if (S_ISREG(st.st_mode)) {
      a = dos_attr::kArchive;
    } else {
      continue;  // devices, pipes and sockets are no DOS files
    }
    if (hname[0] == '.') {
      if (!(search_attr & dos_attr::kHidden)) continue;
      a |= dos_attr::kHidden;
    }
    if (IsHostReadOnly(fs, full, st)) a |= dos_attr::kReadOnly;
    for (char& c : dname) c = AsciiUpper(c);
    // The size field has 32 bits, so a larger file is shown at the limit instead of wrapping:
    // 5368709120 bytes become 4294967295, where a bare cast would give 1073741824.
    uint32_t size = st.st_size > static_cast<off_t>(UINT32_MAX) ? UINT32_MAX
                                                                : static_cast<uint32_t>(st.st_size);
    found.push_back({dname, std::move(hname), std::string(), a, size});
  }
  // Host names that differ only in case (national letters too) are one
  // DOS name that names none of them: the whole group is left out.
  for (Found& f : found) f.key = NationalUpper(f.dos);
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.key != b.key ? a.key < b.key : a.host < b.host;
  });
  std::vector<Found> single;
  // Walks runs of equal keys, which the sort has made neighbours. With keys A, A, B the first run
  // spans 0 to 2 and is dropped; the second spans 2 to 3, a single entry, and is kept.
  for (size_t i = 0; i < found.size();) {
    size_t j = i + 1;
    while (j < found.size() && found[j].key == found[i].key) ++j;
    if (j == i + 1) single.push_back(std::move(found[i]));
    i = j;
  }
  found = std::move(single);
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.dos < b.dos; });
  if (found.empty()) return dos_error::kNoMoreFiles;
  // Kept newest-last so NextSearchEntry pops from the back.
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    // The three lists are filled in step, so one position describes one file. Sorted names A, B, C
    // are pushed as C, B, A, and popping from the back returns A first.
    rec->pending.push_back(it->dos);
    rec->pending_attr.push_back(it->attr);
    rec->pending_size.push_back(it->size);
  }
  return NextSearchEntry(rec);
}

int NextSearchEntry(SearchRec* rec) {
  if (rec->pending.empty()) return dos_error::kNoMoreFiles;
  rec->name = std::move(rec->pending.back());
  rec->attr = rec->pending_attr.back();
  rec->size = rec->pending_size.back();
  rec->pending.pop_back();
  rec->pending_attr.pop_back();
  rec->pending_size.pop_back();
  return dos_error::kOk;
}

int ListHostDirectory(const std::string& hdir, std::vector<DirEntry>* entries, FileSystem& fs) {
  entries->clear();
  std::vector<std::string> names;
  if (int err = fs.ListDir(HostDirArg(hdir), &names); err != 0)
    return err == ENOENT || err == ENOTDIR ? dos_error::kPathNotFound : DosErrorOfErrno(err);
  for (std::string& name : names) {
    DirEntry entry;
    entry.host_name = std::move(name);
    std::string dname;
    if (HostToCp437(entry.host_name, &dname)) entry.dos_name = std::move(dname);
    const std::string full = JoinHostPath(hdir, entry.host_name);
    struct stat st;
    // Stat follows links and LinkStat does not, so a name that fails the first but is a link by
    // the second points to nothing reachable.
    if (fs.Stat(full, &st) != 0) {
      struct stat lst;
      entry.kind = fs.LinkStat(full, &lst) == 0 && S_ISLNK(lst.st_mode) ? DirEntry::kDangling
                                                                            : DirEntry::kOther;
    } else {
      entry.kind = S_ISREG(st.st_mode) ? DirEntry::kRegular
                   : S_ISDIR(st.st_mode) ? DirEntry::kDirectory
                                         : DirEntry::kOther;
    }
    entries->push_back(std::move(entry));
  }
  std::sort(entries->begin(), entries->end(),
            [](const DirEntry& a, const DirEntry& b) { return a.host_name < b.host_name; });
  return dos_error::kOk;
}

}  // namespace host
