// Fresh files that take the place of a name. See freshfile.h.
#include "host/freshfile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "host/dosname.h"
#include "host/errnomap.h"

namespace host {

FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity s;
  s.dev = static_cast<uint64_t>(st.st_dev);
  s.ino = static_cast<uint64_t>(st.st_ino);
  s.size = static_cast<int64_t>(st.st_size);
  s.mtime_sec = static_cast<int64_t>(st.st_mtim.tv_sec);
  s.mtime_nsec = static_cast<int64_t>(st.st_mtim.tv_nsec);
  return s;
}

namespace {
constexpr std::string_view kFreshPrefix = ".zubtovep-temp.";
constexpr std::string_view kFreshChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t kFreshRandom = 6;
}  // namespace

std::string FreshName(const std::string& name) {
  // Seeded once from the system's randomness: one system call per run.
  static std::mt19937_64 random{std::random_device{}()};
  std::string out = std::string(kFreshPrefix) + name + ".";
  for (size_t i = 0; i < kFreshRandom; ++i) out += kFreshChars[random() % kFreshChars.size()];
  return out;
}

bool IsFreshName(std::string_view name) {
  if (!name.starts_with(kFreshPrefix) || name.size() < kFreshPrefix.size() + 2 + kFreshRandom) return false;
  const std::string_view tail = name.substr(name.size() - kFreshRandom);
  return name[name.size() - kFreshRandom - 1] == '.' && tail.find_first_not_of(kFreshChars) == std::string_view::npos;
}

namespace {

// The process's umask, read once (-1 when the host does not say).
int Umask() {
  static const int mask = [] {
    int m = -1;
    if (FILE* in = std::fopen("/proc/self/status", "re")) {
      char line[128];
      while (std::fgets(line, sizeof line, in) != nullptr) {
        unsigned v = 0;
        if (std::sscanf(line, "Umask: %o", &v) == 1) {
          m = static_cast<int>(v);
          break;
        }
      }
      std::fclose(in);
    }
    return m;
  }();
  return mask;
}

}  // namespace

bool FreshFiles::CreatesWithMode(const std::string& dir, int mode) {
  if ((mode & ~0777) != 0 || Umask() < 0 || (mode & Umask()) != 0) return false;
  // A default access list of the directory, not the umask, decides what a
  // new file gets.
  auto it = default_acl_.find(dir);
  if (it == default_acl_.end()) {
    if (default_acl_.size() >= 64) default_acl_.clear();
    bool has = true;
    fs_.HasDefaultAcl(HostDirArg(dir), &has);
    it = default_acl_.emplace(dir, has).first;
  }
  return !it->second;
}

FreshFiles::~FreshFiles() {
  for (auto& [fd, fresh] : files_) {
    if (!fresh.temp.empty()) fs_.Unlink(JoinHostPath(fresh.dir, fresh.temp));
    fs_.Close(fd);
  }
}

bool InGroup(unsigned gid) {
  if (gid == static_cast<unsigned>(::getegid())) return true;
  gid_t groups[256];
  const int n = ::getgroups(256, groups);
  for (int i = 0; i < n; ++i)
    if (static_cast<unsigned>(groups[i]) == gid) return true;
  return false;
}

int FreshFiles::Open(const std::string& dir, const std::string& name, unsigned create_mode,
                     int keep_mode, long keep_uid, long keep_gid, int* handle) {
  FreshFile fresh;
  fresh.dir = dir;
  fresh.name = name;
  const bool other_owner = (keep_uid >= 0 && keep_uid != static_cast<long>(::geteuid())) ||
                           (keep_gid >= 0 && keep_gid != static_cast<long>(::getegid()));
  if (other_owner && keep_mode >= 0) {
    // Created for its owner alone; the access rights follow the owner.
    create_mode = 0600;
  } else if (keep_mode >= 0 && CreatesWithMode(dir, keep_mode)) {
    // The access rights of the file replaced, given at once where a new
    // file gets them as they are asked for.
    create_mode = static_cast<unsigned>(keep_mode);
    keep_mode = -1;
  }
  int fd = -1;
  int err = fs_.Open(HostDirArg(dir), O_TMPFILE | O_RDWR | O_CLOEXEC, create_mode, &fd);
  if (err == EOPNOTSUPP || err == EISDIR || err == EINVAL) {
    // No unnamed files on this file system: a fresh name, created
    // exclusively, never through a link.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      fresh.temp = FreshName(name);
      err = fs_.Open(JoinHostPath(dir, fresh.temp), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     create_mode, &fd);
      if (err != 0 && err != EEXIST) break;
    }
  }
  if (fd < 0) return err == ENOENT ? dos_error::kPathNotFound : DosErrorOfErrno(err);
  if (other_owner) {
    // Owner and group first (a change of owner clears the set-id bits),
    // then the access rights. The owner only root may give; the group any
    // member of it.
    const auto uid = static_cast<uid_t>(keep_uid), gid = static_cast<gid_t>(keep_gid);
    if (fs_.FileChown(fd, keep_uid, keep_gid) != 0) {
      fresh.owner_lost = uid != ::geteuid();
      fresh.group_lost = gid != ::getegid() && fs_.FileChown(fd, -1, keep_gid) != 0;
    }
  }
  if (keep_mode >= 0) fs_.FileChmod(fd, static_cast<unsigned>(keep_mode));
  files_[fd] = std::move(fresh);
  *handle = fd;
  return dos_error::kOk;
}

