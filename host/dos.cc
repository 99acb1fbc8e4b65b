// DOS files and paths on the host. See dos.h.
//
// Path mapping: "C:" (or no drive) is the host file system, every other
// drive letter is invalid (15). "\" and "/" both separate components; a
// path that starts with a separator starts at the host root, any other is
// relative to the working directory. Each component resolves to the entry
// of exactly that name, else to the first entry (in byte order) equal to it
// without regard to ASCII case, else to the first one equal to it after the
// national upper-casing of typed text (DosUpCase). Names are code page 437 bytes inside the
// system and UTF-8 on the host; a component is converted when it is looked
// up or created.
//
// Cost: the directory part of a path is resolved once (one stat per
// component) and then taken from the object's memory of resolved
// directories by its DOS text; a host call that fails because such a
// directory is gone resolves it again and tries once more. The last
// component costs one lookup: an open for reading tries the exact name
// first, creates, erases and renames ask the index. The caseless fallback
// and every create of a new name ask the directory's index (all its host
// names by caseless key, in byte order), which is read once and then kept
// current: each use compares the directory's device, inode and modification
// time (nanoseconds) with the stamp the index was read at, and this
// object's own creates, renames and erases update the index and take the
// new stamp. A change by another process moves the stamp, so the index is
// read again; an index read within the clock tick of the directory's last
// change is read again on its next use, since a change in that same tick
// would leave the stamp unchanged.
#include "host/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <system_error>

#include "host/codepage.h"
#include "host/errnomap.h"

