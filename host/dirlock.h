// Advisory locks on host directories, held for the rest of the process and
// of the programs it hands over to: a lock's descriptor is inherited across
// the hand-over, and a directory already locked by this process, or by the
// program that handed over to it (a descriptor it named, checked against
// the device and inode it named), is not locked again. A descriptor merely
// inherited (a shell's open directory) is never taken for a lock. Never
// waits.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/chainenv.h"
#include "host/filesystem.h"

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
  explicit DirectoryLocks(FileSystem& fs = RealFileSystem()) : fs_(fs) {}
  DirectoryLocks(const DirectoryLocks&) = delete;
  DirectoryLocks& operator=(const DirectoryLocks&) = delete;
  // Releases the locks taken.
  ~DirectoryLocks();
  // Takes an exclusive lock on host directory `host_dir`.
  DirLock Lock(const std::string& host_dir);
  // The locks the program that handed over named: each whose descriptor
  // is a directory of the named device and inode is taken for that
  // directory's lock when it is locked; the others are ignored.
  void Accept(const std::vector<HeldLock>& handed);
  // The locks held, for the next program.
  std::vector<HeldLock> Held() const;

 private:
  using Key = std::pair<uint64_t, uint64_t>;  // dev, inode
  FileSystem& fs_;
  std::map<Key, int> locks_;      // locked directories -> descriptor
  std::map<Key, int> inherited_;  // the descriptors handed over, checked
};

}  // namespace host
