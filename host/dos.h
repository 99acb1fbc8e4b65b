// DOS files and paths on the host: the one place where the DOS rules of
// file access live (names, the 8.3 search, case folding and ambiguity,
// fresh files put in place atomically, locks, the directory index). Every
// operation takes DOS paths ("C:\DATA\12345678.1US", "/" or "\" as
// separators, names case-insensitive) and answers with a DOS error code
// (0 = success).
//
// Beneath it lies the file seam (host/filesystem.h): a Dos makes its host
// calls through the FileSystem it is given, the real one by default; a
// test gives it one in memory or one that injects faults. The calls a test
// fails or records by DOS path (testsupport/faultdos.h) are virtual.
//
// The object owns what makes the calls cheap: the case-insensitive name
// indexes of the directories it looks into (host/dirindex.h), the
// remembered resolutions of DOS directory texts (host/dospath.h), the size
// and position of each file it has open (host/openfiles.h), the fresh
// files not yet put in place (host/freshfile.h) and its directory locks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/dirindex.h"
#include "host/dirlock.h"
#include "host/dosname.h"
#include "host/dospath.h"
#include "host/dosstate.h"
#include "host/dostypes.h"
#include "host/filesystem.h"
#include "host/freshfile.h"
#include "host/openfiles.h"

namespace host {

enum class OpenMode {
  kRead,       // existing file, reading only
  kReadWrite,  // existing file, reading and writing
  kCreate,     // create or truncate in place, reading and writing (tools)
  // A fresh file for writing, unnamed until Close puts it in place of the
  // name in one atomic step (after syncing it): linked in under a name that
  // held nothing, renamed over one that did. What is appended to it is
  // gathered and written at the latest when it is closed, so a write error
  // may first be reported by Close. Whatever the name held
  // before (a file, a symbolic or a hard link) is replaced, never written
  // through; a file whose write failed, or one closed with Discard or never
  // closed, leaves nothing behind.
  kReplace,
  // As kReplace, the fresh file readable and writable by its owner only
  // (mode 0600, whatever the file replaced allowed): for files that hold
  // personal data.
  kReplacePrivate,
};

class Dos {
 public:
  // The DOS rules over the file system `fs` (by default the host's own).
  explicit Dos(FileSystem& fs = RealFileSystem()) : s_(fs) {}
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;
  // Drops kReplace files still open and releases the directory locks.
  virtual ~Dos();

  // Host path of a DOS path (case-insensitive resolution of every existing
  // component); error 15 for a drive other than C:, 3 for a missing
  // directory on the way.
  int Resolve(std::string_view dos_path, std::string* host_path);
  // True when a component of the DOS path names no entry because several
  // match it without regard to case and none exactly ("smith" beside
  // "Smith", both typed as SMITH): `*candidates` are their host paths, in
  // byte order. Such a path is never taken to mean one of them.
  bool Ambiguous(std::string_view dos_path, std::vector<std::string>* candidates);

  // Only a regular file opens (5 for a directory, a FIFO, a device): the
  // name is opened without waiting and never as a controlling terminal, so
  // a FIFO or a device planted at a name never holds the program up.
  virtual int Open(std::string_view path, OpenMode mode, int* handle);
  virtual int Read(int handle, void* buf, size_t n, size_t* got);
  virtual int Write(int handle, const void* buf, size_t n, size_t* put);
  int Seek(int handle, int64_t offset);
  int Size(int handle, int64_t* size);
  virtual int Sync(int handle);
  // Closes the file; a kReplace file is put in place of its name first
  // (kFileChanged when its expectation no longer holds; the error of a
  // failed write, with nothing put in place).
  virtual int Close(int handle);
  // Closes a kReplace file without putting it in place (other files: Close).
  virtual int Discard(int handle);
  // A kReplace file is put in place only while the name still holds the
  // file `id` (same device, inode, size and modification time), or, for
  // nullptr (no file was there), while the name holds none (the rename
  // then never replaces a file that appeared). For a file, where the file
  // system can swap two names (Exchange), the fresh file is swapped with
  // the one at the name and the one swapped out is checked at its new
  // name; when it is no longer `id` (another program saved it meanwhile),
  // the two are swapped back, so that the other program's version is
  // under its name again, and Close answers kFileChanged. Elsewhere the
  // name is checked just before the rename.
  int Expect(int handle, const FileIdentity* id);
  // A kReplace file that need not survive a crash (a marker that nothing
  // reads): Close puts it in place without syncing its data first.
  int SkipSync(int handle);
  // Reads a whole file (at most `limit` bytes) in one open; `*id` is the
  // file that was read. 2 for a missing file, 5 for a directory.
  int ReadWhole(std::string_view path, size_t limit, std::vector<uint8_t>* bytes,
                        FileIdentity* id);

