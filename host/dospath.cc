// Resolution of DOS paths to host paths. See dospath.h.
#include "host/dospath.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "host/dosname.h"
#include "host/dostypes.h"

namespace host {

namespace {

// The limit of directory texts remembered at once; past it memory starts over.
constexpr size_t kMaxResolvedDirs = 64;

}  // namespace

bool HostEntryExists(FileSystem& fs, const std::string& host_path) {
  struct stat st;
  return fs.LinkStat(host_path, &st) == 0;
}

bool IsHostDirectory(FileSystem& fs, const std::string& host_path) {
  struct stat st;
  return fs.Stat(host_path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool DosPaths::FindEntry(const std::string& dir, std::string_view dos_name, std::string* entry) {
  std::string want = HostComponent(dos_name);
  if (want != dos_name && HostEntryExists(index_.fs(), JoinHostPath(dir, std::string(dos_name)))) {
    *entry = std::string(dos_name);  // already a host (UTF-8) spelling
    return true;
  }
  if (HostEntryExists(index_.fs(), JoinHostPath(dir, want))) {
    *entry = want;
    return true;
  }
  DirIndex::Names* index = index_.Current(dir);
  if (index == nullptr) return false;
  std::vector<std::string> candidates;
  if (index->Find(want, entry, &candidates)) return true;
  // Without an ASCII-caseless match, a name that differs only in national
  // letters as the upper-casing of typed text leaves them ("/tmp/zübe"
  // typed into a prompt arrives as "/TMP/ZÜBE") is the same name. Several
  // matches in the first tier that has any: the name is ambiguous and
  // resolves to none of them.
  if (candidates.empty() && index->FindNational(dos_name, entry, &candidates)) return true;
  if (!candidates.empty()) ambiguity_ = {dir, std::move(candidates)};
  return false;
}

int DosPaths::ResolveDir(std::string_view dir_text, std::string* host_dir) {
  host_dir->clear();
  std::string_view rest = dir_text;
  char drive = SplitDrive(&rest);
  if (drive != 0 && drive != 'C') return dos_error::kInvalidDrive;
  if (rest.empty()) return dos_error::kOk;  // the working directory
  std::string key(dir_text);
  if (auto it = resolved_dirs_.find(key); it != resolved_dirs_.end()) {
    *host_dir = it->second;
    last_cached_dir_ = std::move(key);
    return dos_error::kOk;
  }
  // Every component is a directory on the way: resolved as the directories
  // of a longer path are, the last one checked to be a directory.
  std::string hp, dir, name;
  bool exists = false;
  if (int rc = WalkPath(dir_text, &hp, &dir, &name, &exists); rc != 0) return rc;
  if (!exists || !IsHostDirectory(index_.fs(), hp)) return dos_error::kPathNotFound;
  if (resolved_dirs_.size() >= kMaxResolvedDirs) resolved_dirs_.clear();
  resolved_dirs_.emplace(std::move(key), hp);
  *host_dir = std::move(hp);
  return dos_error::kOk;
}

bool DosPaths::Stale(int err) {
  if ((err != ENOENT && err != ENOTDIR) || last_cached_dir_.empty()) return false;
  auto it = resolved_dirs_.find(last_cached_dir_);
  last_cached_dir_.clear();
  if (it == resolved_dirs_.end() || IsHostDirectory(index_.fs(), it->second)) return false;  // the file is missing
  resolved_dirs_.erase(it);
  return true;
}

void DosPaths::ForgetBelow(const std::string& dir) {
  std::erase_if(resolved_dirs_, [&dir](const auto& entry) { return IsBelow(entry.second, dir); });
}

int DosPaths::ResolveParts(std::string_view dos_path, std::string* host_path, std::string* dir,
                           std::string* name, bool* exists) {
  last_cached_dir_.clear();
  std::string_view dir_text, last;
  if (SplitLast(dos_path, &dir_text, &last)) {
    dir->clear();
    name->clear();
    *exists = true;
    std::string hdir;
    if (int rc = ResolveDir(dir_text, &hdir); rc != 0) return rc;
    std::string entry;
    if (!FindEntry(hdir, last, &entry)) {
      entry = HostComponent(last);
      *exists = false;
    }
    *host_path = JoinHostPath(hdir, entry);
    *dir = std::move(hdir);
    *name = std::move(entry);
    return dos_error::kOk;
  }
  return WalkPath(dos_path, host_path, dir, name, exists);
}

int DosPaths::WalkPath(std::string_view dos_path, std::string* host_path, std::string* dir,
                       std::string* name, bool* exists) {
  dir->clear();
  name->clear();
  *exists = true;
  std::string_view rest = dos_path;
  char drive = SplitDrive(&rest);
  if (drive != 0 && drive != 'C') return dos_error::kInvalidDrive;
  std::string out;
  if (!rest.empty() && IsDosSeparator(rest.front())) out = "/";
  // Components, separators of either kind, empty ones skipped.
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsDosSeparator(rest[i])) ++i;
    size_t start = i;
    while (i < rest.size() && !IsDosSeparator(rest[i])) ++i;
    if (i > start) parts.push_back(rest.substr(start, i - start));
  }
  for (size_t k = 0; k < parts.size(); ++k) {
    bool last = k + 1 == parts.size();
    std::string_view part = parts[k];
    if (!last && part != "." && part != ".." && HostComponent(part) == part) {
      // A directory on the way spelled as the host spells it: one stat.
      std::string exact = JoinHostPath(out, std::string(part));
      struct stat st;
      if (index_.fs().Stat(exact, &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return dos_error::kPathNotFound;
        out = std::move(exact);
        continue;
      }
    }
    std::string entry;
    if (part == "." || part == "..") {
      entry = std::string(part);
    } else if (!FindEntry(out, part, &entry)) {
      if (!last) return dos_error::kPathNotFound;
      entry = HostComponent(part);
      *exists = false;
    }
    if (last) {
      *dir = out;
      *name = entry;
    }
    out = JoinHostPath(out, entry);
    if (!last && !IsHostDirectory(index_.fs(), out)) return dos_error::kPathNotFound;
  }
  if (out.empty()) out = ".";
  *host_path = std::move(out);
  return dos_error::kOk;
}

}  // namespace host
