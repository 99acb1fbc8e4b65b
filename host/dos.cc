// DOS files and paths on the host: the file calls. See dos.h.
//
// Path mapping: "C:" (or no drive) is the host file system, every other
// drive letter is invalid (15); resolution of the components is
// host/dospath.h's. Names are code page 437 bytes inside the system and
// UTF-8 on the host; a component is converted when it is looked up or
// created.
//
// Cost: the last component costs one lookup: an open for reading tries the
// exact name first; a look at a name tries it too unless the directory's
// index (host/dirindex.h) as last read has it only in another case or not
// at all, when the index is checked instead; creates, erases and renames
// ask the index, and this object's own changes update it and take the new
// stamp (one look at the directory before a change, one after). A fresh
// file for a name the index does not know is taken as new without a look
// at the name: the check before it is put in place finds a name that
// appeared meanwhile. A whole read opens the file first and asks the open
// file what it is; a replace right after it takes what it learned.
#include "host/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "host/codepage.h"
#include "host/dirsearch.h"
#include "host/errnomap.h"

namespace host {

namespace {

constexpr int64_t kFreeSpaceCap = 2147483647;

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

}  // namespace

int64_t DosFreeSpaceCount(uint64_t bytes) {
  return bytes > static_cast<uint64_t>(kFreeSpaceCap) ? kFreeSpaceCap : static_cast<int64_t>(bytes);
}

namespace {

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

}  // namespace

Dos::~Dos() = default;

int Dos::MapErrno(int err) {
  return DosErrorOfErrno(err);
}

int Dos::Resolve(std::string_view dos_path, std::string* host_path) {
  std::string dir, name;
  bool exists = false;
  return paths_.ResolveParts(dos_path, host_path, &dir, &name, &exists);
}

bool Dos::Ambiguous(std::string_view dos_path, std::vector<std::string>* candidates) {
  candidates->clear();
  paths_.StartCall();
  std::string hp, dir, name;
  bool exists = false;
  paths_.ResolveParts(dos_path, &hp, &dir, &name, &exists);
  const DosPaths::Ambiguity& a = paths_.LastAmbiguity();
  for (const std::string& c : a.candidates) candidates->push_back(JoinHostPath(a.dir, c));
  return !candidates->empty();
}


int Dos::Open(std::string_view path, OpenMode mode, int* handle) {
  *handle = -1;
  if (path.empty()) return dos_error::kFileNotFound;
  if (mode == OpenMode::kReplace || mode == OpenMode::kReplacePrivate) {
    std::string_view dir_text, last;
    const bool plain = SplitLast(path, &dir_text, &last) && IsAscii(last);
    for (;;) {
      paths_.StartCall();
      std::string hp, dir, name;
      struct stat st;
      bool found = false;
      bool check_name = false;
      if (plain) {
        if (int rc = paths_.ResolveDir(dir_text, &dir); rc != 0) return rc;
        name = std::string(last);
        const DirIndex::Names* held = dirs_.Held(dir);
        if (TakeReadFacts(JoinHostPath(dir, name), &st)) {
          found = true;  // read whole just now: a regular file, no link
        } else if (held != nullptr && !held->Find(name, nullptr)) {
          // Missing in every case as the directory's index last knew it:
          // taken as missing, and looked up again should the index be out
          // of date when the file is put in place.
          check_name = true;
        } else {
          const int err = fs_.LinkStat(JoinHostPath(dir, name), &st);
          found = err == 0;
          DirIndex::Names* index = nullptr;
          if (err == ENOENT && dirs_.Lookup(dir, name, &name, &index) && name != last)
            found = fs_.LinkStat(JoinHostPath(dir, name), &st) == 0;
        }
      } else {
        bool exists = false;
        if (int rc = paths_.ResolveParts(path, &hp, &dir, &name, &exists); rc != 0) return rc;
        found = exists && fs_.LinkStat(hp, &st) == 0;
      }
      if (found && S_ISDIR(st.st_mode)) return dos_error::kAccessDenied;
      // A device or a pipe is no file to replace: it is refused below, as
      // every open of what is not a regular file is.
      // A private file is its owner's alone, whatever the file replaced
      // allowed. Otherwise a replaced file keeps its access rights (a return
      // may be readable by its owner only); a new one, or one in place of a
      // link, gets the defaults.
      if (!found || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
        int rc;
        if (mode == OpenMode::kReplacePrivate) rc = OpenFresh(dir, name, 0600, -1, nullptr, found, check_name, handle);
        else if (!found || S_ISLNK(st.st_mode)) rc = OpenFresh(dir, name, 0666, -1, nullptr, found, check_name, handle);
        else rc = OpenFresh(dir, name, 0666, static_cast<int>(st.st_mode & 07777), &st, found, check_name, handle);
        if (rc == dos_error::kPathNotFound && paths_.Stale(ENOENT)) continue;
        return rc;
      }
      mode = OpenMode::kReadWrite;
      break;
    }
  }
  int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  switch (mode) {
    case OpenMode::kRead: flags |= O_RDONLY; break;
    case OpenMode::kReadWrite: flags |= O_RDWR; break;
    case OpenMode::kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case OpenMode::kReplace:
    case OpenMode::kReplacePrivate: break;  // above
  }
  int fd = -1;
  if (mode != OpenMode::kCreate) {
    std::string hp;
    int err = 0;
    if (int rc = OpenPath(path, flags, &hp, &fd, &err); rc != 0) return rc;
  } else {
    std::string_view dir_text, last;
    const bool plain = SplitLast(path, &dir_text, &last) && IsAscii(last);
    for (;;) {
      paths_.StartCall();
      std::string hp, dir, name;
      DirIndex::Names* index = nullptr;
      bool creates = false;
      if (!plain) {
        bool exists = false;
        if (int rc = paths_.ResolveParts(path, &hp, &dir, &name, &exists); rc != 0) return rc;
        creates = !exists;
        index = creates ? dirs_.BeginChange(dir) : nullptr;
      } else {
        if (int rc = paths_.ResolveDir(dir_text, &dir); rc != 0) return rc;
        name = std::string(last);
        // A name that exists in another case is that file.
        creates = !dirs_.Lookup(dir, name, &name, &index);
        if (creates) index = dirs_.ForChange(index);
        hp = JoinHostPath(dir, name);
      }
      if (int err = fs_.Open(hp, flags, 0666, &fd); err != 0) {
        if (paths_.Stale(err)) continue;
        return MapErrno(err);
      }
      if (creates) dirs_.EndChange(index, dir, name, std::string());
      Changed(JoinHostPath(dir, name));
      break;
    }
  }
  // A directory (it opens for reading), a FIFO or a device is no file.
  struct stat st;
  if (int rc = KeepOnlyRegular(fs_, fd, &st); rc != 0) return rc;
  files_.Add(fd, mode == OpenMode::kCreate ? 0 : mode == OpenMode::kRead ? static_cast<int64_t>(st.st_size) : -1,
             mode != OpenMode::kCreate);
  *handle = fd;
  return dos_error::kOk;
}

int Dos::OpenFresh(const std::string& dir, const std::string& name, unsigned create_mode, int keep_mode,
                   const struct stat* keep_owner, bool found, bool check_name, int* handle) {
  const long uid = keep_owner == nullptr ? -1 : static_cast<long>(keep_owner->st_uid);
  const long gid = keep_owner == nullptr ? -1 : static_cast<long>(keep_owner->st_gid);
  if (int rc = fresh_.Open(dir, name, create_mode, keep_mode, uid, gid, handle); rc != 0) return rc;
  FreshFile* fresh = fresh_.Find(*handle);
  fresh->found = found;
  fresh->check_name = check_name;
  files_.Add(*handle, 0, false);
  return dos_error::kOk;
}

int Dos::Expect(int handle, const FileIdentity* id) {
  FreshFile* fresh = fresh_.Find(handle);
  if (fresh == nullptr) return dos_error::kBadHandle;
  fresh->expect = true;
  fresh->expect_file = id != nullptr;
  if (id != nullptr) fresh->id = *id;
  return dos_error::kOk;
}

int Dos::SkipSync(int handle) {
  FreshFile* fresh = fresh_.Find(handle);
  if (fresh == nullptr) return dos_error::kBadHandle;
  fresh->sync = false;
  return dos_error::kOk;
}

int Dos::ReadWhole(std::string_view path, size_t limit, std::vector<uint8_t>* bytes,
                   FileIdentity* id) {
  bytes->clear();
  *id = FileIdentity();
  if (path.empty()) return dos_error::kFileNotFound;
  std::string hp;
  int fd = -1, err = 0;
  if (int rc = OpenPath(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, &hp, &fd, &err); rc != 0) return rc;
  struct stat st;
  if (int rc = KeepOnlyRegular(fs_, fd, &st); rc != 0) return rc;
  *id = IdentityOf(st);
  bytes->resize(std::min<size_t>(static_cast<size_t>(st.st_size), limit));
  size_t got = 0;
  if (int e = ReadUpTo(fs_, fd, bytes->data(), bytes->size(), &got); e != 0) {
    fs_.Close(fd);
    bytes->clear();
    return MapErrno(e);
  }
  bytes->resize(got);
  fs_.Close(fd);
  return dos_error::kOk;
}

DirLock Dos::LockDirectory(std::string_view path) {
  std::string hp;
  if (Resolve(path.empty() ? std::string_view(".") : path, &hp) != 0) return DirLock::kFailed;
  return locks_.Lock(hp);
}

int Dos::Read(int handle, void* buf, size_t n, size_t* got) { return files_.Read(handle, buf, n, got); }
int Dos::Write(int handle, const void* buf, size_t n, size_t* put) { return files_.Write(handle, buf, n, put); }
int Dos::Seek(int handle, int64_t offset) { return files_.Seek(handle, offset); }
int Dos::Size(int handle, int64_t* size) { return files_.Size(handle, size); }
int Dos::Sync(int handle) { return files_.Sync(handle); }

int Dos::Close(int handle) {
  if (!files_.Has(handle)) return dos_error::kBadHandle;
  if (FreshFile* fresh = fresh_.Find(handle); fresh != nullptr) {
    int rc = files_.Flush(handle);
    if (rc == 0) rc = fresh_.PutInPlace(handle, dirs_, &unsynced_dirs_, [this](const std::string& a, const std::string& b) {
      return ExchangeHostNames(a, b);
    });
    if (rc == 0 && (fresh->owner_lost || fresh->group_lost))
      owners_not_kept_.push_back({JoinHostPath(fresh->dir, fresh->name), fresh->owner_lost, fresh->group_lost});
    Changed(JoinHostPath(fresh->dir, fresh->name));
    if (int d = Discard(handle); rc == 0) rc = d;
    return rc;
  }
  files_.Remove(handle);
  return MapErrno(fs_.Close(handle));
}

int Dos::Discard(int handle) {
  if (fresh_.Find(handle) == nullptr) return Close(handle);
  fresh_.Drop(handle);
  files_.Remove(handle);
  return MapErrno(fs_.Close(handle));
}

int Dos::Erase(std::string_view path) {
  if (path.empty()) return dos_error::kFileNotFound;
  std::string_view dir_text, last;
  const bool plain = SplitLast(path, &dir_text, &last) && IsAscii(last);
  for (;;) {
    std::string hp, dir, name;
    DirIndex::Names* index = nullptr;
    if (!plain) {
      bool exists = false;
      if (int rc = paths_.ResolveParts(path, &hp, &dir, &name, &exists); rc != 0) return rc;
      index = dirs_.BeginChange(dir);
    } else {
      paths_.StartCall();
      if (int rc = paths_.ResolveDir(dir_text, &dir); rc != 0) return rc;
      name = std::string(last);
      dirs_.Lookup(dir, name, &name, &index);
      index = dirs_.ForChange(index);
      hp = JoinHostPath(dir, name);
    }
    // unlink refuses a directory (EISDIR: access denied) and removes a
    // symbolic link itself.
    Changed(hp);
    if (int err = fs_.Unlink(hp); err != 0) {
      if (paths_.Stale(err)) continue;
      return MapErrno(err);
    }
    dirs_.EndChange(index, dir, std::string(), name);
    return dos_error::kOk;
  }
}

int Dos::Rename(std::string_view from, std::string_view to) {
  if (from.empty()) return dos_error::kFileNotFound;
  if (to.empty()) return dos_error::kPathNotFound;
  std::string_view f = from, t = to;
  char df = SplitDrive(&f), dt = SplitDrive(&t);
  if ((df != 0 && df != 'C') || (dt != 0 && dt != 'C')) return dos_error::kInvalidDrive;
  for (bool retried = false;; retried = true) {
    std::string hf, ht, fdir, fname, tdir, tname;
    bool fexists = false, texists = false;
    if (int rc = paths_.ResolveParts(from, &hf, &fdir, &fname, &fexists); rc != 0) return rc;
    const bool from_cached = paths_.FromMemory();
    if (int rc = paths_.ResolveParts(to, &ht, &tdir, &tname, &texists); rc != 0) return rc;
    const bool to_cached = paths_.FromMemory();
    struct stat st;
    if (int err = fs_.LinkStat(hf, &st); err != 0) {
      if (!retried && (from_cached || to_cached) && (err == ENOENT || err == ENOTDIR)) {
        paths_.ForgetAll();
        continue;
      }
      return dos_error::kFileNotFound;
    }
    if (S_ISDIR(st.st_mode)) paths_.ForgetAll();  // paths through it move
    if (hf == ht) {
      // Only the letter case changes: take the new spelling.
      size_t cut = ht.find_last_of('/');
      size_t tcut = t.find_last_of("\\/");
      std::string_view last = tcut == std::string_view::npos ? t : t.substr(tcut + 1);
      tname = HostComponent(last);
      ht = (cut == std::string::npos ? std::string() : ht.substr(0, cut + 1)) + tname;
      if (ht == hf) return dos_error::kOk;
    } else if (texists || HostEntryExists(fs_, ht)) {
      return dos_error::kAccessDenied;  // DOS never renames over an existing name
    }
    DirIndex::Names* from_index = dirs_.BeginChange(fdir);
    DirIndex::Names* to_index = fdir == tdir ? from_index : dirs_.BeginChange(tdir);
    Changed(hf);
    Changed(ht);
    if (int err = fs_.Rename(hf, ht, RenameHow::kReplace); err != 0) return MapErrno(err);
    if (from_index == to_index) {
      dirs_.EndChange(from_index, fdir, tname, fname);
    } else {
      dirs_.EndChange(from_index, fdir, std::string(), fname);
      dirs_.EndChange(to_index, tdir, tname, std::string());
    }
    return dos_error::kOk;
  }
}

int Dos::ExchangeHostNames(const std::string& a, const std::string& b) {
  const int err = fs_.Rename(a, b, RenameHow::kExchange);
  if (err == 0) return dos_error::kOk;
  if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) return dos_error::kInvalidFunction;
  return MapErrno(err);
}