  virtual int Erase(std::string_view path);
  virtual int Rename(std::string_view from, std::string_view to);
  // Swaps what two existing names hold in one atomic step (both in one
  // file system; a link is swapped as it is, never followed): 0, or 1
  // (kInvalidFunction) where the file system cannot swap names, so that
  // the caller takes another way; else the DOS code of the failure.
  int Exchange(std::string_view a, std::string_view b);
  // Atomic replace of a saved file: syncs `temp` and renames it over
  // `target`, so a crash leaves either the old or the new file. The rename
  // itself is made durable by the next SyncDirectories.
  int Replace(std::string_view temp, std::string_view target);
  // Syncs each directory in which a file was put in place (Replace, the
  // Close of a kReplace file) since the last call, once: what a program does before it reports success or hands
  // over. 0, or the error of the first directory that could not be synced.
  int SyncDirectories();
  // Attributes of a file or directory (existence test).
  virtual int GetAttr(std::string_view path, uint8_t* attr);
  // What a path names, links followed, without opening it: 0 with its
  // kind, 2 (3) for a missing file (directory on the way).
  int Kind(std::string_view path, FileKind* kind);
  // True for an existing regular file the host may execute (a program).
  virtual bool IsExecutable(std::string_view path);
  // The whole content of a regular file of at most `limit` bytes, for a
  // check of its bytes before anything else opens it. Only a regular file
  // is read: the name is opened without waiting, never as a controlling
  // terminal and never through a symbolic link (behind a link the kind is
  // asked first and only a regular file opened), so a FIFO, a device or a
  // directory is neither read nor waited for: 0 with `*kind` saying what
  // it is and `*bytes` empty. A file
  // larger than `limit` is not read either (0, `*size` over the limit).
  // Otherwise 0 with the bytes, or the DOS error code of the failed step
  // (2 also for a dangling link, 5 access denied). `*id`, unless nullptr,
  // is the file whose bytes were read (as ReadWhole gives it; empty when
  // none were).
  virtual int ReadWholeFile(std::string_view path, int64_t limit, FileKind* kind, int64_t* size,
                            std::vector<uint8_t>* bytes, FileIdentity* id = nullptr);

  // Creates one directory (its parent must exist): 5 when the name exists
  // already (in any case), 3 for a missing parent.
  int MakeDirectory(std::string_view path);
  // Creates a directory and every missing parent; 0 when it exists already
  // as a directory, 5 when a component is a file.
  int MakeDirectories(std::string_view path);
  // Creates a new, empty directory for the owner only (mode 0700) whose name
  // is `prefix` followed by six random characters, e.g. "/tmp/work-" ->
  // "/tmp/work-Ab12Cd". `*path` is its host path, which every call of this
  // class accepts as it stands.
  int MakeTempDirectory(std::string_view prefix, std::string* path);
  // Removes what runs that were killed left in directory `dir`: the
  // regular files named as this class names its temporary files (see
  // host/freshfile.h) that belong to the running user; links, directories
  // and other users' files of such names stay. 0 with `*removed` their
  // number, or the DOS code of a directory that cannot be read.
  int RemoveLeftovers(std::string_view dir, int* removed);
  // Removes a file or a directory with everything in it; symbolic links are
  // removed, never followed. 0 also when the path does not exist.
  int RemoveTree(std::string_view path);

