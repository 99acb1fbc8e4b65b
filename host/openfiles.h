// The files host::Dos has open, by handle (the descriptor of the file
// system beneath, host/filesystem.h): the size of each as far as this
// table knows it (-1: not known, asked when needed), the DOS file position
// and the descriptor's own offset (-1: not known), which only writes use:
// reads read at the position, a seek only records it. A file opened for
// reading reads ahead at its first read (at most kReadAhead bytes, at its
// position then) and serves the reads that fall into those bytes from
// memory, until anything is written. What is appended to a fresh file
// (host/freshfile.h) is gathered and written in one write, at the latest
// when it is flushed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/filesystem.h"
#include "host/freshfile.h"

namespace host {

class OpenFiles {
 public:
  OpenFiles(FileSystem& fs, FreshFiles& fresh) : fs_(fs), fresh_(fresh) {}
  OpenFiles(const OpenFiles&) = delete;
  OpenFiles& operator=(const OpenFiles&) = delete;

  // A file just opened as `fd`, of `known_size` bytes (-1: not known),
  // read ahead at its first read or not.
  void Add(int fd, int64_t known_size, bool read_ahead);
  bool Has(int fd) const;
  // Forgets `fd` (the caller closes it).
  void Remove(int fd);

  // The DOS calls on a handle: DOS codes, kBadHandle for one not open.
  int Read(int fd, void* buf, size_t n, size_t* got);
  int Write(int fd, const void* buf, size_t n, size_t* put);
  int Seek(int fd, int64_t offset);
  int Size(int fd, int64_t* size);
  // Writes what was gathered, then syncs the file.
  int Sync(int fd);
  // Writes what was gathered for the fresh file `fd`.
  int Flush(int fd);

 private:
  struct OpenFile {
    OpenFile(int handle, int64_t known_size) : fd(handle), size(known_size) {}
    int fd = -1;
    int64_t size = -1;
    int64_t pos = 0;
    int64_t offset = 0;
    bool read_ahead = false;  // its first read is still to come
    std::vector<uint8_t> ahead;
    int64_t ahead_at = 0;
  };
  static constexpr size_t kReadAhead = 16384;
  // The most bytes a fresh file gathers before they are written.
  static constexpr size_t kGatherLimit = 65536;
  OpenFile* Find(int fd);
  // The first read of a file: reads ahead.
  int ReadAhead(OpenFile& f);
  int Flush(OpenFile& f, FreshFile& fresh);
  // Writes at the file's position; the host's answer as a DOS code.
  int WriteHost(OpenFile& f, const void* buf, size_t n, size_t* put);

  FileSystem& fs_;
  FreshFiles& fresh_;
  std::vector<OpenFile> open_;
};

}  // namespace host