int Dos::Exchange(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return dos_error::kFileNotFound;
  std::string ha, hb, adir, aname, bdir, bname;
  bool aexists = false, bexists = false;
  if (int rc = paths_.ResolveParts(a, &ha, &adir, &aname, &aexists); rc != 0) return rc;
  if (int rc = paths_.ResolveParts(b, &hb, &bdir, &bname, &bexists); rc != 0) return rc;
  struct stat st;
  if (fs_.LinkStat(ha, &st) == 0 && S_ISDIR(st.st_mode)) paths_.ForgetAll();  // paths through it move
  if (fs_.LinkStat(hb, &st) == 0 && S_ISDIR(st.st_mode)) paths_.ForgetAll();
  // The names stay as they are: each index only takes its directory's new stamp.
  DirIndex::Names* a_index = dirs_.BeginChange(adir);
  DirIndex::Names* b_index = adir == bdir ? a_index : dirs_.BeginChange(bdir);
  Changed(ha);
  Changed(hb);
  const int rc = ExchangeHostNames(ha, hb);
  dirs_.EndChange(a_index, adir, std::string(), std::string());
  if (b_index != a_index) dirs_.EndChange(b_index, bdir, std::string(), std::string());
  return rc;
}

int Dos::Replace(std::string_view temp, std::string_view target) {
  std::string_view temp_dir, temp_last, target_dir, target_last;
  // Both names in one directory (the usual case): the temporary file by
  // its exact name, the target by one look at the index just before the
  // rename.
  const bool together = SplitLast(temp, &temp_dir, &temp_last) && SplitLast(target, &target_dir, &target_last) &&
                        temp_dir == target_dir && IsAscii(temp_last) && IsAscii(target_last);
  for (bool retried = false;; retried = true) {
    std::string ht, hg, tdir, tname, gdir, gname;
    bool cached = false;
    if (together) {
      paths_.StartCall();
      if (int rc = paths_.ResolveDir(temp_dir, &tdir); rc != 0) return rc;
      cached = paths_.FromMemory();
      gdir = tdir;
      tname = std::string(temp_last);
      gname = std::string(target_last);
    } else {
      bool texists = false, gexists = false;
      if (int rc = paths_.ResolveParts(temp, &ht, &tdir, &tname, &texists); rc != 0) return rc;
      cached = paths_.FromMemory();
      if (int rc = paths_.ResolveParts(target, &hg, &gdir, &gname, &gexists); rc != 0) return rc;
      cached = cached || paths_.FromMemory();
    }
    if (together) ht = JoinHostPath(tdir, tname);
    constexpr int kTempFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = -1;
    int err = fs_.Open(ht, kTempFlags, 0, &fd);
    DirIndex::Names* index = nullptr;
    if (err == ENOENT && together && dirs_.Lookup(tdir, tname, &tname, &index) && tname != temp_last) {
      ht = JoinHostPath(tdir, tname);
      err = fs_.Open(ht, kTempFlags, 0, &fd);
    }
    if (err != 0) {
      if (!retried && cached && (err == ENOENT || err == ENOTDIR) && !IsHostDirectory(fs_, tdir)) {
        paths_.ForgetAll();
        continue;
      }
      return MapErrno(err);
    }
    if (struct stat st; KeepOnlyRegular(fs_, fd, &st) != 0) return dos_error::kAccessDenied;
    err = fs_.Sync(fd);
    fs_.Close(fd);
    if (err != 0) return MapErrno(err);
    DirIndex::Names* temp_index = nullptr;
    if (together) {
      // The target's host name (another letter case keeps its name).
      dirs_.Lookup(gdir, gname, &gname, &temp_index);
      temp_index = dirs_.ForChange(temp_index);
      hg = JoinHostPath(gdir, gname);
    } else {
      temp_index = dirs_.BeginChange(tdir);
    }
    DirIndex::Names* target_index = tdir == gdir ? temp_index : dirs_.BeginChange(gdir);
    Changed(ht);
    Changed(hg);
    if (int e = fs_.Rename(ht, hg, RenameHow::kReplace); e != 0) return MapErrno(e);
    if (ht != hg) {
      if (temp_index == target_index) {
        dirs_.EndChange(temp_index, tdir, gname, tname);
      } else {
        dirs_.EndChange(temp_index, tdir, std::string(), tname);
        dirs_.EndChange(target_index, gdir, gname, std::string());
      }
    }
    // The rename itself is made durable with the directory's next sync.
    size_t cut = hg.find_last_of('/');
    unsynced_dirs_.insert(cut == std::string::npos ? "." : (cut == 0 ? "/" : hg.substr(0, cut)));
    return dos_error::kOk;
  }
}