  // Identity of an existing file (links followed).
  int Identify(std::string_view path, FileIdentity* id);
  // Every entry of a directory but "." and "..", in host byte order.
  int ListDirectory(std::string_view dir, std::vector<DirEntry>* entries);
  // Creates a new file readable and writable by its owner only (mode 0600)
  // beside `near_path` (in its directory), with a fresh name that no file
  // had (host/freshfile.h's FreshName of the name of `near_path`). It is
  // created exclusively, never through a link. `*temp_path` is its host
  // path, which every call of this class accepts as it stands.
  virtual int CreatePrivateTemp(std::string_view near_path, int* handle, std::string* temp_path);

  // Copies kept of files before they are replaced. KeepFolder: the folder
  // `name` (exactly that name) in the directory `parent` (a DOS path), made
  // when missing with the access rights of `parent` and its entry synced.
  // Never followed through a link: 5 (access denied) when the name holds
  // anything but a real directory, or only a name of another letter case
  // is there. `*host_dir` is its host path. With `make` false a missing
  // folder is not made: 2 (file not found).
  int KeepFolder(std::string_view parent, std::string_view name, bool make, std::string* host_dir);
  // Holds the folder `host_dir` that KeepFolder gave open for the keeps
  // of a run (the directory itself, never a link to one), and its list
  // `list` open for appending (a regular file, made for the owner only
  // when missing, never through a link), until ReleaseKeptFolder (or the
  // end of this object). 5 (access denied) when either is not what it
  // should be.
  int HoldKeptFolder(const std::string& host_dir, const std::string& list);
  // Keeps the file at `host_path`, read just now as the file `id` holding
  // `bytes`, as `name` in the held folder, never replacing what is there: a
  // hard link while `host_path` still is `id` with one link (checked by one
  // look after the link, in the held folder itself); otherwise, and where
  // the file system refuses the link (protected links, another file
  // system, no links), a new file written from `bytes` with the access
  // rights of `host_path` and synced. 0 with `*kept` true, or with `*kept`
  // false when the name held something already (nothing is changed); else
  // the DOS error, with nothing left.
  int KeepCopy(const std::string& host_path, const FileIdentity& id, std::span<const uint8_t> bytes,
               const std::string& name, bool* kept);
  // Syncs the held folder's entries: what KeepCopy made there survives a
  // crash after this returns.
  int SyncKeptFolder();
  // Appends `text` to the held folder's list (not synced).
  int AppendKeptList(std::string_view text);
  // Closes the held folder and its list: 0, or the DOS error of the list's
  // close.
  int ReleaseKeptFolder();
  // Whether the host path names a regular file itself (no link followed):
  // one look at the name, no directory read.
  bool IsRegularHostFile(const std::string& host_path);
  // The names in the host directory `host_dir` (no look at each).
  int ListHostNames(const std::string& host_dir, std::vector<std::string>* names);
  // The host path of the file the last whole read (ReadWholeFile) read,
  // while nothing changed it since; empty when none.
  const std::string& LastReadHostPath() const { return s_.read_facts.host_path; }

  // A second name `to` for what the name `from` holds (a file, or a
  // symbolic link itself, never followed), replacing nothing: a hard link,
  // or where the file system refuses one, a rename that replaces nothing.
  // 5 (access denied) when `to` is taken.
  int LinkNoReplace(std::string_view from, std::string_view to);

  // Whether files can be made in the directory `dir` (a DOS path, with or
  // without its closing separator): a fresh unnamed file is made there and
  // dropped at once, so nothing is left (the access rights alone do not
  // tell a read-only mount or a full inode table). 0, or the DOS error of
  // the failed create (3 for a missing directory). `*host_dir`, unless
  // nullptr, is the directory's host path.
  int TryCreateIn(std::string_view dir, std::string* host_dir = nullptr);

