// What a host::Dos owns and its operations share. See dosstate.h.
#include "host/dosstate.h"

#include <fcntl.h>

#include <cerrno>

#include "host/dosname.h"
#include "host/errnomap.h"

namespace host {

int DosState::Resolve(std::string_view dos_path, std::string* host_path) {
  std::string dir, name;
  bool exists = false;
  return paths.ResolveParts(dos_path, host_path, &dir, &name, &exists);
}

// Reads up to `want` bytes at the file's offset; a file shorter by now
// gives its present content. 0 or the host's errno.
int ReadUpTo(FileSystem& fs, int fd, uint8_t* data, size_t want, size_t* got) {
  *got = 0;
  while (*got < want) {
    size_t r = 0;
    if (int err = fs.Read(fd, data + *got, want - *got, &r); err != 0) return err;
    if (r == 0) break;
    *got += r;
  }
  return 0;
}

// Syncs a host directory (its entries); 0 or the DOS error. A directory
// that cannot be synced (EINVAL) counts as synced.
int SyncHostDirectory(FileSystem& fs, const std::string& dir) {
  const int err = fs.SyncDir(HostDirArg(dir));
  return err == EINVAL ? dos_error::kOk : DosErrorOfErrno(err);
}

// Writes all of `n` bytes to `fd`; 0 or the DOS error (101 for no room).
int WriteAll(FileSystem& fs, int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    size_t w = 0;
    if (int err = fs.Write(fd, p, n, &w); err != 0) return DosErrorOfErrno(err);
    if (w == 0) return dos_error::kDiskWrite;
    p += w;
    n -= w;
  }
  return dos_error::kOk;
}

// What a file opened by name must be to be read or written: a regular
// file. Opened without waiting (a FIFO would wait for a writer) and never
// as a controlling terminal, it is asked what it is before anything is
// read; a regular file then reads and writes as usual (no longer without
// waiting). 0, or 5 (access denied) with the file closed.
int KeepOnlyRegular(FileSystem& fs, int fd, struct stat* st) {
  if (fs.FileStat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    fs.Close(fd);
    return dos_error::kAccessDenied;
  }
  fs.Block(fd);
  return dos_error::kOk;
}

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::kDevice;
  return FileKind::kOther;
}

void DosState::Changed(const std::string& host_path) {
  if (!read_facts.host_path.empty() && IsBelow(read_facts.host_path, host_path)) read_facts = ReadFacts();
}

DosState::~DosState() {
  if (held.list_fd >= 0) fs.Close(held.list_fd);
  if (held.dir_fd >= 0) fs.Close(held.dir_fd);
}

bool DosState::TakeReadFacts(const std::string& host_path, struct stat* st) {
  if (read_facts.host_path.empty() || read_facts.host_path != host_path) return false;
  st->st_mode = static_cast<mode_t>(read_facts.mode);
  st->st_uid = static_cast<uid_t>(read_facts.uid);
  st->st_gid = static_cast<gid_t>(read_facts.gid);
  read_facts = ReadFacts();
  return true;
}

int DosState::OpenPath(std::string_view path, int flags, std::string* hp, int* fd, int* err) {
  *fd = -1;
  *err = 0;
  std::string_view dir_text, last;
  const bool plain = SplitLast(path, &dir_text, &last) && IsAscii(last);
  auto open_host = [this, flags, fd](const std::string& p) { return fs.Open(p, flags, 0, fd); };
  for (;;) {
    paths.StartCall();
    if (plain) {
      std::string dir;
      if (int rc = paths.ResolveDir(dir_text, &dir); rc != 0) return rc;
      *hp = JoinHostPath(dir, std::string(last));
      *err = open_host(*hp);
      if (*err == ENOENT) {
        // The exact name is missing: another case, by the directory's index.
        DirIndex::Names* index = nullptr;
        std::string entry;
        if (dirs.Lookup(dir, std::string(last), &entry, &index)) {
          if (entry != last) {
            *hp = JoinHostPath(dir, entry);
            *err = open_host(*hp);
          }  // else gone since the index was read
        } else if (index != nullptr) {
          return dos_error::kFileNotFound;  // the directory is there, the name is not
        }
      }
    } else {
      if (int rc = Resolve(path, hp); rc != 0) return rc;
      *err = open_host(*hp);
    }
    if (*err == 0) return dos_error::kOk;
    if (paths.Stale(*err)) continue;
    return DosErrorOfErrno(*err);
  }
}

int DosState::StatPath(std::string_view path, std::string* hp, struct stat* st) {
  std::string_view dir_text, last;
  const bool plain = SplitLast(path, &dir_text, &last) && IsAscii(last);
  for (;;) {
    if (!plain) {
      if (int rc = Resolve(path, hp); rc != 0) return rc;
    } else {
      paths.StartCall();
      std::string dir, name(last);
      if (int rc = paths.ResolveDir(dir_text, &dir); rc != 0) return rc;
      // The exact name first, unless the index of the directory has it
      // only in another case or not at all: then the index is asked (one
      // look at the directory's stamp) instead of the name.
      bool asked = false;
      if (DirIndex::Names* held = dirs.Held(dir); held != nullptr) {
        if (!held->Has(name)) {
          asked = true;
          DirIndex::Names* index = nullptr;
          if (!dirs.Lookup(dir, name, &name, &index) && index != nullptr)
            return dos_error::kFileNotFound;  // the directory is there, the name is not
        }
      }
      *hp = JoinHostPath(dir, name);
      if (int err = fs.Stat(*hp, st); err == 0) {
        return dos_error::kOk;
      } else if (err != ENOENT || asked) {
        if (paths.Stale(err)) continue;
        return DosErrorOfErrno(err);
      }
      DirIndex::Names* index = nullptr;
      if (dirs.Lookup(dir, name, &name, &index)) {
        if (name != last) *hp = JoinHostPath(dir, name);
      } else if (index != nullptr) {
        return dos_error::kFileNotFound;
      }
    }
    const int err = fs.Stat(*hp, st);
    if (err == 0) return dos_error::kOk;
    if (paths.Stale(err)) continue;
    return DosErrorOfErrno(err);
  }
}

int DosState::ReadOpenFile(int fd, int64_t limit, FileKind* kind, int64_t* size, std::vector<uint8_t>* bytes,
                      FileIdentity* id, ReadFacts* facts) {
  struct stat st;
  int rc = dos_error::kOk;
  if (int err = fs.FileStat(fd, &st); err != 0) {
    rc = DosErrorOfErrno(err);
  } else {
    *kind = KindOf(st.st_mode);
    *size = static_cast<int64_t>(st.st_size);
    if (facts != nullptr) {
      facts->mode = static_cast<unsigned>(st.st_mode);
      facts->uid = static_cast<unsigned>(st.st_uid);
      facts->gid = static_cast<unsigned>(st.st_gid);
    }
  }
  if (rc == 0 && *kind == FileKind::kRegular && *size <= limit) {
    if (id != nullptr) *id = IdentityOf(st);
    bytes->resize(static_cast<size_t>(*size));
    size_t got = 0;
    if (int e = ReadUpTo(fs, fd, bytes->data(), bytes->size(), &got); e != 0) rc = DosErrorOfErrno(e);
    bytes->resize(rc == 0 ? got : 0);
    if (rc != 0 && id != nullptr) *id = FileIdentity();
  }
  fs.Close(fd);
  return rc;
}

}  // namespace host
