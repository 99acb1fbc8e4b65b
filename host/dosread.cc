// Whole reads of files. See dosread.h.
#include "host/dosread.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "host/errnomap.h"

namespace host {

int ReadWhole(DosState& s, std::string_view path, size_t limit, std::vector<uint8_t>* bytes,
              FileIdentity* id) {
  bytes->clear();
  *id = FileIdentity();
  if (path.empty()) return dos_error::kFileNotFound;
  std::string hp;
  int fd = -1, err = 0;
  if (int rc = s.OpenPath(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, &hp, &fd, &err); rc != 0) return rc;
  struct stat st;
  if (int rc = KeepOnlyRegular(s.fs, fd, &st); rc != 0) return rc;
  *id = IdentityOf(st);
  bytes->resize(std::min<size_t>(static_cast<size_t>(st.st_size), limit));
  size_t got = 0;
  if (int e = ReadUpTo(s.fs, fd, bytes->data(), bytes->size(), &got); e != 0) {
    s.fs.Close(fd);
    bytes->clear();
    return DosErrorOfErrno(e);
  }
  bytes->resize(got);
  s.fs.Close(fd);
  return dos_error::kOk;
}

int ReadWholeFile(DosState& s, std::string_view path, int64_t limit, FileKind* kind, int64_t* size,
                  std::vector<uint8_t>* bytes, FileIdentity* id) {
  *kind = FileKind::kOther;
  *size = 0;
  bytes->clear();
  if (id != nullptr) *id = FileIdentity();
  if (path.empty()) return dos_error::kFileNotFound;
  // Opened without waiting, never as a controlling terminal and never
  // through a symbolic link: what the name holds is then asked of the open
  // file, and only a regular file is read.
  std::string hp;
  int fd = -1, err = 0;
  if (int rc = s.OpenPath(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, &hp, &fd, &err);
      rc != 0) {
    if (err == 0 || err == ENOENT || err == ENOTDIR) return rc;
    // A link, or what cannot be opened so: its kind is asked first, and
    // only a regular file is opened.
    struct stat st;
    if (int e = s.fs.Stat(hp, &st); e != 0) return DosErrorOfErrno(e);
    *kind = KindOf(st.st_mode);
    *size = static_cast<int64_t>(st.st_size);
    if (*kind != FileKind::kRegular || *size > limit) return dos_error::kOk;
    if (int e = s.fs.Open(hp, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0, &fd); e != 0) return DosErrorOfErrno(e);
    return s.ReadOpenFile(fd, limit, kind, size, bytes, id, nullptr);
  }
  // The name itself (no link) held what was opened: what it is and its
  // access rights are known for a fresh file that replaces it next.
  DosState::ReadFacts facts;
  const int rc = s.ReadOpenFile(fd, limit, kind, size, bytes, id, &facts);
  if (rc == dos_error::kOk && *kind == FileKind::kRegular) {
    facts.host_path = hp;
    s.read_facts = std::move(facts);
  }
  return rc;
}

}  // namespace host