  // Directory search with DOS 8.3 wildcards: 0 found, 18 no more, 3 path
  // not found, 15 invalid drive.
  virtual int FindFirst(std::string_view pattern, uint8_t search_attr, SearchRec* rec);
  int FindNext(SearchRec* rec);

  // Free bytes on the file system holding `path` (a drive "C:" or a
  // directory), capped at 2,147,483,647; -1 for an invalid drive.
  virtual int64_t FreeSpace(std::string_view path);
  // Current directory of a drive (0 = current drive, 'C'): "C:\srv\vep".
  int CurrentDir(char drive, std::string* dir);

  // Takes an exclusive advisory lock on a directory for the rest of the
  // process and of the programs it hands over to: the lock's descriptor is
  // inherited across the hand-over, and a directory already locked by this
  // process, or by the program that handed over to it (a lock it named,
  // AcceptHandedOverLocks), is not locked again. Never waits.
  DirLock LockDirectory(std::string_view path);
  // The locks the program that handed over named (host::TakeHandOver):
  // taken for the directories they hold when those are locked.
  void AcceptHandedOverLocks(const std::vector<HeldLock>& handed) { s_.locks.Accept(handed); }
  // The locks held, named to the next program.
  std::vector<HeldLock> HeldLocks() const { return s_.locks.Held(); }

  // Environment variable (exact name), empty when unset.
  virtual std::string GetEnv(std::string_view name);
  // Host path of the running program (from /proc/self/exe).
  virtual std::string OwnProgramPath();

  // A file put in place whose owner or group could not be kept.
  using OwnerNotKept = host::OwnerNotKept;
  // The files put in place since the last call whose owner or group could
  // not be kept (they are the running user's, or the user's group's).
  std::vector<OwnerNotKept> TakeOwnersNotKept();
  // False when replacing the regular file at `path` would not keep its
  // owner or group (this user may not give a file to another user, or to
  // a group it does not belong to); true for a missing name.
  bool KeepsOwner(std::string_view path);

 protected:
  // Host errno -> DOS error code, in one place.
  static int MapErrno(int err);
  // The swap of Exchange on two host paths, which Close of a kReplace file
  // takes too (a test forces its other way by failing it with 1).
  virtual int ExchangeHostNames(const std::string& a, const std::string& b);

 private:
  // Open of a kReplace or kReplacePrivate file: a fresh file, or with
  // `*in_place` true when the name holds what cannot be replaced (a device,
  // a pipe), which is then opened as it is, and refused.
  int OpenReplace(std::string_view path, OpenMode mode, int* handle, bool* in_place);
  // Open of a kCreate file: created or truncated in place with `flags`.
  int CreateInPlace(std::string_view path, int flags, int* fd);
  // A kReplace file for `name` in host directory `dir`; create_mode and
  // keep_mode as FreshFiles::Open takes them. `found`: the name holds
  // something; `check_name`: it was taken as missing by the directory's
  // index as last read, to be checked when the file is put in place.
  int OpenFresh(const std::string& dir, const std::string& name, unsigned create_mode, int keep_mode,
                const struct stat* keep_owner,
                bool found, bool check_name, int* handle);

  DosState s_;
};

// The DOS free-space count of a byte count: capped at 2,147,483,647 (a
// signed 32-bit number that would otherwise wrap negative on large disks).
int64_t DosFreeSpaceCount(uint64_t bytes);

// Copies the file `from` to `to` (created or replaced) in pieces; a DOS
// error code.
int CopyFile(Dos& dos, std::string_view from, std::string_view to);

// A kind of file as a line names it: "a directory", "a FIFO", ...
std::string_view KindName(FileKind kind);

// The local date and time, "YYYY-MM-DD HH:MM:SS": now, or of `seconds`
// since the epoch.
std::string LocalDateTime();
std::string LocalDateTime(int64_t seconds);

// The real host implementation (a process-wide instance is fine; it keeps
// open handles and the directory indexes, which check themselves against
// the file system on every use).
Dos& HostDos();

}  // namespace host
