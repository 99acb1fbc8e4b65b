// The files host::Dos has open. See openfiles.h.
#include "host/openfiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "host/errnomap.h"

namespace host {

void OpenFiles::Add(int fd, int64_t known_size, bool read_ahead) {
  OpenFile file(fd, known_size);
  file.read_ahead = read_ahead;
  open_.push_back(std::move(file));
}

bool OpenFiles::Has(int fd) const {
  return std::any_of(open_.begin(), open_.end(), [fd](const OpenFile& f) { return f.fd == fd; });
}

void OpenFiles::Remove(int fd) {
  std::erase_if(open_, [fd](const OpenFile& o) { return o.fd == fd; });
}

OpenFiles::OpenFile* OpenFiles::Find(int fd) {
  for (OpenFile& f : open_)
    if (f.fd == fd) return &f;
  return nullptr;
}

int OpenFiles::ReadAhead(OpenFile& f) {
  // A small file is read in one read, and the reads that follow are
  // served from memory.
  f.read_ahead = false;
  f.ahead.resize(kReadAhead);
  size_t r = 0;
  const int err = fs_.ReadAt(f.fd, f.ahead.data(), f.ahead.size(), f.pos, &r);
  f.ahead.resize(err == 0 ? r : 0);
  f.ahead_at = f.pos;
  if (err != 0 && err != ESPIPE) return DosErrorOfErrno(err);  // a pipe or device: read as it comes
  return dos_error::kOk;
}

int OpenFiles::Read(int fd, void* buf, size_t n, size_t* got) {
  *got = 0;
  OpenFile* f = Find(fd);
  if (f == nullptr) return dos_error::kBadHandle;
  if (FreshFile* fresh = fresh_.Find(fd); fresh != nullptr) {
    if (int rc = Flush(*f, *fresh); rc != 0) return rc;
  }
  auto* p = static_cast<uint8_t*>(buf);
  if (f->read_ahead && n < kReadAhead) {
    if (int rc = ReadAhead(*f); rc != 0) return rc;
  }
  if (!f->ahead.empty() && f->pos >= f->ahead_at && f->pos < f->ahead_at + static_cast<int64_t>(f->ahead.size())) {
    const size_t from = static_cast<size_t>(f->pos - f->ahead_at);
    const size_t k = std::min(n, f->ahead.size() - from);
    std::memcpy(p, f->ahead.data() + from, k);
    *got = k;
    f->pos += static_cast<int64_t>(k);
  }
  bool stream = false;  // a pipe or device without positions
  while (*got < n) {
    size_t r = 0;
    const int err = stream ? fs_.Read(fd, p + *got, n - *got, &r) : fs_.ReadAt(fd, p + *got, n - *got, f->pos, &r);
    if (err == ESPIPE && !stream) {
      stream = true;
      continue;
    }
    if (err != 0) return DosErrorOfErrno(err);
    if (r == 0) break;  // end of file: the caller sees the short count
    *got += r;
    f->pos += static_cast<int64_t>(r);
  }
  if (stream) f->offset = -1;
  return dos_error::kOk;
}

int OpenFiles::Write(int fd, const void* buf, size_t n, size_t* put) {
  *put = 0;
  OpenFile* f = Find(fd);
  if (f == nullptr) return dos_error::kBadHandle;
  // What was read ahead may no longer be what a file holds.
  for (OpenFile& o : open_) o.ahead.clear();
  if (FreshFile* fresh = fresh_.Find(fd); fresh != nullptr) {
    // A fresh file is the program's own until it is put in place: what is
    // appended to it is gathered and written in one write (at the latest
    // when it is closed).
    const bool append = f->size >= 0 && f->pos == f->size;
    if (append && fresh->gathered.size() + n > kGatherLimit) {
      if (int rc = Flush(*f, *fresh); rc != 0) return rc;
    }
    if (append && fresh->gathered.size() + n <= kGatherLimit) {
      if (fresh->gathered.empty()) fresh->gathered_at = f->pos;
      fresh->gathered.append(static_cast<const char*>(buf), n);
      f->pos += static_cast<int64_t>(n);
      f->size = f->pos;
      *put = n;
      return dos_error::kOk;
    }
    if (int rc = Flush(*f, *fresh); rc != 0) return rc;
  }
  return WriteHost(*f, buf, n, put);
}

int OpenFiles::Flush(int fd) {
  OpenFile* f = Find(fd);
  FreshFile* fresh = fresh_.Find(fd);
  if (f == nullptr || fresh == nullptr) return dos_error::kOk;
  return Flush(*f, *fresh);
}

int OpenFiles::Flush(OpenFile& f, FreshFile& fresh) {
  if (fresh.gathered.empty()) return dos_error::kOk;
  const std::string bytes = std::move(fresh.gathered);
  fresh.gathered.clear();
  const int64_t pos = f.pos;
  f.pos = fresh.gathered_at;
  size_t put = 0;
  const int rc = WriteHost(f, bytes.data(), bytes.size(), &put);
  if (rc == dos_error::kOk) f.pos = pos;
  return rc;
}

int OpenFiles::WriteHost(OpenFile& f, const void* buf, size_t n, size_t* put) {
  *put = 0;
  const int fd = f.fd;
  if (f.offset != f.pos) {
    if (int err = fs_.Seek(fd, f.pos); err == 0) {
      f.offset = f.pos;
    } else if (err != ESPIPE) {
      f.offset = -1;
      return DosErrorOfErrno(err);
    }
  }
  const auto* p = static_cast<const uint8_t*>(buf);
  int rc = dos_error::kOk;
  while (*put < n) {
    size_t w = 0;
    if (int err = fs_.Write(fd, p + *put, n - *put, &w); err != 0) {
      rc = DosErrorOfErrno(err);
      break;
    }
    if (w == 0) {
      rc = dos_error::kDiskWrite;
      break;
    }
    *put += w;
  }
  f.pos += static_cast<int64_t>(*put);
  f.offset = f.pos;
  if (rc != dos_error::kOk) {
    f.offset = f.size = -1;  // asked again when needed
    // A fresh file that missed a write is never put in place.
    if (FreshFile* fresh = fresh_.Find(fd); fresh != nullptr && fresh->error == 0) fresh->error = rc;
  } else if (f.size >= 0) {
    f.size = std::max(f.size, f.pos);
  }
  return rc;
}

int OpenFiles::Seek(int fd, int64_t offset) {
  OpenFile* f = Find(fd);
  if (f == nullptr) return dos_error::kBadHandle;
  if (offset < 0) return dos_error::kInvalidFunction;
  f->pos = offset;  // the next read reads there, the next write moves there
  return dos_error::kOk;
}

int OpenFiles::Size(int fd, int64_t* size) {
  *size = 0;
  OpenFile* f = Find(fd);
  if (f == nullptr) return dos_error::kBadHandle;
  if (f->size < 0) {
    struct stat st;
    if (int err = fs_.FileStat(fd, &st); err != 0) return DosErrorOfErrno(err);
    f->size = static_cast<int64_t>(st.st_size);
  }
  *size = f->size;
  return dos_error::kOk;
}

int OpenFiles::Sync(int fd) {
  OpenFile* f = Find(fd);
  if (f == nullptr) return dos_error::kBadHandle;
  if (FreshFile* fresh = fresh_.Find(fd); fresh != nullptr) {
    if (int rc = Flush(*f, *fresh); rc != 0) return rc;
  }
  if (int err = fs_.Sync(fd); err != 0) return DosErrorOfErrno(err);
  return dos_error::kOk;
}

}  // namespace host
