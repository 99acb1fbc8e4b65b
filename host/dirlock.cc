// Advisory locks on host directories. See dirlock.h.
#include "host/dirlock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace host {

DirectoryLocks::~DirectoryLocks() {
  for (auto& [key, fd] : locks_) ::close(fd);  // the locks end with their holder
}

DirLock DirectoryLocks::Lock(const std::string& hp) {
  struct stat st;
  if (::stat(hp.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DirLock::kFailed;
  const Key key{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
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
          inherited_.emplace(Key{static_cast<uint64_t>(fs.st_dev), static_cast<uint64_t>(fs.st_ino)},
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

}  // namespace host
