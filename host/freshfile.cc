// Fresh files that take the place of a name. See freshfile.h.
#include "host/freshfile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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
    const ssize_t n = ::getxattr(HostDirArg(dir), "system.posix_acl_default", nullptr, 0);
    const bool none = n < 0 && (errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP);
    it = default_acl_.emplace(dir, !none).first;
  }
  return !it->second;
}

FreshFiles::~FreshFiles() {
  for (auto& [fd, fresh] : files_) {
    if (!fresh.temp.empty()) ::unlink(JoinHostPath(fresh.dir, fresh.temp).c_str());
    ::close(fd);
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
  int fd;
  do {
    fd = ::open(HostDirArg(dir), O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(create_mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // No unnamed files on this file system: a fresh name, created
    // exclusively, never through a link.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      fresh.temp = FreshName(name);
      fd = ::open(JoinHostPath(dir, fresh.temp).c_str(),
                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(create_mode));
      if (fd < 0 && errno != EEXIST && errno != EINTR) break;
    }
  }
  if (fd < 0) return errno == ENOENT ? dos_error::kPathNotFound : DosErrorOfErrno(errno);
  if (other_owner) {
    // Owner and group first (a change of owner clears the set-id bits),
    // then the access rights. The owner only root may give; the group any
    // member of it.
    const auto uid = static_cast<uid_t>(keep_uid), gid = static_cast<gid_t>(keep_gid);
    if (::fchown(fd, uid, gid) != 0) {
      fresh.owner_lost = uid != ::geteuid();
      fresh.group_lost = gid != ::getegid() && ::fchown(fd, static_cast<uid_t>(-1), gid) != 0;
    }
  }
  if (keep_mode >= 0) ::fchmod(fd, static_cast<mode_t>(keep_mode));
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
  if (!it->second.temp.empty()) ::unlink(JoinHostPath(it->second.dir, it->second.temp).c_str());
  files_.erase(it);
}

int FreshFiles::PutInPlace(int fd, DirIndex& dirs, std::set<std::string>* unsynced_dirs,
                           const Exchanger& exchange) {
  FreshFile* found = Find(fd);
  if (found == nullptr) return dos_error::kBadHandle;
  FreshFile& fresh = *found;
  if (fresh.error != 0) return fresh.error;
  if (fresh.sync && ::fsync(fd) != 0) return DosErrorOfErrno(errno);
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
  // Links the open file under a name in its directory; EEXIST when the
  // name is taken.
  auto link_as = [fd](const std::string& at) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    int rc = ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, at.c_str(), AT_SYMLINK_FOLLOW);
    if (rc != 0 && errno == ENOENT) rc = ::linkat(fd, "", AT_FDCWD, at.c_str(), AT_EMPTY_PATH);
    return rc;
  };
  if (fresh.temp.empty() && !fresh.found && !(fresh.expect && fresh.expect_file)) {
    // Nothing at the name: the file is linked in under it directly, which
    // never replaces a name that appeared meanwhile (that one is then
    // handled as below).
    if (link_as(target) == 0) {
      dirs.EndChange(index, fresh.dir, fresh.name, std::string());
      unsynced_dirs->insert(HostDirArg(fresh.dir));
      return dos_error::kOk;
    }
    if (errno != EEXIST) return DosErrorOfErrno(errno);
  }
  if (fresh.temp.empty()) {
    // Give the unnamed file a fresh name beside its place.
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string temp = FreshName(fresh.name);
      if (link_as(JoinHostPath(fresh.dir, temp)) == 0) {
        fresh.temp = std::move(temp);
        break;
      }
      if (errno != EEXIST) return DosErrorOfErrno(errno);
    }
    if (fresh.temp.empty()) return dos_error::kAccessDenied;
  }
  const std::string temp = JoinHostPath(fresh.dir, fresh.temp);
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
    bool swapped = false;
    if (fresh.expect) {
      struct stat st;
      auto holds_expected = [&](const std::string& at) {
        return ::stat(at.c_str(), &st) == 0 && IdentityOf(st) == fresh.id;
      };
      if (!holds_expected(target)) return dos_error::kFileChanged;
      // Swapped, the file replaced is checked at the temporary name, where
      // no other program saves it any more: a save that came between the
      // check above and the swap is caught, and swapped back.
      const int ex = exchange(temp, target);
      if (ex == dos_error::kOk) {
        if (!holds_expected(temp)) {
          if (exchange(temp, target) != dos_error::kOk && ::rename(temp.c_str(), target.c_str()) != 0)
            fresh.temp.clear();  // the other program's version stays at the temporary name
          return dos_error::kFileChanged;
        }
        ::unlink(temp.c_str());  // the version replaced
        swapped = true;
      } else if (ex != dos_error::kInvalidFunction) {
        return ex;
      }
    }
    if (!swapped) rc = ::rename(temp.c_str(), target.c_str());
  }
  if (rc != 0) return DosErrorOfErrno(errno);
  fresh.temp.clear();
  dirs.EndChange(index, fresh.dir, fresh.name, std::string());
  unsynced_dirs->insert(HostDirArg(fresh.dir));  // the rename is made durable by a sync of the directory
  return dos_error::kOk;
}

}  // namespace host