int Dos::SyncDirectories() {
  int first = dos_error::kOk;
  for (const std::string& dir : unsynced_dirs_) {
    const int rc = SyncHostDirectory(fs_, dir);
    if (first == dos_error::kOk) first = rc;
  }
  unsynced_dirs_.clear();
  return first;
}

int Dos::StatPath(std::string_view path, std::string* hp, struct stat* st) {
  std::string_view dir_text, last;
  const bool plain = SplitLast(path, &dir_text, &last) && IsAscii(last);
  for (;;) {
    if (!plain) {
      if (int rc = Resolve(path, hp); rc != 0) return rc;
    } else {
      paths_.StartCall();
      std::string dir, name(last);
      if (int rc = paths_.ResolveDir(dir_text, &dir); rc != 0) return rc;
      // The exact name first, unless the index of the directory has it
      // only in another case or not at all: then the index is asked (one
      // look at the directory's stamp) instead of the name.
      bool asked = false;
      if (DirIndex::Names* held = dirs_.Held(dir); held != nullptr) {
        if (!held->Has(name)) {
          asked = true;
          DirIndex::Names* index = nullptr;
          if (!dirs_.Lookup(dir, name, &name, &index) && index != nullptr)
            return dos_error::kFileNotFound;  // the directory is there, the name is not
        }
      }
      *hp = JoinHostPath(dir, name);
      if (int err = fs_.Stat(*hp, st); err == 0) {
        return dos_error::kOk;
      } else if (err != ENOENT || asked) {
        if (paths_.Stale(err)) continue;
        return MapErrno(err);
      }
      DirIndex::Names* index = nullptr;
      if (dirs_.Lookup(dir, name, &name, &index)) {
        if (name != last) *hp = JoinHostPath(dir, name);
      } else if (index != nullptr) {
        return dos_error::kFileNotFound;
      }
    }
    const int err = fs_.Stat(*hp, st);
    if (err == 0) return dos_error::kOk;
    if (paths_.Stale(err)) continue;
    return MapErrno(err);
  }
}

