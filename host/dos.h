// DOS files and paths on the host: the one seam through which the system
// touches the file system, the environment and the program's own location.
// Every operation takes DOS paths ("C:\DATA\12345678.1US", "/" or "\" as
// separators, names case-insensitive) and answers with a DOS error code
// (0 = success). A test can derive from Dos to inject faults or fake the
// free space.
//
// Case-insensitive lookups and creates consult a per-directory index of the
// host names (kept by the object, validated by the directory's identity and
// modification time, updated on the object's own changes), so their cost does
// not grow with the number of files in the directory. The directory part of
// a path is resolved once and remembered by its DOS text (resolved again
// when the host says it is gone), and the object keeps the size and position
// of each file it has open, so neither costs a system call per use.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace host {

namespace dos_error {
constexpr int kOk = 0;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kBadHandle = 6;
constexpr int kInvalidDrive = 15;
constexpr int kNoMoreFiles = 18;
// The file at a name is no longer the one that was read (or one appeared
// where none was): DOS's "file exists", the nearest code.
constexpr int kFileChanged = 80;
constexpr int kDiskRead = 100;       // short read
constexpr int kDiskWrite = 101;      // short write (disk full)
constexpr int kWriteProtected = 150; // read-only file system
constexpr int kGeneralFailure = 162; // host I/O error
}  // namespace dos_error

namespace dos_attr {
constexpr uint8_t kReadOnly = 0x01;
constexpr uint8_t kHidden = 0x02;
constexpr uint8_t kDirectory = 0x10;
constexpr uint8_t kArchive = 0x20;
}  // namespace dos_attr

// What a path names, links followed.
enum class FileKind : uint8_t { kRegular, kDirectory, kFifo, kDevice, kOther };

enum class OpenMode {
  kRead,       // existing file, reading only
  kReadWrite,  // existing file, reading and writing
  kCreate,     // create or truncate in place, reading and writing (tools)
  // A fresh file for writing, unnamed until Close puts it in place of the
  // name in one atomic rename (after syncing it). Whatever the name held
  // before (a file, a symbolic or a hard link) is replaced, never written
  // through; a file whose write failed, or one closed with Discard or never
  // closed, leaves nothing behind.
  kReplace,
  // As kReplace, the fresh file readable and writable by its owner only
  // (mode 0600, whatever the file replaced allowed): for files that hold
  // personal data.
  kReplacePrivate,
};

// Result of an advisory directory lock.
enum class DirLock {
  kLocked,       // held by this process (taken now or earlier, or inherited)
  kBusy,         // another process holds it
  kUnsupported,  // the file system cannot lock
  kFailed,       // no such directory, or it cannot be opened
};

// State of one directory search (FindFirst / FindNext).
struct SearchRec {
  std::string name;  // DOS name, upper-cased
  uint8_t attr = 0;
  uint32_t size = 0;
  // private to the implementation
  std::vector<std::string> pending;
  std::vector<uint8_t> pending_attr;
  std::vector<uint32_t> pending_size;
};

// Identity of a file as the host sees it: a file replaced or changed since
// it was looked at has another identity.
struct FileIdentity {
  uint64_t dev = 0, ino = 0;
  int64_t size = 0;
  int64_t mtime_sec = 0, mtime_nsec = 0;
  bool operator==(const FileIdentity&) const = default;
};

// One entry of a raw directory listing (every host name, whether or not it
// has a DOS form).
struct DirEntry {
  enum Kind : uint8_t { kRegular, kDirectory, kOther, kDangling };
  std::string host_name;  // as the host stores it
  std::string dos_name;   // code page 437 form, empty when it has none
  Kind kind = kRegular;   // links followed; kDangling for a link to nothing
};

class Dos {
 public:
  Dos() = default;
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;
  // Drops kReplace files still open and releases the directory locks.
  virtual ~Dos();

  // Host path of a DOS path (case-insensitive resolution of every existing
  // component); error 15 for a drive other than C:, 3 for a missing
  // directory on the way.
  virtual int Resolve(std::string_view dos_path, std::string* host_path);

