// DOS files and paths on the host: the one seam through which the system
// touches the file system, the environment and the program's own location.
// Every operation takes DOS paths ("C:\DATA\12345678.1US", "/" or "\" as
// separators, names case-insensitive) and answers with a DOS error code
// (0 = success). A test can derive from Dos to inject faults or fake the
// free space.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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

enum class OpenMode {
  kRead,       // existing file, reading only
  kReadWrite,  // existing file, reading and writing
  kCreate,     // create or truncate, reading and writing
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

class Dos {
 public:
  virtual ~Dos() = default;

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
  virtual int Close(int handle);

  virtual int Erase(std::string_view path);
  virtual int Rename(std::string_view from, std::string_view to);
  // Atomic replace of a saved file: syncs `temp` and renames it over
  // `target`, so a crash leaves either the old or the new file.
  virtual int Replace(std::string_view temp, std::string_view target);
  // Attributes of a file or directory (existence test).
  virtual int GetAttr(std::string_view path, uint8_t* attr);
  // True for an existing regular file the host may execute (a program).
  virtual bool IsExecutable(std::string_view path);

  // Directory search with DOS 8.3 wildcards: 0 found, 18 no more, 3 path
  // not found, 15 invalid drive.
  virtual int FindFirst(std::string_view pattern, uint8_t search_attr, SearchRec* rec);
  virtual int FindNext(SearchRec* rec);

  // Free bytes on the file system holding `path` (a drive "C:" or a
  // directory), capped at 2,147,483,647; -1 for an invalid drive.
  virtual int64_t FreeSpace(std::string_view path);
  // Current directory of a drive (0 = current drive, 'C'): "C:\srv\vep".
  virtual int CurrentDir(char drive, std::string* dir);

  // Environment variable (exact name), empty when unset.
  virtual std::string GetEnv(std::string_view name);
  // Host path of the running program (from /proc/self/exe).
  virtual std::string OwnProgramPath();

 protected:
  // Host errno -> DOS error code, in one place.
  static int MapErrno(int err);

 private:
  std::vector<int> open_;  // host descriptors handed out as handles
  bool IsOpen(int handle) const;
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

// The real host implementation (a process-wide instance is fine; it keeps
// only open handles).
Dos& HostDos();

}  // namespace host
