// Fresh files that take the place of a name: a file written unnamed (or
// under a hidden temporary name where the file system has no unnamed
// files) and put in place of its name in one atomic rename when it is
// closed, after its data are synced. Whatever the name held before (a file,
// a symbolic or a hard link) is replaced, never written through; a file
// whose write failed, or one dropped or never closed, leaves nothing
// behind. The rename can be bound to an expectation: the name still holds
// the file that was read (compared just before the rename), or none.
#pragma once
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/dirindex.h"
#include "host/dostypes.h"
#include "host/filesystem.h"

namespace host {

// The identity of a file by its status.
FileIdentity IdentityOf(const struct stat& st);
// A fresh hidden name for a temporary file beside `name`:
// ".zubtovep-temp." + name + "." + six random letters and digits. Not a DOS
// name, so no directory search lists it, and a name no user file has: one
// left by a run that was killed is known by it (IsFreshName) and removed
// by a later run.
std::string FreshName(const std::string& name);
bool IsFreshName(std::string_view name);

// One fresh file until it is put in place: the host directory and name it
// replaces, its name while it has one (once linked, or where the file
// system has no unnamed files), the first write error, the expectation.
struct FreshFile {
  std::string dir, name, temp;
  // The name held something when the file was opened (a file, a link);
  // `check_name`: it was taken as missing because the directory's index
  // as last read had no such name, so the name is looked up again when the
  // index turns out to be out of date just before the file is put in place.
  bool found = false;
  bool check_name = false;
  // Bytes appended but not yet written, and where they go.
  std::string gathered;
  int64_t gathered_at = 0;
  int error = 0;
  bool expect = false;
  bool expect_file = false;  // a file, rather than none
  bool sync = true;          // its data synced before the rename
  FileIdentity id;
  // The owner or the group of the file replaced could not be given to it.
  bool owner_lost = false, group_lost = false;
};

// Whether the running user belongs to group `gid` (as its own group or
// one of its others).
bool InGroup(unsigned gid);

class FreshFiles {
 public:
  explicit FreshFiles(FileSystem& fs = RealFileSystem()) : fs_(fs) {}
  FreshFiles(const FreshFiles&) = delete;
  FreshFiles& operator=(const FreshFiles&) = delete;
  // Drops the files still open: closed, their temporary names removed.
  ~FreshFiles();

  // A fresh file for `name` in host directory `dir`, opened for reading and
  // writing as `*fd`. create_mode: its access rights (less the umask);
  // keep_mode: the access rights of the file it replaces, -1 for none;
  // keep_uid, keep_gid: its owner and group (-1 for none), given to the
  // fresh file where the running user may (the owner as root, a group it
  // belongs to), before its access rights.
  int Open(const std::string& dir, const std::string& name, unsigned create_mode, int keep_mode,
           long keep_uid, long keep_gid, int* fd);
  // The fresh file of a descriptor; nullptr for any other descriptor.
  FreshFile* Find(int fd);
  // Swaps what two host paths hold in one step: 0, kInvalidFunction where
  // the file system cannot, else a DOS code.
  using Exchanger = std::function<int(const std::string& a, const std::string& b)>;
  // Puts the file of `fd` in place of its name, keeping `index` current;
  // the directory renamed into is added to `*unsynced_dirs`. A file
  // expected at the name is swapped out by `exchange` and checked at its
  // new name (swapped back when it is not the one expected), or, where the
  // file system cannot swap, checked just before the rename. kFileChanged
  // when the expectation no longer holds; the error of a failed write,
  // with nothing put in place.
  int PutInPlace(int fd, DirIndex& index, std::set<std::string>* unsynced_dirs, const Exchanger& exchange);
  // Forgets the file of `fd` and removes its temporary name, if any; the
  // descriptor is left for the caller to close.
  void Drop(int fd);

 private:
  // True when a file created in `dir` with `mode` gets exactly that mode
  // (the umask takes nothing from it, no default access list applies).
  bool CreatesWithMode(const std::string& dir, int mode);
  // Renames `temp` to `target` where nothing is expected there (kFileChanged
  // when a file appeared).
  int RenameOverNone(const std::string& temp, const std::string& target);
  // Renames `temp` over `target`, swapping and checking the file expected
  // there, if any.
  int RenameOverExpected(FreshFile& fresh, const std::string& temp, const std::string& target,
                         const Exchanger& exchange);

  FileSystem& fs_;
  std::map<int, FreshFile> files_;
  std::unordered_map<std::string, bool> default_acl_;  // directory -> has one
};

}  // namespace host