  virtual int Open(std::string_view path, OpenMode mode, int* handle);
  virtual int Read(int handle, void* buf, size_t n, size_t* got);
  virtual int Write(int handle, const void* buf, size_t n, size_t* put);
  virtual int Seek(int handle, int64_t offset);
  virtual int Size(int handle, int64_t* size);
  virtual int Sync(int handle);
  // Closes the file; a kReplace file is put in place of its name first
  // (kFileChanged when its expectation no longer holds; the error of a
  // failed write, with nothing put in place).
  virtual int Close(int handle);
  // Closes a kReplace file without putting it in place (other files: Close).
  virtual int Discard(int handle);
  // A kReplace file is put in place only while the name still holds the
  // file `id` (same device, inode, size and modification time, checked
  // just before the rename), or, for nullptr (no file was there), while
  // the name holds none (the rename then never replaces a file that
  // appeared).
  virtual int Expect(int handle, const FileIdentity* id);
  // A kReplace file that need not survive a crash (a marker that nothing
  // reads): Close puts it in place without syncing its data first.
  virtual int SkipSync(int handle);
  // Reads a whole file (at most `limit` bytes) in one open; `*id` is the
  // file that was read. 2 for a missing file, 5 for a directory.
  virtual int ReadWhole(std::string_view path, size_t limit, std::vector<uint8_t>* bytes,
                        FileIdentity* id);

  virtual int Erase(std::string_view path);
  virtual int Rename(std::string_view from, std::string_view to);
  // Atomic replace of a saved file: syncs `temp` and renames it over
  // `target`, so a crash leaves either the old or the new file. The rename
  // itself is made durable by the next SyncDirectories.
  virtual int Replace(std::string_view temp, std::string_view target);
  // Syncs each directory in which a file was put in place (Replace, the
  // Close of a kReplace file) since the last call, once: what a program does before it reports success or hands
  // over. 0, or the error of the first directory that could not be synced.
  virtual int SyncDirectories();
  // Attributes of a file or directory (existence test).
  virtual int GetAttr(std::string_view path, uint8_t* attr);
  // True for an existing regular file the host may execute (a program).
  virtual bool IsExecutable(std::string_view path);
  // The whole content of a regular file of at most `limit` bytes, for a
  // check of its bytes before anything else opens it. Only a regular file
  // is opened (without waiting and never as a controlling terminal), so a
  // FIFO, a device or a directory, also behind a link, is neither read nor
  // waited for: 0 with `*kind` saying what it is and `*bytes` empty. A file
  // larger than `limit` is not read either (0, `*size` over the limit).
  // Otherwise 0 with the bytes, or the DOS error code of the failed step
  // (2 also for a dangling link, 5 access denied). `*id`, unless nullptr,
  // is the file whose bytes were read (as ReadWhole gives it; empty when
  // none were).
  virtual int ReadWholeFile(std::string_view path, int64_t limit, FileKind* kind, int64_t* size,
                            std::vector<uint8_t>* bytes, FileIdentity* id = nullptr);

  // Creates one directory (its parent must exist): 5 when the name exists
  // already (in any case), 3 for a missing parent.
  virtual int MakeDirectory(std::string_view path);
  // Creates a directory and every missing parent; 0 when it exists already
  // as a directory, 5 when a component is a file.
  virtual int MakeDirectories(std::string_view path);
  // Creates a new, empty directory for the owner only (mode 0700) whose name
  // is `prefix` followed by six random characters, e.g. "/tmp/work-" ->
  // "/tmp/work-Ab12Cd". `*path` is its host path, which every call of this
  // class accepts as it stands.
  virtual int MakeTempDirectory(std::string_view prefix, std::string* path);
  // Removes a file or a directory with everything in it; symbolic links are
  // removed, never followed. 0 also when the path does not exist.
  virtual int RemoveTree(std::string_view path);