int Dos::GetAttr(std::string_view path, uint8_t* attr) {
  *attr = 0;
  if (path.empty()) return dos_error::kFileNotFound;
  std::string hp;
  struct stat st;
  if (int rc = StatPath(path, &hp, &st); rc != 0) return rc;
  uint8_t a = S_ISDIR(st.st_mode) ? dos_attr::kDirectory : dos_attr::kArchive;
  if (IsHostReadOnly(fs_, hp, st)) a |= dos_attr::kReadOnly;
  size_t cut = hp.find_last_of('/');
  std::string_view name = cut == std::string::npos ? std::string_view(hp) : std::string_view(hp).substr(cut + 1);
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= dos_attr::kHidden;
  *attr = a;
  return dos_error::kOk;
}

bool Dos::IsExecutable(std::string_view path) {
  std::string hp;
  if (path.empty() || Resolve(path, &hp) != 0) return false;
  struct stat st;
  return fs_.Stat(hp, &st) == 0 && S_ISREG(st.st_mode) && fs_.Access(hp, X_OK) == 0;
}

namespace {
FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::kDevice;
  return FileKind::kOther;
}
}  // namespace

int Dos::Kind(std::string_view path, FileKind* kind) {
  *kind = FileKind::kOther;
  if (path.empty()) return dos_error::kFileNotFound;
  std::string hp;
  struct stat st;
  if (int rc = StatPath(path, &hp, &st); rc != 0) return rc;
  *kind = KindOf(st.st_mode);
  return dos_error::kOk;
}

