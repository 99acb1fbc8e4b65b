// Advisory locks on host directories. See dirlock.h.
#include "host/dirlock.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace host {

// Keeps one open descriptor per locked directory, keyed by device and inode, so two spellings of a
// directory share one lock. Accept fills a second table with handed-over descriptors that pass its
// check, and Lock looks there before it opens the directory itself, so Accept has to run first.
// Held turns the locks into the list for the next program.
DirectoryLocks::~DirectoryLocks() {
  for (auto& [key, fd] : locks_) fs_.Close(fd);  // the locks end with their holder
}

void DirectoryLocks::Accept(const std::vector<HeldLock>& handed) {
  for (const HeldLock& l : handed) {
    struct stat st;
    if (fs_.FileStat(l.fd, &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    const Key key{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    if (key == Key{l.dev, l.ino}) inherited_.emplace(key, l.fd);
  }
}

std::vector<HeldLock> DirectoryLocks::Held() const {
  std::vector<HeldLock> held;
  for (const auto& [key, fd] : locks_) held.push_back({fd, key.first, key.second});
  return held;
}

DirLock DirectoryLocks::Lock(const std::string& hp) {
  struct stat st;
  if (fs_.Stat(hp, &st) != 0 || !S_ISDIR(st.st_mode)) return DirLock::kFailed;
  const Key key{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  if (locks_.count(key) != 0) return DirLock::kLocked;
  int fd = -1;
  bool own_fd = false;
  if (auto it = inherited_.find(key); it != inherited_.end()) {
    fd = it->second;
  } else {
    // Without close-on-exec: the lock passes to the next program.
    if (fs_.Open(hp, O_RDONLY | O_DIRECTORY, 0, &fd) != 0) return DirLock::kFailed;
    own_fd = true;
  }
  const int e = fs_.Lock(fd);
  if (e == 0) {
    locks_[key] = fd;
    return DirLock::kLocked;
  }
  // An inherited descriptor goes through the same Lock call and enters locks_ only on success. On
  // failure only a descriptor opened here is closed.
  if (own_fd) fs_.Close(fd);
  if (e == EWOULDBLOCK) return DirLock::kBusy;
  return (e == ENOLCK || e == EOPNOTSUPP || e == EINVAL || e == ENOSYS) ? DirLock::kUnsupported
                                                                         : DirLock::kFailed;
}

}  // namespace host
