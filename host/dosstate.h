// What a host::Dos owns and its operations share, in one object a test can
// make fresh: the file system beneath (host/filesystem.h), the directory
// indexes, the resolutions of DOS directory texts, the open and the fresh
// files, what the last whole read learned of its file, the directories
// to sync, the files whose owner could not be kept and the directory
// locks; and the look-ups the operations share (a DOS path opened or
// looked at by one look at the name, a whole open file read). The DOS
// operations themselves are host/dos.h's, host/doskeep.h's and
// host/dosdirs.h's.
#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/dirindex.h"
#include "host/dirlock.h"
#include "host/dospath.h"
#include "host/dostypes.h"
#include "host/filesystem.h"
#include "host/freshfile.h"
#include "host/openfiles.h"

namespace host {

// A file put in place whose owner or group could not be kept.
struct OwnerNotKept {
  std::string host_path;
  bool owner = false, group = false;  // which of the two was not kept
};

struct DosState {
  explicit DosState(FileSystem& file_system) : fs(file_system) {}
  ~DosState();
  DosState(const DosState&) = delete;
  DosState& operator=(const DosState&) = delete;

  // Host path of a DOS path; see Dos::Resolve.
  int Resolve(std::string_view dos_path, std::string* host_path);
  // Opens what a DOS path names with the host's open `flags`: the exact
  // name first, another case by the directory's index when it is missing.
  // 0 with `*fd`, or the DOS code of the failure (`*err` the host's when
  // the open itself failed, else 0); `*hp` the host path tried last.
  int OpenPath(std::string_view path, int flags, std::string* hp, int* fd, int* err);
  // The status of what a DOS path names (links followed) and its host
  // path: one look at the name, or at the directory's stamp when its index
  // says the name is missing.
  int StatPath(std::string_view path, std::string* hp, struct stat* st);
  // What a whole read learned of the name it read (a regular file, no link).
  struct ReadFacts {
    std::string host_path;
    unsigned mode = 0;
    unsigned uid = 0, gid = 0;
  };
  // Reads the whole of the open file `fd` (a regular file of at most
  // `limit` bytes) and closes it; `*facts`, unless nullptr, gets its mode
  // and owner.
  int ReadOpenFile(int fd, int64_t limit, FileKind* kind, int64_t* size, std::vector<uint8_t>* bytes,
                   FileIdentity* id, ReadFacts* facts);
  // What the last whole read learned of the name it read, when that was
  // `host_path`: its mode and owner into `st`, once.
  bool TakeReadFacts(const std::string& host_path, struct stat* st);
  // Forgets what was learned of `host_path` and of everything below it,
  // after this object changed it.
  void Changed(const std::string& host_path);

  FileSystem& fs;
  DirIndex dirs{fs};
  DosPaths paths{dirs};
  FreshFiles fresh{fs};
  OpenFiles files{fs, fresh};
  ReadFacts read_facts;
  std::set<std::string> unsynced_dirs;  // host directories renamed into
  std::vector<OwnerNotKept> owners_not_kept;
  DirectoryLocks locks{fs};
  // The folder of kept copies held open (Dos::HoldKeptFolder): its host
  // path, its descriptor and its list's, open for appending.
  struct HeldFolder {
    std::string dir;
    int dir_fd = -1, list_fd = -1;
  };
  HeldFolder held;
};

// Reads up to `want` bytes at the file's offset; a file shorter by now
// gives its present content. 0 or the host's errno.
int ReadUpTo(FileSystem& fs, int fd, uint8_t* data, size_t want, size_t* got);
// Syncs a host directory (its entries); 0 or the DOS error. A directory
// that cannot be synced (EINVAL) counts as synced.
int SyncHostDirectory(FileSystem& fs, const std::string& dir);
// Writes all of `n` bytes to `fd`; 0 or the DOS error (101 for no room).
int WriteAll(FileSystem& fs, int fd, const uint8_t* p, size_t n);
// What a file opened by name must be to be read or written: a regular
// file. Opened without waiting (a FIFO would wait for a writer) and never
// as a controlling terminal, it is asked what it is before anything is
// read; a regular file then reads and writes as usual (no longer without
// waiting). 0, or 5 (access denied) with the file closed.
int KeepOnlyRegular(FileSystem& fs, int fd, struct stat* st);
// The kind of a file by its mode.
FileKind KindOf(mode_t mode);

}  // namespace host