  // Identity of an existing file (links followed).
  virtual int Identify(std::string_view path, FileIdentity* id);
  // Every entry of a directory but "." and "..", in host byte order.
  virtual int ListDirectory(std::string_view dir, std::vector<DirEntry>* entries);
  // Creates a new file readable and writable by its owner only (mode 0600)
  // beside `near_path` (in its directory), with a fresh name that no file
  // had: "." + the name of `near_path` + "." + six random characters. It is
  // created exclusively, never through a link. `*temp_path` is its host
  // path, which every call of this class accepts as it stands.
  virtual int CreatePrivateTemp(std::string_view near_path, int* handle, std::string* temp_path);

  // Directory search with DOS 8.3 wildcards: 0 found, 18 no more, 3 path
  // not found, 15 invalid drive.
  virtual int FindFirst(std::string_view pattern, uint8_t search_attr, SearchRec* rec);
  virtual int FindNext(SearchRec* rec);

  // Free bytes on the file system holding `path` (a drive "C:" or a
  // directory), capped at 2,147,483,647; -1 for an invalid drive.
  virtual int64_t FreeSpace(std::string_view path);
  // Current directory of a drive (0 = current drive, 'C'): "C:\srv\vep".
  virtual int CurrentDir(char drive, std::string* dir);

  // Takes an exclusive advisory lock on a directory for the rest of the
  // process and of the programs it hands over to: the lock's descriptor is
  // inherited across the hand-over, and a directory already locked by this
  // process, or by the program that handed over to it (recognised by its
  // device and inode), is not locked again. Never waits.
  virtual DirLock LockDirectory(std::string_view path);

  // Environment variable (exact name), empty when unset.
  virtual std::string GetEnv(std::string_view name);
  // Host path of the running program (from /proc/self/exe).
  virtual std::string OwnProgramPath();

 protected:
  // Host errno -> DOS error code, in one place.
  static int MapErrno(int err);

 private:
  // Identity and modification time of a host directory.
  struct DirStamp {
    uint64_t dev = 0, ino = 0;
    int64_t mtime_sec = 0, mtime_nsec = 0;
    bool operator==(const DirStamp&) const = default;
  };
  // Host names of one directory: ASCII-lower-cased name -> the host names
  // equal to it without regard to case, in byte order.
  struct DirIndex {
    DirStamp stamp;
    std::string path;  // the host path it was read by
    // Read while the directory's time stamp was the current clock tick: a
    // change later in that same tick would not move the stamp, so the next
    // use reads the directory again.
    bool racy = false;
    std::unordered_map<std::string, std::vector<std::string>> names;
    // The same by the national upper case of the code page 437 form (names
    // with a code page 437 form only).
    std::unordered_map<std::string, std::vector<std::string>> national;
  };
  using DirKey = std::pair<uint64_t, uint64_t>;  // dev, inode

  // An open file: its host descriptor (the handle), its size as far as
  // this object knows it (-1: not known, asked when needed), the DOS file
  // position, and the descriptor's own offset (-1: not known), which only
  // writes use: reads read at the position, a seek only records it.
  struct OpenFile {
    int fd = -1;
    int64_t size = -1;
    int64_t pos = 0;
    int64_t offset = 0;
  };
  std::vector<OpenFile> open_;
  // A kReplace file until it is put in place: the host directory and name
  // it replaces, its name while it has one (once linked, or where the file
  // system has no unnamed files), the first write error, the expectation.
  struct Fresh {
    std::string dir, name, temp;
    int error = 0;
    bool expect = false;
    bool expect_file = false;  // a file, rather than none
    bool sync = true;          // its data synced before the rename
    FileIdentity id;
  };