std::string_view KindName(FileKind kind) {
  switch (kind) {
    case FileKind::kRegular: return "a file";
    case FileKind::kDirectory: return "a directory";
    case FileKind::kFifo: return "a FIFO";
    case FileKind::kDevice: return "a device";
    case FileKind::kOther: break;
  }
  return "something other than a file";
}

int Dos::ReadWholeFile(std::string_view path, int64_t limit, FileKind* kind, int64_t* size,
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
  if (int rc = OpenPath(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, &hp, &fd, &err);
      rc != 0) {
    if (err == 0 || err == ENOENT || err == ENOTDIR) return rc;
    // A link, or what cannot be opened so: its kind is asked first, and
    // only a regular file is opened.
    struct stat st;
    if (int e = fs_.Stat(hp, &st); e != 0) return MapErrno(e);
    *kind = KindOf(st.st_mode);
    *size = static_cast<int64_t>(st.st_size);
    if (*kind != FileKind::kRegular || *size > limit) return dos_error::kOk;
    if (int e = fs_.Open(hp, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0, &fd); e != 0) return MapErrno(e);
    return ReadOpenFile(fd, limit, kind, size, bytes, id, nullptr);
  }
  // The name itself (no link) held what was opened: what it is and its
  // access rights are known for a fresh file that replaces it next.
  ReadFacts facts;
  const int rc = ReadOpenFile(fd, limit, kind, size, bytes, id, &facts);
  if (rc == dos_error::kOk && *kind == FileKind::kRegular) {
    facts.host_path = hp;
    read_facts_ = std::move(facts);
  }
  return rc;
}