FreshFile* FreshFiles::Find(int fd) {
  auto it = files_.find(fd);
  return it == files_.end() ? nullptr : &it->second;
}

void FreshFiles::Drop(int fd) {
  auto it = files_.find(fd);
  if (it == files_.end()) return;
  if (!it->second.temp.empty()) fs_.Unlink(JoinHostPath(it->second.dir, it->second.temp));
  files_.erase(it);
}

int FreshFiles::PutInPlace(int fd, DirIndex& dirs, std::set<std::string>* unsynced_dirs,
                           const Exchanger& exchange) {
  FreshFile* found = Find(fd);
  if (found == nullptr) return dos_error::kBadHandle;
  FreshFile& fresh = *found;
  if (fresh.error != 0) return fresh.error;
  if (fresh.sync) {
    if (int err = fs_.Sync(fd); err != 0) return DosErrorOfErrno(err);
  }
  // Taken before a name appears, so that the owner's own changes keep the
  // directory's index current.
  DirIndex::Names* index = dirs.BeginChange(fresh.dir);
  if (index == nullptr && fresh.check_name) {
    // The name was taken as missing by an index now out of date: it is
    // looked up afresh, and a file that appeared in any case is the one
    // replaced (or, when none was expected, the reason to put nothing in
    // place).
    DirIndex::Names* now = nullptr;
    std::string entry;
    if (dirs.Lookup(fresh.dir, fresh.name, &entry, &now)) {
      fresh.name = std::move(entry);
      fresh.found = true;
    }
    index = dirs.ForChange(now);
  }
  const std::string target = JoinHostPath(fresh.dir, fresh.name);
  if (fresh.temp.empty() && !fresh.found && !(fresh.expect && fresh.expect_file)) {
    // Nothing at the name: the file is linked in under it directly, which
    // never replaces a name that appeared meanwhile (that one is then
    // handled as below).
    const int err = fs_.LinkOpen(fd, target);
    if (err == 0) {
      dirs.EndChange(index, fresh.dir, fresh.name, std::string());
      unsynced_dirs->insert(HostDirArg(fresh.dir));
      return dos_error::kOk;
    }
    if (err != EEXIST) return DosErrorOfErrno(err);
  }
  if (fresh.temp.empty()) {
    // Give the unnamed file a fresh name beside its place.
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string temp = FreshName(fresh.name);
      const int err = fs_.LinkOpen(fd, JoinHostPath(fresh.dir, temp));
      if (err == 0) {
        fresh.temp = std::move(temp);
        break;
      }
      if (err != EEXIST) return DosErrorOfErrno(err);
    }
    if (fresh.temp.empty()) return dos_error::kAccessDenied;
  }
  const std::string temp = JoinHostPath(fresh.dir, fresh.temp);
  const int rc = fresh.expect && !fresh.expect_file ? RenameOverNone(temp, target)
                                                    : RenameOverExpected(fresh, temp, target, exchange);
  if (rc != 0) return rc;
  fresh.temp.clear();
  dirs.EndChange(index, fresh.dir, fresh.name, std::string());
  unsynced_dirs->insert(HostDirArg(fresh.dir));  // the rename is made durable by a sync of the directory
  return dos_error::kOk;
}

int FreshFiles::RenameOverNone(const std::string& temp, const std::string& target) {
  struct stat st;
  int err = fs_.Rename(temp, target, RenameHow::kNoReplace);
  if (err == EINVAL) {  // the file system cannot: check, then rename
    if (fs_.Stat(target, &st) == 0) return dos_error::kFileChanged;
    err = fs_.Rename(temp, target, RenameHow::kReplace);
  }
  if (err == EEXIST) {
    // A symbolic link that leads nowhere holds no file: it is replaced.
    if (fs_.Stat(target, &st) != ENOENT) return dos_error::kFileChanged;
    err = fs_.Rename(temp, target, RenameHow::kReplace);
  }
  return DosErrorOfErrno(err);
}

int FreshFiles::RenameOverExpected(FreshFile& fresh, const std::string& temp, const std::string& target,
                                   const Exchanger& exchange) {
  if (fresh.expect) {
    struct stat st;
    auto holds_expected = [&](const std::string& at) { return fs_.Stat(at, &st) == 0 && IdentityOf(st) == fresh.id; };
    if (!holds_expected(target)) return dos_error::kFileChanged;
    // Swapped, the file replaced is checked at the temporary name, where
    // no other program saves it any more: a save that came between the
    // check above and the swap is caught, and swapped back.
    const int ex = exchange(temp, target);
    if (ex == dos_error::kOk) {
      if (!holds_expected(temp)) {
        if (exchange(temp, target) != dos_error::kOk && fs_.Rename(temp, target, RenameHow::kReplace) != 0)
          fresh.temp.clear();  // the other program's version stays at the temporary name
        return dos_error::kFileChanged;
      }
      fs_.Unlink(temp);  // the version replaced
      return dos_error::kOk;
    }
    if (ex != dos_error::kInvalidFunction) return ex;
  }
  return DosErrorOfErrno(fs_.Rename(temp, target, RenameHow::kReplace));
}

}  // namespace host