  std::map<int, Fresh> fresh_;
  std::map<DirKey, int> locks_;      // locked directories -> descriptor
  std::map<DirKey, int> inherited_;  // directory descriptors found at the first lock
  bool inherited_read_ = false;
  // create_mode: the access rights of a new file (less the umask);
  // keep_mode: the access rights of the file replaced, -1 for none.
  int OpenFresh(const std::string& dir, const std::string& name, unsigned create_mode, int keep_mode,
                int* handle);
  int PutInPlace(int fd, Fresh& fresh);
  std::set<std::string> unsynced_dirs_;  // host directories renamed into
  std::map<DirKey, DirIndex> dirs_;
  // Host directory of each DOS directory text resolved so far ("C:\DATA\"
  // -> "/data"), and the text the last resolution took from it (empty when
  // it was resolved afresh).
  std::unordered_map<std::string, std::string> resolved_dirs_;
  std::string last_cached_dir_;
  OpenFile* Find(int handle);
  bool IsOpen(int handle);
  // After a host call failed with `err` on a path whose directory came from
  // the remembered resolutions: forgets that directory and answers true
  // when the call is worth one more try (the directory was moved or
  // removed since it was resolved).
  bool Stale(int err);
  // The host directory of the DOS text `dir_text` (all of it is directory
  // components), from the remembered resolutions or resolved now.
  int ResolveDir(std::string_view dir_text, std::string* host_dir);
  // Host name in `dir` of the ASCII name `name` by the directory's index:
  // the exact name, else the first equal to it without regard to case.
  // False when no such name exists (or the index cannot be read); `*index`
  // is the current index (nullptr when the directory cannot be read).
  bool LookupByIndex(const std::string& dir, const std::string& name, std::string* entry,
                     DirIndex** index);
  // Resolution with the pieces the index needs: the host directory that
  // holds the last component, that component's host name, and whether it
  // exists.
  int ResolveParts(std::string_view dos_path, std::string* host_path, std::string* dir,
                   std::string* name, bool* exists);
  // Resolution of every component of `dos_path` in turn (ResolveParts
  // without the remembered directories).
  int WalkPath(std::string_view dos_path, std::string* host_path, std::string* dir,
               std::string* name, bool* exists);
  // Host entry of one DOS name component in host directory `dir` (empty =
  // working directory): the exact name, else the first in byte order equal
  // to it without regard to ASCII case.
  bool FindEntry(const std::string& dir, std::string_view dos_name, std::string* entry);
  // The current index of `dir`, read afresh when missing or stale; nullptr
  // when the directory cannot be read.
  DirIndex* CurrentIndex(const std::string& dir);
  // Brackets this object's own change of a directory: BeginChange answers
  // the index when it is current (else drops it), EndChange records the
  // added or removed name and the directory's new stamp.
  DirIndex* BeginChange(const std::string& dir);
  // An index just read or checked, to be updated by a change of this
  // object: nullptr (and dropped) when it was read within the clock tick
  // of the directory's last change, as BeginChange does.
  DirIndex* ForChange(DirIndex* index);
  void EndChange(DirIndex* index, const std::string& dir, const std::string& added,
                 const std::string& removed);
};

// DOS 8.3 wildcard match, field by field on the blank-padded name (8) and
// extension (3): "?" matches any character, padding included; "*" ends its
// field ("*" matches only names without extension, "*.*" matches all).
// Both are compared upper-cased (ASCII letters).
bool DosWildcardMatch(std::string_view pattern, std::string_view name);
// A valid DOS 8.3 name: 1-8 name characters, optionally "." and 1-3
// extension characters, none of them blank, "." or a forbidden character.
bool IsValidDosName(std::string_view name);
// The national upper case of one code page 437 character, as the country
// table of DOS gives it: a-z to A-Z, 81h..A7h by their capitals or plain
// letters (e.g. 84h "ä" -> 8Eh "Ä", 8Ah "è" -> "E"), all others unchanged.
char DosUpCase(char c);
// The DOS free-space count of a byte count: capped at 2,147,483,647 (a
// signed 32-bit number that would otherwise wrap negative on large disks).
int64_t DosFreeSpaceCount(uint64_t bytes);

// Copies the file `from` to `to` (created or replaced) in pieces; a DOS
// error code.
int CopyFile(Dos& dos, std::string_view from, std::string_view to);

// The local date and time, "YYYY-MM-DD HH:MM:SS".
std::string LocalDateTime();

// The real host implementation (a process-wide instance is fine; it keeps
// open handles and the directory indexes, which check themselves against
// the file system on every use).
Dos& HostDos();

}  // namespace host
