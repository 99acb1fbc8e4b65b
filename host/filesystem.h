// The file seam beneath the DOS rules: the few POSIX-like calls on host
// paths (UTF-8, "/" separators) that host::Dos and its units make, and
// nothing above them. Names, 8.3 search, case folding, fresh files, locks
// and the directory index live once above this interface; what implements
// it only opens, reads, writes, syncs, looks at, renames, links, unlinks,
// lists, makes directories, locks and counts free space.
//
// Every call is one host call (or, where noted, the fixed few that make
// one step): the seam adds no system call. Each answers 0 or the host's
// errno value (EINTR is retried inside); the DOS code of an errno is made
// in one place (host/errnomap.h), above the seam.
//
// Implementations: RealFileSystem() (host/realfs.h), host::MemFileSystem
// (host/memfs.h, a whole file system in memory for tests without a disk)
// and testsupport::FaultFileSystem (a wrapper that fails or records any
// call of another one).
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// How Rename treats a name that is taken.
enum class RenameHow {
  kReplace,    // rename(2): replaces what `to` held
  kNoReplace,  // EEXIST when `to` is taken
  kExchange,   // swaps the two names (both must exist); EINVAL where the file system cannot
};

class FileSystem {
 public:
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  virtual ~FileSystem() = default;

  // open(2) with O_* `flags` (O_TMPFILE: `path` is the directory of an
  // unnamed file; O_NOFOLLOW, O_EXCL, O_NONBLOCK as the host has them).
  virtual int Open(const std::string& path, int flags, unsigned mode, int* fd) = 0;
  virtual int Close(int fd) = 0;
  // One read(2) at the descriptor's offset / one pread(2) at `offset`:
  // `*got` may be short, 0 at the end.
  virtual int Read(int fd, void* buf, size_t n, size_t* got) = 0;
  virtual int ReadAt(int fd, void* buf, size_t n, int64_t offset, size_t* got) = 0;
  // One write(2) at the descriptor's offset; `*put` may be short.
  virtual int Write(int fd, const void* buf, size_t n, size_t* put) = 0;
  // lseek(2) from the start (ESPIPE for a pipe).
  virtual int Seek(int fd, int64_t offset) = 0;
  virtual int Sync(int fd) = 0;      // fsync(2)
  virtual int DataSync(int fd) = 0;  // fdatasync(2)
  virtual int FileStat(int fd, struct stat* st) = 0;
  // Clears O_NONBLOCK (fcntl(2), once to ask, once to clear when set).
  virtual int Block(int fd) = 0;
  virtual int FileChmod(int fd, unsigned mode) = 0;
  virtual int FileChown(int fd, long uid, long gid) = 0;  // -1 keeps one
  // Names the unnamed file `fd` (O_TMPFILE) as `path`: EEXIST when taken.
  virtual int LinkOpen(int fd, const std::string& path) = 0;
  // flock(2), exclusive, never waiting: EWOULDBLOCK when another holds it.
  virtual int Lock(int fd) = 0;

  virtual int Stat(const std::string& path, struct stat* st) = 0;   // links followed
  virtual int LinkStat(const std::string& path, struct stat* st) = 0;  // the name itself
  virtual int Access(const std::string& path, int amode) = 0;
  virtual int Chmod(const std::string& path, unsigned mode) = 0;
  virtual int Rename(const std::string& from, const std::string& to, RenameHow how) = 0;
  // A hard link `to` for what `from` holds (a symbolic link itself, never
  // followed).
  virtual int Link(const std::string& from, const std::string& to) = 0;
  virtual int Unlink(const std::string& path) = 0;
  // The same three for a name in the open directory `dir_fd` itself
  // (openat(2), fstatat(2) without following, unlinkat(2)), whatever its
  // path names now.
  virtual int OpenAt(int dir_fd, const std::string& name, int flags, unsigned mode, int* fd) = 0;
  virtual int LinkStatAt(int dir_fd, const std::string& name, struct stat* st) = 0;
  virtual int UnlinkAt(int dir_fd, const std::string& name) = 0;
  virtual int MakeDir(const std::string& path, unsigned mode) = 0;
  // mkdtemp(3): `*path_template` ends in "XXXXXX", replaced by the name made
  // (mode 0700).
  virtual int MakeTempDir(std::string* path_template) = 0;
  // Removes a tree; links are removed, never followed. 0 for a missing path.
  virtual int RemoveTree(const std::string& path) = 0;
  // Every name in a directory but "." and "..", in the order the host
  // lists them.
  virtual int ListDir(const std::string& dir, std::vector<std::string>* names) = 0;
  // fsync(2) of a directory's entries (EINVAL where it cannot be synced).
  virtual int SyncDir(const std::string& dir) = 0;
  // Bytes free to the user on the file system holding `path`.
  virtual int FreeBytes(const std::string& path, uint64_t* bytes) = 0;
  // Whether a directory has a default access list (which, not the umask,
  // decides what a new file gets).
  virtual int HasDefaultAcl(const std::string& dir, bool* has) = 0;

  // The process's surroundings: the current directory (host path), an
  // environment variable (exact name, empty when unset), the host path of
  // the running program.
  virtual int CurrentDir(std::string* dir) = 0;
  virtual std::string GetEnv(const std::string& name) = 0;
  virtual std::string OwnProgramPath() = 0;
};

// The host's own file system (a process-wide instance).
FileSystem& RealFileSystem();

}  // namespace host
