// The plain types the DOS file calls answer with: DOS error codes (with the
// run time's own I/O errors; their texts: host/errortext.h) and file
// attributes, what kind of thing a path names, a file's identity, the
// entries of a directory listing and the state of a directory search.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

namespace dos_error {
constexpr int kOk = 0;
// Also: the file system cannot do what was asked (e.g. swap two names).
constexpr int kInvalidFunction = 1;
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
// The run time's own I/O errors.
constexpr int kFileNotOpen = 103;
constexpr int kNotOpenForInput = 104;
constexpr int kNotOpenForOutput = 105;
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

}  // namespace host