int Dos::OpenPath(std::string_view path, int flags, std::string* hp, int* fd, int* err) {
  *fd = -1;
  *err = 0;
  std::string_view dir_text, last;
  const bool plain = SplitLast(path, &dir_text, &last) && IsAscii(last);
  auto open_host = [this, flags, fd](const std::string& p) { return fs_.Open(p, flags, 0, fd); };
  for (;;) {
    paths_.StartCall();
    if (plain) {
      std::string dir;
      if (int rc = paths_.ResolveDir(dir_text, &dir); rc != 0) return rc;
      *hp = JoinHostPath(dir, std::string(last));
      *err = open_host(*hp);
      if (*err == ENOENT) {
        // The exact name is missing: another case, by the directory's index.
        DirIndex::Names* index = nullptr;
        std::string entry;
        if (dirs_.Lookup(dir, std::string(last), &entry, &index)) {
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
    if (paths_.Stale(*err)) continue;
    return MapErrno(*err);
  }
}

int Dos::ReadOpenFile(int fd, int64_t limit, FileKind* kind, int64_t* size, std::vector<uint8_t>* bytes,
                      FileIdentity* id, ReadFacts* facts) {
  struct stat st;
  int rc = dos_error::kOk;
  if (int err = fs_.FileStat(fd, &st); err != 0) {
    rc = MapErrno(err);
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
    if (int e = ReadUpTo(fs_, fd, bytes->data(), bytes->size(), &got); e != 0) rc = MapErrno(e);
    bytes->resize(rc == 0 ? got : 0);
    if (rc != 0 && id != nullptr) *id = FileIdentity();
  }
  fs_.Close(fd);
  return rc;
}

std::vector<Dos::OwnerNotKept> Dos::TakeOwnersNotKept() {
  std::vector<OwnerNotKept> out;
  out.swap(owners_not_kept_);
  return out;
}

bool Dos::KeepsOwner(std::string_view path) {
  std::string hp;
  struct stat st;
  if (path.empty() || StatPath(path, &hp, &st) != 0 || !S_ISREG(st.st_mode) || ::geteuid() == 0) return true;
  return st.st_uid == ::geteuid() && InGroup(static_cast<unsigned>(st.st_gid));
}

bool Dos::TakeReadFacts(const std::string& host_path, struct stat* st) {
  if (read_facts_.host_path.empty() || read_facts_.host_path != host_path) return false;
  st->st_mode = static_cast<mode_t>(read_facts_.mode);
  st->st_uid = static_cast<uid_t>(read_facts_.uid);
  st->st_gid = static_cast<gid_t>(read_facts_.gid);
  read_facts_ = ReadFacts();
  return true;
}

void Dos::Changed(const std::string& host_path) {
  if (!read_facts_.host_path.empty() && IsBelow(read_facts_.host_path, host_path)) read_facts_ = ReadFacts();
}

int Dos::MakeDirectory(std::string_view path) {
  std::string hp, dir, name;
  bool exists = false;
  if (path.empty()) return dos_error::kPathNotFound;
  if (int rc = paths_.ResolveParts(path, &hp, &dir, &name, &exists); rc != 0) return rc;
  if (exists) return dos_error::kAccessDenied;  // the name is taken (in any case)
  DirIndex::Names* index = dirs_.BeginChange(dir);
  Changed(hp);
  if (int err = fs_.MakeDir(hp, 0777); err != 0) return err == ENOENT ? dos_error::kPathNotFound : MapErrno(err);
  dirs_.EndChange(index, dir, name, std::string());
  // A resolution through this directory may now find the new name exactly.
  paths_.ForgetBelow(dir);
  return dos_error::kOk;
}

int Dos::MakeDirectories(std::string_view path) {
  if (path.empty()) return dos_error::kPathNotFound;
  std::string_view rest = path;
  char drive = SplitDrive(&rest);
  if (drive != 0 && drive != 'C') return dos_error::kInvalidDrive;
  const size_t skip = path.size() - rest.size();  // the drive
  // Each prefix of the path that ends a component, shortest first.
  for (size_t i = 0; i < rest.size();) {
    while (i < rest.size() && IsDosSeparator(rest[i])) ++i;
    size_t start = i;
    while (i < rest.size() && !IsDosSeparator(rest[i])) ++i;
    if (i == start) break;
    std::string_view prefix = path.substr(0, skip + i);
    uint8_t attr = 0;
    if (GetAttr(prefix, &attr) == 0) {
      if (!(attr & dos_attr::kDirectory)) return dos_error::kAccessDenied;
      continue;
    }
    int rc = MakeDirectory(prefix);
    // Another process may have made it a moment ago.
    if (rc != 0 && !(GetAttr(prefix, &attr) == 0 && (attr & dos_attr::kDirectory))) return rc;
  }
  return dos_error::kOk;
}

int Dos::MakeTempDirectory(std::string_view prefix, std::string* path) {
  path->clear();
  std::string_view rest = prefix;
  char drive = SplitDrive(&rest);
  if (drive != 0 && drive != 'C') return dos_error::kInvalidDrive;
  size_t cut = rest.find_last_of("\\/");
  std::string_view dir_part = prefix.substr(0, prefix.size() - rest.size());
  std::string_view name_part = rest;
  if (cut != std::string_view::npos) {
    dir_part = prefix.substr(0, prefix.size() - rest.size() + cut + 1);
    name_part = rest.substr(cut + 1);
  }
  std::string hdir;
  if (int rc = Resolve(dir_part, &hdir); rc != 0) return rc;
  if (!IsHostDirectory(fs_, hdir)) return dos_error::kPathNotFound;
  const std::string name = HostComponent(name_part) + "XXXXXX";
  std::string tmpl = JoinHostPath(hdir, name);
  DirIndex::Names* index = dirs_.BeginChange(hdir);
  if (int err = fs_.MakeTempDir(&tmpl); err != 0)  // mode 0700
    return err == ENOENT ? dos_error::kPathNotFound : MapErrno(err);
  dirs_.EndChange(index, hdir, tmpl.substr(tmpl.size() - name.size()), std::string());
  *path = std::move(tmpl);
  return dos_error::kOk;
}

int Dos::Identify(std::string_view path, FileIdentity* id) {
  *id = FileIdentity();
  if (path.empty()) return dos_error::kFileNotFound;
  std::string hp;
  struct stat st;
  if (int rc = StatPath(path, &hp, &st); rc != 0) return rc;
  *id = IdentityOf(st);
  return dos_error::kOk;
}

int Dos::ListDirectory(std::string_view dir, std::vector<DirEntry>* entries) {
  entries->clear();
  std::string hdir;
  if (int rc = Resolve(dir, &hdir); rc != 0) return rc;
  return ListHostDirectory(hdir, entries, fs_);
}

int Dos::KeepFolder(std::string_view parent, std::string_view name, bool make, std::string* host_dir) {
  host_dir->clear();
  paths_.StartCall();
  while (parent.size() > 1 && (parent.back() == '\\' || parent.back() == '/') && parent[parent.size() - 2] != ':')
    parent.remove_suffix(1);
  std::string dir;
  if (int rc = paths_.ResolveDir(parent, &dir); rc != 0) return rc;
  const std::string want(name);
  const std::string hp = JoinHostPath(dir, want);
  struct stat st;
  if (int err = fs_.LinkStat(hp, &st); err == 0) {
    if (!S_ISDIR(st.st_mode)) return dos_error::kAccessDenied;
    *host_dir = hp;
    return dos_error::kOk;
  } else if (err != ENOENT) {
    return DosErrorOfErrno(err);
  }
  // Only a name of another letter case: the programs that match names in
  // any case would take that one for it.
  std::vector<DirEntry> entries;
  if (int rc = ListHostDirectory(dir, &entries, fs_); rc != 0) return rc;
  for (const DirEntry& e : entries)
    if (e.host_name.size() == want.size() && ::strncasecmp(e.host_name.c_str(), want.c_str(), want.size()) == 0)
      return dos_error::kAccessDenied;
  if (!make) return dos_error::kFileNotFound;
  struct stat parent_st;
  if (int err = fs_.Stat(HostDirArg(dir), &parent_st); err != 0) return DosErrorOfErrno(err);
  DirIndex::Names* index = dirs_.BeginChange(dir);
  Changed(hp);
  if (int err = fs_.MakeDir(hp, 0700); err != 0) return DosErrorOfErrno(err);
  dirs_.EndChange(index, dir, want, std::string());
  paths_.ForgetBelow(dir);
  // The access rights of the directory it is made in, whatever the umask.
  if (int err = fs_.Chmod(hp, parent_st.st_mode & 07777); err != 0) return DosErrorOfErrno(err);
  if (int rc = SyncHostDirectory(fs_, dir); rc != 0) return rc;
  *host_dir = hp;
  return dos_error::kOk;
}

int Dos::KeepCopy(std::string_view path, const FileIdentity& id, std::span<const uint8_t> bytes,
                  const std::string& host_dir, const std::string& name, bool* kept) {
  *kept = false;
  std::string hp;
  if (int rc = Resolve(path, &hp); rc != 0) return rc;
  const std::string to = JoinHostPath(host_dir, name);
  struct stat st;
  if (fs_.LinkStat(to, &st) == 0) return dos_error::kOk;  // kept before: never replaced
  if (int err = fs_.LinkStat(hp, &st); err != 0) return DosErrorOfErrno(err);
  Changed(to);
  bool linked = false;
  if (S_ISREG(st.st_mode) && st.st_nlink == 1 && IdentityOf(st) == id) {
    const int err = fs_.Link(hp, to);
    if (err == 0) {
      linked = true;
    } else if (err == EEXIST) {
      return dos_error::kOk;
    } else if (err != EPERM && err != EXDEV && err != ENOTSUP && err != EMLINK && err != EACCES) {
      return DosErrorOfErrno(err);
    }
  }
  if (linked) {
    // Checked: the kept name holds the very file read.
    struct stat kst;
    if (fs_.LinkStat(to, &kst) != 0 || !(IdentityOf(kst) == id)) {
      fs_.Unlink(to);
      return dos_error::kFileChanged;
    }
    *kept = true;
    return dos_error::kOk;
  }
  int fd = -1;
  if (int err = fs_.Open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600, &fd); err != 0)
    return err == EEXIST ? dos_error::kOk : DosErrorOfErrno(err);
  int rc = WriteAll(fs_, fd, bytes.data(), bytes.size());
  if (rc == 0) rc = DosErrorOfErrno(fs_.FileChmod(fd, st.st_mode & 07777));
  if (rc == 0) rc = DosErrorOfErrno(fs_.DataSync(fd));
  struct stat kst;
  if (rc == 0 && (fs_.FileStat(fd, &kst) != 0 || static_cast<size_t>(kst.st_size) != bytes.size()))
    rc = dos_error::kDiskWrite;
  fs_.Close(fd);
  if (rc != 0) {
    fs_.Unlink(to);
    return rc;
  }
  *kept = true;
  return dos_error::kOk;
}

bool Dos::IsRegularHostFile(const std::string& host_path) {
  struct stat st;
  return fs_.LinkStat(host_path, &st) == 0 && S_ISREG(st.st_mode);
}

int Dos::AppendAndSyncFolder(const std::string& host_dir, const std::string& name, std::string_view line) {
  const std::string to = JoinHostPath(host_dir, name);
  Changed(to);
  int fd = -1;
  if (int err = fs_.Open(to, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600, &fd); err != 0)
    return DosErrorOfErrno(err);
  int rc = WriteAll(fs_, fd, reinterpret_cast<const uint8_t*>(line.data()), line.size());
  if (int err = fs_.Close(fd); err != 0 && rc == 0) rc = DosErrorOfErrno(err);
  if (rc != 0) return rc;
  return SyncHostDirectory(fs_, host_dir);
}

int Dos::LinkNoReplace(std::string_view from, std::string_view to) {
  std::string from_hp, to_hp;
  if (int rc = Resolve(from, &from_hp); rc != 0) return rc;
  if (int rc = Resolve(to, &to_hp); rc != 0) return rc;
  Changed(to_hp);
  // link() makes a link to a symbolic link itself, never to what it leads to.
  const int err = fs_.Link(from_hp, to_hp);
  if (err == 0) return dos_error::kOk;
  if (err == EEXIST) return dos_error::kAccessDenied;
  if (err != EPERM && err != EXDEV && err != ENOTSUP && err != EMLINK) return DosErrorOfErrno(err);
  Changed(from_hp);
  const int moved = fs_.Rename(from_hp, to_hp, RenameHow::kNoReplace);
  return moved == EEXIST ? dos_error::kAccessDenied : DosErrorOfErrno(moved);
}

int Dos::TryCreateIn(std::string_view dir, std::string* host_dir) {
  paths_.StartCall();
  while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/') && dir.size() > 1 && dir[dir.size() - 2] != ':')
    dir.remove_suffix(1);
  std::string hp;
  if (int rc = paths_.ResolveDir(dir, &hp); rc != 0) return rc;
  if (host_dir != nullptr) *host_dir = hp.empty() ? "." : hp;
  int fd = -1;
  if (int rc = fresh_.Open(hp, "probe", 0600, -1, -1, -1, &fd); rc != 0) return rc;
  fresh_.Drop(fd);
  fs_.Close(fd);
  return dos_error::kOk;
}

int Dos::CreatePrivateTemp(std::string_view near_path, int* handle, std::string* temp_path) {
  *handle = -1;
  temp_path->clear();
  std::string hp, dir, name;
  bool exists = false;
  if (int rc = paths_.ResolveParts(near_path, &hp, &dir, &name, &exists); rc != 0) return rc;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string fresh = FreshName(name);
    const std::string full = JoinHostPath(dir, fresh);
    DirIndex::Names* index = dirs_.BeginChange(dir);
    int fd = -1;
    if (int err = fs_.Open(full, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600, &fd); err != 0) {
      if (err == EEXIST) continue;
      return MapErrno(err);
    }
    dirs_.EndChange(index, dir, fresh, std::string());
    files_.Add(fd, 0, false);
    *handle = fd;
    *temp_path = full;
    return dos_error::kOk;
  }
  return dos_error::kAccessDenied;
}

int CopyFile(Dos& dos, std::string_view from, std::string_view to) {
  int in = -1, out = -1;
  int rc = dos.Open(from, OpenMode::kRead, &in);
  if (rc != dos_error::kOk) return rc;
  rc = dos.Open(to, OpenMode::kCreate, &out);
  std::string buf(65536, '\0');
  while (rc == dos_error::kOk) {
    size_t got = 0, put = 0;
    rc = dos.Read(in, buf.data(), buf.size(), &got);
    if (rc != dos_error::kOk || got == 0) break;
    rc = dos.Write(out, buf.data(), got, &put);
    if (rc == dos_error::kOk && put != got) rc = dos_error::kDiskWrite;
  }
  dos.Close(in);
  if (out >= 0) {
    const int rc2 = dos.Close(out);
    if (rc == dos_error::kOk) rc = rc2;
  }
  return rc;
}

std::string LocalDateTime() { return LocalDateTime(static_cast<int64_t>(::time(nullptr))); }

std::string LocalDateTime(int64_t seconds) {
  const time_t now = static_cast<time_t>(seconds);
  struct tm t;
  ::localtime_r(&now, &t);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &t);
  return buf;
}