namespace host {

namespace {

constexpr int64_t kFreeSpaceCap = 2147483647;

// National upper case of 81h..A7h (index c - 81h).
constexpr unsigned char kNationalUpper[0xA7 - 0x81 + 1] = {
    0x9A, 0x90, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49, 0x49,  // 81-8D
    0x8E, 0x8F, 0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59, 0x99, 0x9A,  // 8E-9A
    0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5, 0x41, 0x4F,  // 9B-A7
};

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsSep(char c) { return c == '\\' || c == '/'; }

// Host spelling of one DOS name component (code page 437 -> UTF-8).
std::string HostComponent(std::string_view dos) {
  bool ascii = std::all_of(dos.begin(), dos.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii ? std::string(dos) : Cp437ToUtf8(dos);
}

// A name as the line editor's upper-casing leaves it (code page 437).
std::string NationalUpper(std::string_view cp437) {
  std::string out(cp437);
  for (char& c : out) c = DosUpCase(c);
  return out;
}

// Read-only = not writable (also for a privileged user: no write bit).
bool ReadOnly(const std::string& host_path, const struct stat& st) {
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(host_path.c_str(), W_OK) != 0;
}

bool Exists(const std::string& host_path) {
  struct stat st;
  return ::lstat(host_path.c_str(), &st) == 0;
}

bool IsDir(const std::string& host_path) {
  struct stat st;
  return ::stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Join(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  if (base.back() == '/') return base + name;
  return base + "/" + name;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Host directory of a directory key (empty = working directory).
const char* DirArg(const std::string& dir) { return dir.empty() ? "." : dir.c_str(); }

// Identity and modification time (with nanoseconds) of a host directory.
bool ReadStamp(const std::string& dir, uint64_t* dev, uint64_t* ino, int64_t* sec, int64_t* nsec) {
  struct stat st;
  if (::stat(DirArg(dir), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  *dev = static_cast<uint64_t>(st.st_dev);
  *ino = static_cast<uint64_t>(st.st_ino);
  *sec = static_cast<int64_t>(st.st_mtim.tv_sec);
  *nsec = static_cast<int64_t>(st.st_mtim.tv_nsec);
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

// The limit of directories indexed at once; past it the indexes start over.
constexpr size_t kMaxIndexedDirs = 64;

// Splits off the drive: 0 = no drive given; otherwise the upper-case letter.
char SplitDrive(std::string_view* path) {
  if (path->size() >= 2 && (*path)[1] == ':') {
    char d = AsciiUpper((*path)[0]);
    path->remove_prefix(2);
    return d;
  }
  return 0;
}

// Splits a DOS path into its directory text (drive and separators kept,
// empty for a bare name) and its last component; false where the last
// component is missing, "." or "..", which only a walk of every
// component resolves.
bool SplitLast(std::string_view path, std::string_view* dir_text, std::string_view* last) {
  size_t cut = path.find_last_of("\\/");
  size_t start = cut == std::string_view::npos ? 0 : cut + 1;
  if (cut == std::string_view::npos && path.size() >= 2 && path[1] == ':') start = 2;
  *dir_text = path.substr(0, start);
  *last = path.substr(start);
  return !last->empty() && *last != "." && *last != "..";
}

// True for `path` itself and every host path inside it ("" is the working
// directory: every relative path).
bool Below(const std::string& path, const std::string& dir) {
  if (dir.empty()) return path.empty() || path[0] != '/';
  if (dir == "/") return true;
  return path.compare(0, dir.size(), dir) == 0 && (path.size() == dir.size() || path[dir.size()] == '/');
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// 8.3 field form of a pattern or a name: 11 characters, blank-padded; "*"
// fills the rest of its field with "?".
std::string FcbForm(std::string_view s, bool pattern) {
  std::string out(11, ' ');
  size_t dot = s.find('.');
  std::string_view name = s.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  auto fill = [&](std::string_view part, size_t at, size_t width) {
    for (size_t i = 0; i < part.size() && i < width; ++i) {
      if (pattern && part[i] == '*') {
        for (size_t k = i; k < width; ++k) out[at + k] = '?';
        return;
      }
      out[at + i] = AsciiUpper(part[i]);
    }
  };
  fill(name, 0, 8);
  fill(ext, 8, 3);
  return out;
}

bool ValidDosChar(unsigned char c) {
  if (c >= 0x80) return true;  // code page 437 letters and signs
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

bool DosWildcardMatch(std::string_view pattern, std::string_view name) {
  std::string p = FcbForm(pattern, true);
  std::string n = FcbForm(name, false);
  for (size_t i = 0; i < 11; ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

bool IsValidDosName(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (char c : base)
    if (!ValidDosChar(static_cast<unsigned char>(c))) return false;
  for (char c : ext)
    if (!ValidDosChar(static_cast<unsigned char>(c))) return false;
  return true;
}

char DosUpCase(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - ('a' - 'A'));
  if (u >= 0x81 && u <= 0xA7) return static_cast<char>(kNationalUpper[u - 0x81]);
  return c;
}

int64_t DosFreeSpaceCount(uint64_t bytes) {
  return bytes > static_cast<uint64_t>(kFreeSpaceCap) ? kFreeSpaceCap : static_cast<int64_t>(bytes);
}

namespace {

FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity s;
  s.dev = static_cast<uint64_t>(st.st_dev);
  s.ino = static_cast<uint64_t>(st.st_ino);
  s.size = static_cast<int64_t>(st.st_size);
  s.mtime_sec = static_cast<int64_t>(st.st_mtim.tv_sec);
  s.mtime_nsec = static_cast<int64_t>(st.st_mtim.tv_nsec);
  return s;
}

// A fresh hidden name for a temporary file beside `name`: "." + name + "."
// + six random characters. Not a DOS name, so no directory search lists it.
std::string FreshName(const std::string& name) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Seeded once from the system's randomness: one system call per run.
  static std::mt19937_64 random{std::random_device{}()};
  std::string out = "." + name + ".";
  for (int i = 0; i < 6; ++i) out += kChars[random() % (sizeof kChars - 1)];
  return out;
}

}  // namespace

Dos::~Dos() {
  for (auto& [fd, fresh] : fresh_) {
    if (!fresh.temp.empty()) ::unlink(Join(fresh.dir, fresh.temp).c_str());
    ::close(fd);
  }
  for (auto& [key, fd] : locks_) ::close(fd);  // the locks end with their holder
}

int Dos::MapErrno(int err) {
  return DosErrorOfErrno(err);
}

Dos::DirIndex* Dos::CurrentIndex(const std::string& dir) {
  // The clock tick before the stamp is read: a stamp not older than it may
  // be followed by a change in that same tick that leaves it as it is.
  struct timespec tick {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &tick);
  DirStamp now;
  if (!ReadStamp(dir, &now.dev, &now.ino, &now.mtime_sec, &now.mtime_nsec)) return nullptr;
  const DirKey key{now.dev, now.ino};
  auto it = dirs_.find(key);
  if (it != dirs_.end() && it->second.stamp == now && !it->second.racy) return &it->second;
  if (it == dirs_.end() && dirs_.size() >= kMaxIndexedDirs) dirs_.clear();
  DIR* d = ::opendir(DirArg(dir));
  if (d == nullptr) {
    dirs_.erase(key);
    return nullptr;
  }
  DirIndex fresh;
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
  DirIndex& slot = dirs_[key];
  slot = std::move(fresh);
  return &slot;
}

Dos::DirIndex* Dos::ForChange(DirIndex* index) {
  if (index == nullptr || !index->racy) return index;
  dirs_.erase(DirKey{index->stamp.dev, index->stamp.ino});
  return nullptr;
}

Dos::DirIndex* Dos::BeginChange(const std::string& dir) {
  DirStamp now;
  if (!ReadStamp(dir, &now.dev, &now.ino, &now.mtime_sec, &now.mtime_nsec)) return nullptr;
  auto it = dirs_.find(DirKey{now.dev, now.ino});
  if (it == dirs_.end()) return nullptr;
  if (it->second.stamp == now && !it->second.racy) return &it->second;
  dirs_.erase(it);  // changed behind this object's back: read again when needed
  return nullptr;
}

void Dos::EndChange(DirIndex* index, const std::string& dir, const std::string& added,
                    const std::string& removed) {
  if (index == nullptr) return;
  const DirKey key{index->stamp.dev, index->stamp.ino};
  DirStamp now;
  if (!ReadStamp(dir, &now.dev, &now.ino, &now.mtime_sec, &now.mtime_nsec) ||
      DirKey{now.dev, now.ino} != key) {
    dirs_.erase(key);
    return;
  }
  std::string cp;
  if (!removed.empty()) {
    RemoveName(&index->names, AsciiLower(removed), removed);
    if (HostToCp437(removed, &cp)) RemoveName(&index->national, NationalUpper(cp), removed);
  }
  if (!added.empty()) {
    InsertSorted(&index->names[AsciiLower(added)], added);
    if (HostToCp437(added, &cp)) InsertSorted(&index->national[NationalUpper(cp)], added);
  }
  // Trusts the new stamp: the stat just made lets the file system give the
  // next change a distinct time (fine-grained time stamps).
  index->stamp = now;
  index->racy = false;
}

bool Dos::FindEntry(const std::string& dir, std::string_view dos_name, std::string* entry) {
  std::string want = HostComponent(dos_name);
  if (want != dos_name && Exists(Join(dir, std::string(dos_name)))) {
    *entry = std::string(dos_name);  // already a host (UTF-8) spelling
    return true;
  }
  if (Exists(Join(dir, want))) {
    *entry = want;
    return true;
  }
  DirIndex* index = CurrentIndex(dir);
  if (index == nullptr) return false;
  if (auto it = index->names.find(AsciiLower(want)); it != index->names.end()) {
    const std::vector<std::string>& hosts = it->second;
    *entry = std::binary_search(hosts.begin(), hosts.end(), want) ? want : hosts.front();
    return true;
  }
  // Without an ASCII-caseless match, a name that differs only in national
  // letters as the upper-casing of typed text leaves them ("/tmp/zübe"
  // typed into a prompt arrives as "/TMP/ZÜBE") is the same name.
  if (auto it = index->national.find(NationalUpper(dos_name)); it != index->national.end()) {
    *entry = it->second.front();
    return true;
  }
  return false;
}

int Dos::Resolve(std::string_view dos_path, std::string* host_path) {
  std::string dir, name;
  bool exists = false;
  return ResolveParts(dos_path, host_path, &dir, &name, &exists);
}

int Dos::ResolveDir(std::string_view dir_text, std::string* host_dir) {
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
  if (!exists || !IsDir(hp)) return dos_error::kPathNotFound;
  if (resolved_dirs_.size() >= kMaxIndexedDirs) resolved_dirs_.clear();
  resolved_dirs_.emplace(std::move(key), hp);
  *host_dir = std::move(hp);
  return dos_error::kOk;
}

bool Dos::Stale(int err) {
  if ((err != ENOENT && err != ENOTDIR) || last_cached_dir_.empty()) return false;
  auto it = resolved_dirs_.find(last_cached_dir_);
  last_cached_dir_.clear();
  if (it == resolved_dirs_.end() || IsDir(it->second)) return false;  // the file is missing
  resolved_dirs_.erase(it);
  return true;
}

bool Dos::LookupByIndex(const std::string& dir, const std::string& name, std::string* entry,
                        DirIndex** index) {
  *index = CurrentIndex(dir);
  if (*index == nullptr) return false;
  auto it = (*index)->names.find(AsciiLower(name));
  if (it == (*index)->names.end()) return false;
  const std::vector<std::string>& hosts = it->second;
  *entry = std::binary_search(hosts.begin(), hosts.end(), name) ? name : hosts.front();
  return true;
}

int Dos::ResolveParts(std::string_view dos_path, std::string* host_path, std::string* dir,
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
    *host_path = Join(hdir, entry);
    *dir = std::move(hdir);
    *name = std::move(entry);
    return dos_error::kOk;
  }
  return WalkPath(dos_path, host_path, dir, name, exists);
}

int Dos::WalkPath(std::string_view dos_path, std::string* host_path, std::string* dir,
                  std::string* name, bool* exists) {
  dir->clear();
  name->clear();
  *exists = true;
  std::string_view rest = dos_path;
  char drive = SplitDrive(&rest);
  if (drive != 0 && drive != 'C') return dos_error::kInvalidDrive;
  std::string out;
  if (!rest.empty() && IsSep(rest.front())) out = "/";
  // Components, separators of either kind, empty ones skipped.
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsSep(rest[i])) ++i;
    size_t start = i;
    while (i < rest.size() && !IsSep(rest[i])) ++i;
    if (i > start) parts.push_back(rest.substr(start, i - start));
  }
  for (size_t k = 0; k < parts.size(); ++k) {
    bool last = k + 1 == parts.size();
    std::string_view part = parts[k];
    if (!last && part != "." && part != ".." && HostComponent(part) == part) {
      // A directory on the way spelled as the host spells it: one stat.
      std::string exact = Join(out, std::string(part));
      struct stat st;
      if (::stat(exact.c_str(), &st) == 0) {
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
    out = Join(out, entry);
    if (!last && !IsDir(out)) return dos_error::kPathNotFound;
  }
  if (out.empty()) out = ".";
  *host_path = std::move(out);
  return dos_error::kOk;
}

Dos::OpenFile* Dos::Find(int handle) {
  for (OpenFile& f : open_)
    if (f.fd == handle) return &f;
  return nullptr;
}

bool Dos::IsOpen(int handle) { return Find(handle) != nullptr; }

int Dos::Open(std::string_view path, OpenMode mode, int* handle) {
  *handle = -1;
  if (path.empty()) return dos_error::kFileNotFound;
  if (mode == OpenMode::kReplace || mode == OpenMode::kReplacePrivate) {
    std::string_view dir_text, last;
    const bool plain = SplitLast(path, &dir_text, &last) && IsAscii(last);
    for (;;) {
      last_cached_dir_.clear();
      std::string hp, dir, name;
      struct stat st;
      bool found = false;
      if (plain) {
        if (int rc = ResolveDir(dir_text, &dir); rc != 0) return rc;
        name = std::string(last);
        found = ::lstat(Join(dir, name).c_str(), &st) == 0;
        DirIndex* index = nullptr;
        if (!found && errno == ENOENT && LookupByIndex(dir, name, &name, &index) && name != last)
          found = ::lstat(Join(dir, name).c_str(), &st) == 0;
      } else {
        bool exists = false;
        if (int rc = ResolveParts(path, &hp, &dir, &name, &exists); rc != 0) return rc;
        found = exists && ::lstat(hp.c_str(), &st) == 0;
      }
      if (found && S_ISDIR(st.st_mode)) return dos_error::kAccessDenied;
      // A device or a pipe is no file to replace: it is written as it is.
      // A private file is its owner's alone, whatever the file replaced
      // allowed. Otherwise a replaced file keeps its access rights (a return
      // may be readable by its owner only); a new one, or one in place of a
      // link, gets the defaults.
      if (!found || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
        int rc;
        if (mode == OpenMode::kReplacePrivate) rc = OpenFresh(dir, name, 0600, -1, handle);
        else if (!found || S_ISLNK(st.st_mode)) rc = OpenFresh(dir, name, 0666, -1, handle);
        else rc = OpenFresh(dir, name, 0666, static_cast<int>(st.st_mode & 07777), handle);
        if (rc == dos_error::kPathNotFound && Stale(ENOENT)) continue;
        return rc;
      }
      mode = OpenMode::kReadWrite;
      break;
    }
  }
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kRead: flags |= O_RDONLY; break;
    case OpenMode::kReadWrite: flags |= O_RDWR; break;
    case OpenMode::kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case OpenMode::kReplace:
    case OpenMode::kReplacePrivate: break;  // above
  }
  auto open_host = [flags](const std::string& hp) {
    int fd;
    do {
      fd = ::open(hp.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
  };
  std::string_view dir_text, last;
  const bool plain = SplitLast(path, &dir_text, &last) && IsAscii(last);
  int fd = -1;
  for (;;) {
    last_cached_dir_.clear();
    std::string hp, dir, name;
    DirIndex* index = nullptr;
    bool creates = false;
    if (!plain) {
      bool exists = false;
      if (int rc = ResolveParts(path, &hp, &dir, &name, &exists); rc != 0) return rc;
      creates = mode == OpenMode::kCreate && !exists;
      index = creates ? BeginChange(dir) : nullptr;
      fd = open_host(hp);
    } else {
      if (int rc = ResolveDir(dir_text, &dir); rc != 0) return rc;
      name = std::string(last);
      if (mode != OpenMode::kCreate) {
        // The exact name first; the index only when it is missing.
        fd = open_host(Join(dir, name));
        if (fd < 0 && errno == ENOENT) {
          if (LookupByIndex(dir, name, &name, &index)) {
            if (name != last) fd = open_host(Join(dir, name));
            else errno = ENOENT;  // gone since the index was read
          } else if (index != nullptr) {
            return dos_error::kFileNotFound;  // the directory is there, the name is not
          }
          index = nullptr;
        }
      } else {
        // A name that exists in another case is that file.
        creates = !LookupByIndex(dir, name, &name, &index);
        if (creates) index = ForChange(index);
        fd = open_host(Join(dir, name));
      }
    }
    if (fd < 0) {
      int err = errno;
      if (Stale(err)) continue;
      return MapErrno(err);
    }
    if (creates) EndChange(index, dir, name, std::string());
    break;
  }
  OpenFile file{fd, mode == OpenMode::kCreate ? 0 : -1, 0, 0};
  if (mode == OpenMode::kRead) {
    // Opened for reading only, a directory would open: it is no file.
    struct stat st;
    if (::fstat(fd, &st) == 0) {
      if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return dos_error::kAccessDenied;
      }
      file.size = static_cast<int64_t>(st.st_size);
    }
  }
  open_.push_back(file);
  *handle = fd;
  return dos_error::kOk;
}

int Dos::OpenFresh(const std::string& dir, const std::string& name, unsigned create_mode, int keep_mode,
                   int* handle) {
  Fresh fresh;
  fresh.dir = dir;
  fresh.name = name;
  int fd;
  do {
    fd = ::open(DirArg(dir), O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(create_mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // No unnamed files on this file system: a fresh name, created
    // exclusively, never through a link.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      fresh.temp = FreshName(name);
      fd = ::open(Join(dir, fresh.temp).c_str(),
                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(create_mode));
      if (fd < 0 && errno != EEXIST && errno != EINTR) break;
    }
  }
  if (fd < 0) return errno == ENOENT ? dos_error::kPathNotFound : MapErrno(errno);
  if (keep_mode >= 0) ::fchmod(fd, static_cast<mode_t>(keep_mode));
  open_.push_back(OpenFile{fd, 0, 0, 0});
  fresh_[fd] = std::move(fresh);
  *handle = fd;
  return dos_error::kOk;
}

int Dos::Expect(int handle, const FileIdentity* id) {
  auto it = fresh_.find(handle);
  if (it == fresh_.end()) return dos_error::kBadHandle;
  it->second.expect = true;
  it->second.expect_file = id != nullptr;
  if (id != nullptr) it->second.id = *id;
  return dos_error::kOk;
}

int Dos::SkipSync(int handle) {
  auto it = fresh_.find(handle);
  if (it == fresh_.end()) return dos_error::kBadHandle;
  it->second.sync = false;
  return dos_error::kOk;
}

int Dos::PutInPlace(int fd, Fresh& fresh) {
  if (fresh.error != 0) return fresh.error;
  if (fresh.sync && ::fsync(fd) != 0) return MapErrno(errno);
  // Taken before the temporary name appears, so that this object's own
  // changes keep the directory's index current.
  DirIndex* index = BeginChange(fresh.dir);
  if (fresh.temp.empty()) {
    // Give the unnamed file a fresh name beside its place.
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string temp = FreshName(fresh.name);
      const std::string at = Join(fresh.dir, temp);
      int rc = ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, at.c_str(), AT_SYMLINK_FOLLOW);
      if (rc != 0 && errno == ENOENT) rc = ::linkat(fd, "", AT_FDCWD, at.c_str(), AT_EMPTY_PATH);
      if (rc == 0) {
        fresh.temp = std::move(temp);
        break;
      }
      if (errno != EEXIST) return MapErrno(errno);
    }
    if (fresh.temp.empty()) return dos_error::kAccessDenied;
  }
  const std::string temp = Join(fresh.dir, fresh.temp);
  const std::string target = Join(fresh.dir, fresh.name);
  int rc = 0;
  if (fresh.expect && !fresh.expect_file) {
    rc = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && errno == EINVAL) {  // the file system cannot: check, then rename
      struct stat st;
      if (::stat(target.c_str(), &st) == 0) return dos_error::kFileChanged;
      rc = ::rename(temp.c_str(), target.c_str());
    }
    if (rc != 0 && errno == EEXIST) {
      // A symbolic link that leads nowhere holds no file: it is replaced.
      struct stat st;
      if (::stat(target.c_str(), &st) == 0 || errno != ENOENT) return dos_error::kFileChanged;
      rc = ::rename(temp.c_str(), target.c_str());
    }
  } else {
    if (fresh.expect) {
      struct stat st;
      if (::stat(target.c_str(), &st) != 0 || !(IdentityOf(st) == fresh.id))
        return dos_error::kFileChanged;
    }
    rc = ::rename(temp.c_str(), target.c_str());
  }
  if (rc != 0) return MapErrno(errno);
  fresh.temp.clear();
  EndChange(index, fresh.dir, fresh.name, std::string());
  unsynced_dirs_.insert(DirArg(fresh.dir));  // the rename is made durable by SyncDirectories
  return dos_error::kOk;
}

int Dos::ReadWhole(std::string_view path, size_t limit, std::vector<uint8_t>* bytes,
                   FileIdentity* id) {
  bytes->clear();
  *id = FileIdentity();
  if (path.empty()) return dos_error::kFileNotFound;
  std::string hp;
  if (int rc = Resolve(path, &hp); rc != 0) return rc;
  int fd;
  do {
    fd = ::open(hp.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return MapErrno(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return MapErrno(e);
  }
  *id = IdentityOf(st);
  const size_t want = std::min<size_t>(static_cast<size_t>(st.st_size), limit);
  bytes->resize(want);
  size_t got = 0;
  while (got < want) {
    ssize_t r = ::read(fd, bytes->data() + got, want - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      int e = errno;
      ::close(fd);
      bytes->clear();
      return MapErrno(e);
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  bytes->resize(got);
  ::close(fd);
  return dos_error::kOk;
}

DirLock Dos::LockDirectory(std::string_view path) {
  std::string hp;
  if (Resolve(path.empty() ? std::string_view(".") : path, &hp) != 0) return DirLock::kFailed;
  struct stat st;
  if (::stat(hp.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DirLock::kFailed;
  const DirKey key{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  if (locks_.count(key) != 0) return DirLock::kLocked;
  if (!inherited_read_) {
    // The descriptors of directories this process started with: the locks
    // of the program that handed over to it.
    inherited_read_ = true;
    if (DIR* d = ::opendir("/proc/self/fd")) {
      const int own = ::dirfd(d);
      while (struct dirent* e = ::readdir(d)) {
        char* end = nullptr;
        long fd = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0' || fd == own || fd < 0) continue;
        struct stat fs;
        if (::fstat(static_cast<int>(fd), &fs) == 0 && S_ISDIR(fs.st_mode))
          inherited_.emplace(DirKey{static_cast<uint64_t>(fs.st_dev), static_cast<uint64_t>(fs.st_ino)},
                             static_cast<int>(fd));
      }
      ::closedir(d);
    }
  }
  int fd = -1;
  bool own_fd = false;
  if (auto it = inherited_.find(key); it != inherited_.end()) {
    fd = it->second;
  } else {
    // Without close-on-exec: the lock passes to the next program.
    fd = ::open(hp.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return DirLock::kFailed;
    own_fd = true;
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    locks_[key] = fd;
    return DirLock::kLocked;
  }
  const int e = errno;
  if (own_fd) ::close(fd);
  if (e == EWOULDBLOCK) return DirLock::kBusy;
  return (e == ENOLCK || e == EOPNOTSUPP || e == EINVAL || e == ENOSYS) ? DirLock::kUnsupported
                                                                         : DirLock::kFailed;
}

int Dos::Read(int handle, void* buf, size_t n, size_t* got) {
  *got = 0;
  OpenFile* f = Find(handle);
  if (f == nullptr) return dos_error::kBadHandle;
  auto* p = static_cast<uint8_t*>(buf);
  bool stream = false;  // a pipe or device without positions
  while (*got < n) {
    ssize_t r = stream ? ::read(handle, p + *got, n - *got)
                       : ::pread(handle, p + *got, n - *got, static_cast<off_t>(f->pos));
    if (r < 0) {
      if (errno == EINTR) continue;
      if (errno == ESPIPE && !stream) {
        stream = true;
        continue;
      }
      return MapErrno(errno);
    }
    if (r == 0) break;  // end of file: the caller sees the short count
    *got += static_cast<size_t>(r);
    f->pos += r;
  }
  if (stream) f->offset = -1;
  return dos_error::kOk;
}

int Dos::Write(int handle, const void* buf, size_t n, size_t* put) {
  *put = 0;
  OpenFile* f = Find(handle);
  if (f == nullptr) return dos_error::kBadHandle;
  if (f->offset != f->pos) {
    if (::lseek(handle, static_cast<off_t>(f->pos), SEEK_SET) >= 0) {
      f->offset = f->pos;
    } else if (errno != ESPIPE) {
      f->offset = -1;
      return MapErrno(errno);
    }
  }
  const auto* p = static_cast<const uint8_t*>(buf);
  int rc = dos_error::kOk;
  while (*put < n) {
    ssize_t r = ::write(handle, p + *put, n - *put);
    if (r < 0) {
      if (errno == EINTR) continue;
      rc = MapErrno(errno);
      break;
    }
    if (r == 0) {
      rc = dos_error::kDiskWrite;
      break;
    }
    *put += static_cast<size_t>(r);
  }
  f->pos += static_cast<int64_t>(*put);
  f->offset = f->pos;
  if (rc != dos_error::kOk) {
    f->offset = f->size = -1;  // asked again when needed
    // A fresh file that missed a write is never put in place.
    if (auto it = fresh_.find(handle); it != fresh_.end() && it->second.error == 0) it->second.error = rc;
  } else if (f->size >= 0) {
    f->size = std::max(f->size, f->pos);
  }
  return rc;
}

int Dos::Seek(int handle, int64_t offset) {
  OpenFile* f = Find(handle);
  if (f == nullptr) return dos_error::kBadHandle;
  if (offset < 0) return 1;
  f->pos = offset;  // the next read reads there, the next write moves there
  return dos_error::kOk;
}

int Dos::Size(int handle, int64_t* size) {
  *size = 0;
  OpenFile* f = Find(handle);
  if (f == nullptr) return dos_error::kBadHandle;
  if (f->size < 0) {
    struct stat st;
    if (::fstat(handle, &st) != 0) return MapErrno(errno);
    f->size = static_cast<int64_t>(st.st_size);
  }
  *size = f->size;
  return dos_error::kOk;
}

int Dos::Sync(int handle) {
  if (!IsOpen(handle)) return dos_error::kBadHandle;
  if (::fsync(handle) != 0) return MapErrno(errno);
  return dos_error::kOk;
}

int Dos::Close(int handle) {
  auto it = std::find_if(open_.begin(), open_.end(), [handle](const OpenFile& f) { return f.fd == handle; });
  if (it == open_.end()) return dos_error::kBadHandle;
  if (auto f = fresh_.find(handle); f != fresh_.end()) {
    int rc = PutInPlace(handle, f->second);
    if (int d = Discard(handle); rc == 0) rc = d;
    return rc;
  }
  open_.erase(it);
  if (::close(handle) != 0 && errno != EINTR) return MapErrno(errno);
  return dos_error::kOk;
}

int Dos::Discard(int handle) {
  auto f = fresh_.find(handle);
  if (f == fresh_.end()) return Close(handle);
  if (!f->second.temp.empty()) ::unlink(Join(f->second.dir, f->second.temp).c_str());
  fresh_.erase(f);
  std::erase_if(open_, [handle](const OpenFile& o) { return o.fd == handle; });
  if (::close(handle) != 0 && errno != EINTR) return MapErrno(errno);
  return dos_error::kOk;
}

int Dos::Erase(std::string_view path) {
  if (path.empty()) return dos_error::kFileNotFound;
  std::string_view dir_text, last;
  const bool plain = SplitLast(path, &dir_text, &last) && IsAscii(last);
  for (;;) {
    std::string hp, dir, name;
    DirIndex* index = nullptr;
    if (!plain) {
      bool exists = false;
      if (int rc = ResolveParts(path, &hp, &dir, &name, &exists); rc != 0) return rc;
      index = BeginChange(dir);
    } else {
      last_cached_dir_.clear();
      if (int rc = ResolveDir(dir_text, &dir); rc != 0) return rc;
      name = std::string(last);
      LookupByIndex(dir, name, &name, &index);
      index = ForChange(index);
      hp = Join(dir, name);
    }
    // unlink refuses a directory (EISDIR: access denied) and removes a
    // symbolic link itself.
    if (::unlink(hp.c_str()) != 0) {
      int err = errno;
      if (Stale(err)) continue;
      return MapErrno(err);
    }
    EndChange(index, dir, std::string(), name);
    return dos_error::kOk;
  }
}

int Dos::Rename(std::string_view from, std::string_view to) {
  if (from.empty()) return dos_error::kFileNotFound;
  if (to.empty()) return dos_error::kPathNotFound;
  std::string_view f = from, t = to;
  char df = SplitDrive(&f), dt = SplitDrive(&t);
  if ((df != 0 && df != 'C') || (dt != 0 && dt != 'C')) return dos_error::kInvalidDrive;
  for (bool retried = false;; retried = true) {
    std::string hf, ht, fdir, fname, tdir, tname;
    bool fexists = false, texists = false;
    if (int rc = ResolveParts(from, &hf, &fdir, &fname, &fexists); rc != 0) return rc;
    const bool from_cached = !last_cached_dir_.empty();
    if (int rc = ResolveParts(to, &ht, &tdir, &tname, &texists); rc != 0) return rc;
    const bool to_cached = !last_cached_dir_.empty();
    struct stat st;
    if (::lstat(hf.c_str(), &st) != 0) {
      if (!retried && (from_cached || to_cached) && (errno == ENOENT || errno == ENOTDIR)) {
        resolved_dirs_.clear();
        continue;
      }
      return dos_error::kFileNotFound;
    }
    if (S_ISDIR(st.st_mode)) resolved_dirs_.clear();  // paths through it move
    if (hf == ht) {
      // Only the letter case changes: take the new spelling.
      size_t cut = ht.find_last_of('/');
      size_t tcut = t.find_last_of("\\/");
      std::string_view last = tcut == std::string_view::npos ? t : t.substr(tcut + 1);
      tname = HostComponent(last);
      ht = (cut == std::string::npos ? std::string() : ht.substr(0, cut + 1)) + tname;
      if (ht == hf) return dos_error::kOk;
    } else if (texists || Exists(ht)) {
      return dos_error::kAccessDenied;  // DOS never renames over an existing name
    }
    DirIndex* from_index = BeginChange(fdir);
    DirIndex* to_index = fdir == tdir ? from_index : BeginChange(tdir);
    if (::rename(hf.c_str(), ht.c_str()) != 0) return MapErrno(errno);
    if (from_index == to_index) {
      EndChange(from_index, fdir, tname, fname);
    } else {
      EndChange(from_index, fdir, std::string(), fname);
      EndChange(to_index, tdir, tname, std::string());
    }
    return dos_error::kOk;
  }
}

int Dos::Replace(std::string_view temp, std::string_view target) {
  std::string_view temp_dir, temp_last, target_dir, target_last;
  // Both names in one directory (the usual case): the temporary file by
  // its exact name, the target by one look at the index just before the
  // rename.
  const bool together = SplitLast(temp, &temp_dir, &temp_last) && SplitLast(target, &target_dir, &target_last) &&
                        temp_dir == target_dir && IsAscii(temp_last) && IsAscii(target_last);
  for (bool retried = false;; retried = true) {
    std::string ht, hg, tdir, tname, gdir, gname;
    bool cached = false;
    if (together) {
      last_cached_dir_.clear();
      if (int rc = ResolveDir(temp_dir, &tdir); rc != 0) return rc;
      cached = !last_cached_dir_.empty();
      gdir = tdir;
      tname = std::string(temp_last);
      gname = std::string(target_last);
    } else {
      bool texists = false, gexists = false;
      if (int rc = ResolveParts(temp, &ht, &tdir, &tname, &texists); rc != 0) return rc;
      cached = !last_cached_dir_.empty();
      if (int rc = ResolveParts(target, &hg, &gdir, &gname, &gexists); rc != 0) return rc;
      cached = cached || !last_cached_dir_.empty();
    }
    if (together) ht = Join(tdir, tname);
    int fd = ::open(ht.c_str(), O_RDONLY | O_CLOEXEC);
    DirIndex* index = nullptr;
    if (fd < 0 && errno == ENOENT && together && LookupByIndex(tdir, tname, &tname, &index) && tname != temp_last) {
      ht = Join(tdir, tname);
      fd = ::open(ht.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
      if (!retried && cached && (errno == ENOENT || errno == ENOTDIR) && !IsDir(tdir)) {
        resolved_dirs_.clear();
        continue;
      }
      return MapErrno(errno);
    }
    if (::fsync(fd) != 0) {
      int e = errno;
      ::close(fd);
      return MapErrno(e);
    }
    ::close(fd);
    DirIndex* temp_index = nullptr;
    if (together) {
      // The target's host name (another letter case keeps its name).
      LookupByIndex(gdir, gname, &gname, &temp_index);
      temp_index = ForChange(temp_index);
      hg = Join(gdir, gname);
    } else {
      temp_index = BeginChange(tdir);
    }
    DirIndex* target_index = tdir == gdir ? temp_index : BeginChange(gdir);
    if (::rename(ht.c_str(), hg.c_str()) != 0) return MapErrno(errno);
    if (ht != hg) {
      if (temp_index == target_index) {
        EndChange(temp_index, tdir, gname, tname);
      } else {
        EndChange(temp_index, tdir, std::string(), tname);
        EndChange(target_index, gdir, gname, std::string());
      }
    }
    // The rename itself is made durable with the directory's next sync.
    size_t cut = hg.find_last_of('/');
    unsynced_dirs_.insert(cut == std::string::npos ? "." : (cut == 0 ? "/" : hg.substr(0, cut)));
    return dos_error::kOk;
  }
}

int Dos::SyncDirectories() {
  int first = dos_error::kOk;
  for (const std::string& dir : unsynced_dirs_) {
    int rc = dos_error::kOk;
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) {
      rc = MapErrno(errno);
    } else {
      if (::fsync(dfd) != 0 && errno != EINVAL) rc = MapErrno(errno);  // EINVAL: cannot sync
      ::close(dfd);
    }
    if (first == dos_error::kOk) first = rc;
  }
  unsynced_dirs_.clear();
  return first;
}

int Dos::GetAttr(std::string_view path, uint8_t* attr) {
  *attr = 0;
  if (path.empty()) return dos_error::kFileNotFound;
  std::string_view dir_text, last;
  const bool plain = SplitLast(path, &dir_text, &last) && IsAscii(last);
  std::string hp;
  struct stat st;
  for (;;) {
    if (!plain) {
      if (int rc = Resolve(path, &hp); rc != 0) return rc;
    } else {
      // The exact name first; the index only when it is missing.
      last_cached_dir_.clear();
      std::string dir, name(last);
      if (int rc = ResolveDir(dir_text, &dir); rc != 0) return rc;
      hp = Join(dir, name);
      if (::stat(hp.c_str(), &st) == 0) break;
      if (errno == ENOENT) {
        DirIndex* index = nullptr;
        if (LookupByIndex(dir, name, &name, &index)) {
          if (name != last) hp = Join(dir, name);
        } else if (index != nullptr) {
          return dos_error::kFileNotFound;  // the directory is there, the name is not
        }
      }
    }
    if (::stat(hp.c_str(), &st) == 0) break;
    int err = errno;
    if (Stale(err)) continue;
    return MapErrno(err);
  }
  uint8_t a = S_ISDIR(st.st_mode) ? dos_attr::kDirectory : dos_attr::kArchive;
  if (ReadOnly(hp, st)) a |= dos_attr::kReadOnly;
  size_t cut = hp.find_last_of('/');
  std::string_view name = cut == std::string::npos ? std::string_view(hp) : std::string_view(hp).substr(cut + 1);
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= dos_attr::kHidden;
  *attr = a;
  return dos_error::kOk;
}

bool Dos::IsExecutable(std::string_view path) {
  std::string hp;
  if (path.empty() || Resolve(path, &hp) != 0) return false;
  struct stat st;
  return ::stat(hp.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(hp.c_str(), X_OK) == 0;
}

namespace {
FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::kDevice;
  return FileKind::kOther;
}
}  // namespace

int Dos::ReadWholeFile(std::string_view path, int64_t limit, FileKind* kind, int64_t* size,
                       std::vector<uint8_t>* bytes, FileIdentity* id) {
  *kind = FileKind::kOther;
  *size = 0;
  bytes->clear();
  if (id != nullptr) *id = FileIdentity();
  if (path.empty()) return dos_error::kFileNotFound;
  std::string hp;
  if (int rc = Resolve(path, &hp); rc != 0) return rc;
  // The kind first, so that nothing but a regular file is ever opened.
  struct stat st;
  if (::stat(hp.c_str(), &st) != 0) return MapErrno(errno);
  *kind = KindOf(st.st_mode);
  *size = static_cast<int64_t>(st.st_size);
  if (*kind != FileKind::kRegular || *size > limit) return dos_error::kOk;
  int fd;
  do {
    fd = ::open(hp.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return MapErrno(errno);
  // The path may name something else by now: what counts is what was opened.
  int rc = dos_error::kOk;
  if (::fstat(fd, &st) != 0) {
    rc = MapErrno(errno);
  } else {
    *kind = KindOf(st.st_mode);
    *size = static_cast<int64_t>(st.st_size);
    if (id != nullptr) *id = IdentityOf(st);
  }
  if (rc == 0 && *kind == FileKind::kRegular && *size <= limit) {
    bytes->resize(static_cast<size_t>(*size));
    size_t got = 0;
    while (got < bytes->size()) {
      const ssize_t r = ::read(fd, bytes->data() + got, bytes->size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        rc = MapErrno(errno);
        break;
      }
      if (r == 0) break;  // shorter by now: its present content
      got += static_cast<size_t>(r);
    }
    bytes->resize(rc == 0 ? got : 0);
  }
  ::close(fd);
  return rc;
}

int Dos::MakeDirectory(std::string_view path) {
  std::string hp, dir, name;
  bool exists = false;
  if (path.empty()) return dos_error::kPathNotFound;
  if (int rc = ResolveParts(path, &hp, &dir, &name, &exists); rc != 0) return rc;
  if (exists) return dos_error::kAccessDenied;  // the name is taken (in any case)
  DirIndex* index = BeginChange(dir);
  if (::mkdir(hp.c_str(), 0777) != 0)
    return errno == ENOENT ? dos_error::kPathNotFound : MapErrno(errno);
  EndChange(index, dir, name, std::string());
  // A resolution through this directory may now find the new name exactly.
  std::erase_if(resolved_dirs_, [&dir](const auto& entry) { return Below(entry.second, dir); });
  return dos_error::kOk;
}

int Dos::MakeDirectories(std::string_view path) {
  if (path.empty()) return dos_error::kPathNotFound;
  std::string_view rest = path;
  char drive = SplitDrive(&rest);
  if (drive != 0 && drive != 'C') return dos_error::kInvalidDrive;
  const size_t skip = path.size() - rest.size();  // the drive
  // Each prefix of the path that ends a component, shortest first.
  for (size_t i = 0; i < rest.size();) {
    while (i < rest.size() && IsSep(rest[i])) ++i;
    size_t start = i;
    while (i < rest.size() && !IsSep(rest[i])) ++i;
    if (i == start) break;
    std::string_view prefix = path.substr(0, skip + i);
    uint8_t attr = 0;
    if (GetAttr(prefix, &attr) == 0) {
      if (!(attr & dos_attr::kDirectory)) return dos_error::kAccessDenied;
      continue;
    }
    int rc = MakeDirectory(prefix);
    // Another process may have made it a moment ago.
    if (rc != 0 && !(GetAttr(prefix, &attr) == 0 && (attr & dos_attr::kDirectory))) return rc;
  }
  return dos_error::kOk;
}

int Dos::MakeTempDirectory(std::string_view prefix, std::string* path) {
  path->clear();
  std::string_view rest = prefix;
  char drive = SplitDrive(&rest);
  if (drive != 0 && drive != 'C') return dos_error::kInvalidDrive;
  size_t cut = rest.find_last_of("\\/");
  std::string_view dir_part = prefix.substr(0, prefix.size() - rest.size());
  std::string_view name_part = rest;
  if (cut != std::string_view::npos) {
    dir_part = prefix.substr(0, prefix.size() - rest.size() + cut + 1);
    name_part = rest.substr(cut + 1);
  }
  std::string hdir;
  if (int rc = Resolve(dir_part, &hdir); rc != 0) return rc;
  if (!IsDir(hdir)) return dos_error::kPathNotFound;
  const std::string name = HostComponent(name_part) + "XXXXXX";
  std::string tmpl = Join(hdir, name);
  DirIndex* index = BeginChange(hdir);
  if (::mkdtemp(tmpl.data()) == nullptr)  // mode 0700
    return errno == ENOENT ? dos_error::kPathNotFound : MapErrno(errno);
  EndChange(index, hdir, tmpl.substr(tmpl.size() - name.size()), std::string());
  *path = std::move(tmpl);
  return dos_error::kOk;
}

int Dos::Identify(std::string_view path, FileIdentity* id) {
  *id = FileIdentity();
  std::string hp;
  if (int rc = Resolve(path, &hp); rc != 0) return rc;
  struct stat st;
  if (::stat(hp.c_str(), &st) != 0) return errno == ENOENT ? dos_error::kFileNotFound : MapErrno(errno);
  *id = IdentityOf(st);
  return dos_error::kOk;
}

int Dos::ListDirectory(std::string_view dir, std::vector<DirEntry>* entries) {
  entries->clear();
  std::string hdir;
  if (int rc = Resolve(dir, &hdir); rc != 0) return rc;
  if (hdir.empty()) hdir = ".";
  DIR* d = ::opendir(hdir.c_str());
  if (d == nullptr) return errno == ENOENT || errno == ENOTDIR ? dos_error::kPathNotFound : MapErrno(errno);
  while (struct dirent* e = ::readdir(d)) {
    DirEntry entry;
    entry.host_name = e->d_name;
    if (entry.host_name == "." || entry.host_name == "..") continue;
    std::string dname;
    if (HostToCp437(entry.host_name, &dname)) entry.dos_name = std::move(dname);
    const std::string full = Join(hdir, entry.host_name);
    struct stat st;
    if (::stat(full.c_str(), &st) != 0) {
      struct stat lst;
      entry.kind = ::lstat(full.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode) ? DirEntry::kDangling
                                                                            : DirEntry::kOther;
    } else {
      entry.kind = S_ISREG(st.st_mode) ? DirEntry::kRegular
                   : S_ISDIR(st.st_mode) ? DirEntry::kDirectory
                                         : DirEntry::kOther;
    }
    entries->push_back(std::move(entry));
  }
  ::closedir(d);
  std::sort(entries->begin(), entries->end(),
            [](const DirEntry& a, const DirEntry& b) { return a.host_name < b.host_name; });
  return dos_error::kOk;
}

int Dos::CreatePrivateTemp(std::string_view near_path, int* handle, std::string* temp_path) {
  *handle = -1;
  temp_path->clear();
  std::string hp, dir, name;
  bool exists = false;
  if (int rc = ResolveParts(near_path, &hp, &dir, &name, &exists); rc != 0) return rc;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string fresh = FreshName(name);
    const std::string full = dir.empty() ? fresh : Join(dir, fresh);
    DirIndex* index = BeginChange(dir);
    int fd;
    do {
      fd = ::open(full.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return MapErrno(errno);
    }
    EndChange(index, dir, fresh, std::string());
    open_.push_back(OpenFile{fd, 0, 0, 0});
    *handle = fd;
    *temp_path = full;
    return dos_error::kOk;
  }
  return dos_error::kAccessDenied;
}

int CopyFile(Dos& dos, std::string_view from, std::string_view to) {
  int in = -1, out = -1;
  int rc = dos.Open(from, OpenMode::kRead, &in);
  if (rc != dos_error::kOk) return rc;
  rc = dos.Open(to, OpenMode::kCreate, &out);
  std::string buf(65536, '\0');
  while (rc == dos_error::kOk) {
    size_t got = 0, put = 0;
    rc = dos.Read(in, buf.data(), buf.size(), &got);
    if (rc != dos_error::kOk || got == 0) break;
    rc = dos.Write(out, buf.data(), got, &put);
    if (rc == dos_error::kOk && put != got) rc = dos_error::kDiskWrite;
  }
  dos.Close(in);
  if (out >= 0) {
    const int rc2 = dos.Close(out);
    if (rc == dos_error::kOk) rc = rc2;
  }
  return rc;
}

std::string LocalDateTime() {
  const time_t now = ::time(nullptr);
  struct tm t;
  ::localtime_r(&now, &t);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &t);
  return buf;
}

int Dos::RemoveTree(std::string_view path) {
  if (path.empty()) return dos_error::kPathNotFound;
  std::string hp;
  if (int rc = Resolve(path, &hp); rc != 0) return rc == dos_error::kPathNotFound ? 0 : rc;
  struct stat st;
  if (::lstat(hp.c_str(), &st) != 0) return errno == ENOENT ? dos_error::kOk : MapErrno(errno);
  // The parent's index loses the name; what was remembered of the tree
  // itself goes (a scratch tree made and removed for each return must not
  // cost the other directories their indexes).
  const size_t cut = hp.find_last_of('/');
  const std::string parent = cut == std::string::npos ? std::string() : (cut == 0 ? "/" : hp.substr(0, cut));
  const std::string name = cut == std::string::npos ? hp : hp.substr(cut + 1);
  DirIndex* index = BeginChange(parent);
  std::error_code ec;
  std::filesystem::remove_all(hp, ec);  // removes symbolic links, never follows them
  std::erase_if(dirs_, [&hp](const auto& entry) { return Below(entry.second.path, hp); });
  std::erase_if(resolved_dirs_, [&hp](const auto& entry) { return Below(entry.second, hp); });
  if (ec) {
    dirs_.clear();  // removed in part: read again where needed
    return MapErrno(ec.value());
  }
  if (index != nullptr && dirs_.count(DirKey{index->stamp.dev, index->stamp.ino}) != 0)
    EndChange(index, parent, std::string(), name);
  return dos_error::kOk;
}

int Dos::FindFirst(std::string_view pattern, uint8_t search_attr, SearchRec* rec) {
  rec->name.clear();
  rec->attr = 0;
  rec->size = 0;
  rec->pending.clear();
  rec->pending_attr.clear();
  rec->pending_size.clear();
  std::string_view rest = pattern;
  char drive = SplitDrive(&rest);
  if (drive != 0 && drive != 'C') return dos_error::kInvalidDrive;
  size_t cut = rest.find_last_of("\\/");
  std::string dir_part = std::string(pattern.substr(0, pattern.size() - rest.size()));
  std::string_view name_pat = rest;
  if (cut != std::string_view::npos) {
    dir_part += std::string(rest.substr(0, cut + 1));
    name_pat = rest.substr(cut + 1);
  }
  std::string hdir;
  if (int rc = Resolve(dir_part, &hdir); rc != 0) return rc;
  if (!IsDir(hdir)) return dos_error::kPathNotFound;
  DIR* d = ::opendir(hdir.c_str());
  if (d == nullptr) return dos_error::kPathNotFound;
  struct Found {
    std::string dos, host;
    uint8_t attr;
    uint32_t size;
  };
  std::vector<Found> found;
  while (struct dirent* e = ::readdir(d)) {
    std::string hname = e->d_name;
    if (hname == "." || hname == "..") continue;
    std::string dname;
    if (!HostToCp437(hname, &dname) || !IsValidDosName(dname)) continue;
    if (name_pat.empty() || !DosWildcardMatch(name_pat, dname)) continue;
    struct stat st;
    std::string full = Join(hdir, hname);
    if (::stat(full.c_str(), &st) != 0) continue;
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
    if (ReadOnly(full, st)) a |= dos_attr::kReadOnly;
    for (char& c : dname) c = AsciiUpper(c);
    uint32_t size = st.st_size > static_cast<off_t>(UINT32_MAX) ? UINT32_MAX
                                                                : static_cast<uint32_t>(st.st_size);
    found.push_back({dname, hname, a, size});
  }
  ::closedir(d);
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.dos != b.dos ? a.dos < b.dos : a.host < b.host;
  });
  // Host names that differ only in case are one DOS name: keep the entry
  // that resolution picks (the first in byte order).
  found.erase(std::unique(found.begin(), found.end(),
                          [](const Found& a, const Found& b) { return a.dos == b.dos; }),
              found.end());
  if (found.empty()) return dos_error::kNoMoreFiles;
  // Kept newest-last so FindNext pops from the back.
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    rec->pending.push_back(it->dos);
    rec->pending_attr.push_back(it->attr);
    rec->pending_size.push_back(it->size);
  }
  return FindNext(rec);
}

int Dos::FindNext(SearchRec* rec) {
  if (rec->pending.empty()) return dos_error::kNoMoreFiles;
  rec->name = std::move(rec->pending.back());
  rec->attr = rec->pending_attr.back();
  rec->size = rec->pending_size.back();
  rec->pending.pop_back();
  rec->pending_attr.pop_back();
  rec->pending_size.pop_back();
  return dos_error::kOk;
}

int64_t Dos::FreeSpace(std::string_view path) {
  std::string_view rest = path;
  char drive = SplitDrive(&rest);
  if (drive != 0 && drive != 'C') return -1;
  std::string hp;
  if (Resolve(path, &hp) != 0) {
    hp = rest.empty() || !IsSep(rest.front()) ? "." : "/";
  }
  // A directory that does not exist yet lives on the file system of its
  // nearest existing ancestor.
  while (!IsDir(hp)) {
    size_t cut = hp.find_last_of('/');
    if (cut == std::string::npos) {
      hp = ".";
      break;
    }
    hp = cut == 0 ? "/" : hp.substr(0, cut);
  }
  struct statvfs vs;
  if (::statvfs(hp.c_str(), &vs) != 0) return -1;
  return DosFreeSpaceCount(static_cast<uint64_t>(vs.f_bavail) * vs.f_frsize);
}

int Dos::CurrentDir(char drive, std::string* dir) {
  if (drive != 0 && AsciiUpper(drive) != 'C') return dos_error::kInvalidDrive;
  std::string cwd(PATH_MAX, '\0');
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return MapErrno(errno);
  cwd.resize(std::char_traits<char>::length(cwd.c_str()));
  std::string cp;
  if (!HostToCp437(cwd, &cp)) cp = cwd;
  for (char& c : cp)
    if (c == '/') c = '\\';
  *dir = "C:" + cp;
  return dos_error::kOk;
}

std::string Dos::GetEnv(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  return v == nullptr ? std::string() : std::string(v);
}

std::string Dos::OwnProgramPath() {
  std::string buf(PATH_MAX, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0) return std::string();
  buf.resize(static_cast<size_t>(n));
  return buf;
}

Dos& HostDos() {
  static Dos dos;
  return dos;
}

}  // namespace host
