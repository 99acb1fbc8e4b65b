// The case-insensitive name index of host directories. See dirindex.h.
#include "host/dirindex.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>

#include "host/codepage.h"
#include "host/dosname.h"

namespace host {

namespace {

// Identity and modification time (with nanoseconds) of a host directory.
bool ReadStamp(const std::string& dir, DirIndex::Stamp* stamp) {
  struct stat st;
  if (::stat(HostDirArg(dir), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  stamp->dev = static_cast<uint64_t>(st.st_dev);
  stamp->ino = static_cast<uint64_t>(st.st_ino);
  stamp->mtime_sec = static_cast<int64_t>(st.st_mtim.tv_sec);
  stamp->mtime_nsec = static_cast<int64_t>(st.st_mtim.tv_nsec);
  return true;
}

// Inserts `name` into a sorted list once.
void InsertSorted(std::vector<std::string>* list, const std::string& name) {
  auto at = std::lower_bound(list->begin(), list->end(), name);
  if (at == list->end() || *at != name) list->insert(at, name);
}

// Removes `name` under `key`, dropping the key when its list empties.
void RemoveName(std::unordered_map<std::string, std::vector<std::string>>* map,
                const std::string& key, const std::string& name) {
  auto it = map->find(key);
  if (it == map->end()) return;
  std::erase(it->second, name);
  if (it->second.empty()) map->erase(it);
}

}  // namespace

DirIndex::Names* DirIndex::Current(const std::string& dir) {
  // The clock tick before the stamp is read: a stamp not older than it may
  // be followed by a change in that same tick that leaves it as it is.
  struct timespec tick {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &tick);
  Stamp now;
  if (!ReadStamp(dir, &now)) return nullptr;
  const Key key{now.dev, now.ino};
  auto it = dirs_.find(key);
  if (it != dirs_.end() && it->second.stamp == now && !it->second.racy) return &it->second;
  if (it == dirs_.end() && dirs_.size() >= kMaxDirs) dirs_.clear();
  DIR* d = ::opendir(HostDirArg(dir));
  if (d == nullptr) {
    dirs_.erase(key);
    return nullptr;
  }
  Names fresh;
  fresh.stamp = now;
  fresh.path = dir;
  fresh.racy = now.mtime_sec > tick.tv_sec ||
               (now.mtime_sec == tick.tv_sec && now.mtime_nsec >= tick.tv_nsec);
  std::string cp;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    fresh.names[AsciiLower(name)].emplace_back(name);
    if (HostToCp437(name, &cp)) fresh.national[NationalUpper(cp)].emplace_back(name);
  }
  ::closedir(d);
  for (auto& [key_name, hosts] : fresh.names) std::sort(hosts.begin(), hosts.end());
  for (auto& [key_name, hosts] : fresh.national) std::sort(hosts.begin(), hosts.end());
  // One index per path: one read by it earlier is of a directory since replaced.
  std::erase_if(dirs_, [&](const auto& entry) { return entry.first != key && entry.second.path == dir; });
  Names& slot = dirs_[key];
  slot = std::move(fresh);
  return &slot;
}

bool DirIndex::Lookup(const std::string& dir, const std::string& name, std::string* entry,
                      Names** names) {
  *names = Current(dir);
  if (*names == nullptr) return false;
  auto it = (*names)->names.find(AsciiLower(name));
  if (it == (*names)->names.end()) return false;
  const std::vector<std::string>& hosts = it->second;
  *entry = std::binary_search(hosts.begin(), hosts.end(), name) ? name : hosts.front();
  return true;
}

DirIndex::Names* DirIndex::ForChange(Names* names) {
  if (names == nullptr || !names->racy) return names;
  dirs_.erase(Key{names->stamp.dev, names->stamp.ino});
  return nullptr;
}

DirIndex::Names* DirIndex::Held(const std::string& dir) {
  for (auto& [key, names] : dirs_)
    if (names.path == dir) return &names;
  return nullptr;
}

DirIndex::Names* DirIndex::BeginChange(const std::string& dir) {
  if (Held(dir) == nullptr) return nullptr;
  Stamp now;
  if (!ReadStamp(dir, &now)) return nullptr;
  auto it = dirs_.find(Key{now.dev, now.ino});
  if (it == dirs_.end()) return nullptr;
  if (it->second.stamp == now && !it->second.racy) return &it->second;
  dirs_.erase(it);  // changed behind the owner's back: read again when needed
  return nullptr;
}

void DirIndex::EndChange(Names* names, const std::string& dir, const std::string& added,
                         const std::string& removed) {
  if (names == nullptr) return;
  const Key key{names->stamp.dev, names->stamp.ino};
  Stamp now;
  if (!ReadStamp(dir, &now) || Key{now.dev, now.ino} != key) {
    dirs_.erase(key);
    return;
  }
  std::string cp;
  if (!removed.empty()) {
    RemoveName(&names->names, AsciiLower(removed), removed);
    if (HostToCp437(removed, &cp)) RemoveName(&names->national, NationalUpper(cp), removed);
  }
  if (!added.empty()) {
    InsertSorted(&names->names[AsciiLower(added)], added);
    if (HostToCp437(added, &cp)) InsertSorted(&names->national[NationalUpper(cp)], added);
  }
  // Trusts the new stamp: the stat just made lets the file system give the
  // next change a distinct time (fine-grained time stamps).
  names->stamp = now;
  names->racy = false;
}

bool DirIndex::Holds(const Names* names) const {
  for (const auto& [key, held] : dirs_)
    if (&held == names) return true;
  return false;
}

void DirIndex::ForgetBelow(const std::string& path) {
  std::erase_if(dirs_, [&path](const auto& entry) { return IsBelow(entry.second.path, path); });
}

}  // namespace host