int Dos::RemoveLeftovers(std::string_view dir, int* removed) {
  *removed = 0;
  std::string hp;
  if (int rc = Resolve(dir.empty() ? std::string_view(".") : dir, &hp); rc != 0) return rc;
  std::vector<std::string> names;
  if (int err = fs_.ListDir(HostDirArg(hp), &names); err != 0) return MapErrno(err);
  const uid_t me = ::geteuid();
  for (const std::string& name : names) {
    if (!IsFreshName(name)) continue;
    const std::string path = JoinHostPath(hp, name);
    struct stat st;
    if (fs_.LinkStat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me) continue;
    if (fs_.Unlink(path) == 0) ++*removed;
  }
  if (*removed > 0) Changed(hp);
  return dos_error::kOk;
}

int Dos::RemoveTree(std::string_view path) {
  if (path.empty()) return dos_error::kPathNotFound;
  std::string hp;
  if (int rc = Resolve(path, &hp); rc != 0) return rc == dos_error::kPathNotFound ? 0 : rc;
  struct stat st;
  if (int err = fs_.LinkStat(hp, &st); err != 0) return err == ENOENT ? dos_error::kOk : MapErrno(err);
  // The parent's index loses the name; what was remembered of the tree
  // itself goes (a scratch tree made and removed for each return must not
  // cost the other directories their indexes).
  const size_t cut = hp.find_last_of('/');
  const std::string parent = cut == std::string::npos ? std::string() : (cut == 0 ? "/" : hp.substr(0, cut));
  const std::string name = cut == std::string::npos ? hp : hp.substr(cut + 1);
  DirIndex::Names* index = dirs_.BeginChange(parent);
  Changed(hp);
  const int err = fs_.RemoveTree(hp);  // removes symbolic links, never follows them
  dirs_.ForgetBelow(hp);
  paths_.ForgetBelow(hp);
  if (err != 0) {
    dirs_.Clear();  // removed in part: read again where needed
    return MapErrno(err);
  }
  if (dirs_.Holds(index))
    dirs_.EndChange(index, parent, std::string(), name);
  return dos_error::kOk;
}

