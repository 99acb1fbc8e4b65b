// Advisory locks on host directories, held for the rest of the process and
// of the programs it hands over to: a lock's descriptor is inherited across
// the hand-over, and a directory already locked by this process, or by the
// program that handed over to it (recognised by its device and inode among
// the directory descriptors the process started with), is not locked again.
// Never waits.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace host {

// Result of an advisory directory lock.
enum class DirLock {
  kLocked,       // held by this process (taken now or earlier, or inherited)
  kBusy,         // another process holds it
  kUnsupported,  // the file system cannot lock
  kFailed,       // no such directory, or it cannot be opened
};

class DirectoryLocks {
 public:
  DirectoryLocks() = default;
  DirectoryLocks(const DirectoryLocks&) = delete;
  DirectoryLocks& operator=(const DirectoryLocks&) = delete;
  // Releases the locks taken.
  ~DirectoryLocks();
  // Takes an exclusive lock on host directory `host_dir`.
  DirLock Lock(const std::string& host_dir);

 private:
  using Key = std::pair<uint64_t, uint64_t>;  // dev, inode
  std::map<Key, int> locks_;      // locked directories -> descriptor
  std::map<Key, int> inherited_;  // directory descriptors found at the first lock
  bool inherited_read_ = false;
};

}  // namespace host