int Dos::FindFirst(std::string_view pattern, uint8_t search_attr, SearchRec* rec) {
  rec->name.clear();
  rec->attr = 0;
  rec->size = 0;
  rec->pending.clear();
  rec->pending_attr.clear();
  rec->pending_size.clear();
  std::string_view rest = pattern;
  char drive = SplitDrive(&rest);
  if (drive != 0 && drive != 'C') return dos_error::kInvalidDrive;
  size_t cut = rest.find_last_of("\\/");
  std::string dir_part = std::string(pattern.substr(0, pattern.size() - rest.size()));
  std::string_view name_pat = rest;
  if (cut != std::string_view::npos) {
    dir_part += std::string(rest.substr(0, cut + 1));
    name_pat = rest.substr(cut + 1);
  }
  std::string hdir;
  if (int rc = Resolve(dir_part, &hdir); rc != 0) return rc;
  if (!IsHostDirectory(fs_, hdir)) return dos_error::kPathNotFound;
  return SearchHostDirectory(hdir, name_pat, search_attr, rec, fs_);
}

int Dos::FindNext(SearchRec* rec) { return NextSearchEntry(rec); }

int64_t Dos::FreeSpace(std::string_view path) {
  std::string_view rest = path;
  char drive = SplitDrive(&rest);
  if (drive != 0 && drive != 'C') return -1;
  std::string hp;
  if (Resolve(path, &hp) != 0) {
    hp = rest.empty() || !IsDosSeparator(rest.front()) ? "." : "/";
  }
  // A directory that does not exist yet lives on the file system of its
  // nearest existing ancestor.
  while (!IsHostDirectory(fs_, hp)) {
    size_t cut = hp.find_last_of('/');
    if (cut == std::string::npos) {
      hp = ".";
      break;
    }
    hp = cut == 0 ? "/" : hp.substr(0, cut);
  }
  uint64_t bytes = 0;
  if (fs_.FreeBytes(hp, &bytes) != 0) return -1;
  return DosFreeSpaceCount(bytes);
}

int Dos::CurrentDir(char drive, std::string* dir) {
  if (drive != 0 && AsciiUpper(drive) != 'C') return dos_error::kInvalidDrive;
  std::string cwd;
  if (int err = fs_.CurrentDir(&cwd); err != 0) return MapErrno(err);
  std::string cp;
  if (!HostToCp437(cwd, &cp)) cp = cwd;
  for (char& c : cp)
    if (c == '/') c = '\\';
  *dir = "C:" + cp;
  return dos_error::kOk;
}

std::string Dos::GetEnv(std::string_view name) { return fs_.GetEnv(std::string(name)); }

std::string Dos::OwnProgramPath() { return fs_.OwnProgramPath(); }

Dos& HostDos() {
  static Dos dos;
  return dos;
}

}  // namespace host
