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

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "host/codepage.h"
#include "host/dirsearch.h"
#include "host/doskeep.h"
#include "host/dosdirs.h"
#include "host/dosread.h"
#include "host/errnomap.h"

namespace host {

namespace {

// Carries out the DOS file calls on host files, turning DOS paths into host directories and names,
// and errno values into DOS error codes. The state in s_ is shared by the calls: remembered paths,
// directory indexes, open handles and fresh files waiting to be put in place. A call that adds or
// removes a name opens a change on the directory's index, does the host operation and then ends
// the change. A replacing Open writes to a fresh file, which Close puts in place and Discard gives
// up. Larger jobs go to free functions that take s_.
constexpr int64_t kFreeSpaceCap = 2147483647;


}  // namespace

// The comparison is made unsigned and before the cast, so a count beyond the signed 64-bit range
// is capped too and cannot turn negative. 3000000000 bytes come back as 2147483647, while 1000000
// stays as it is.
int64_t DosFreeSpaceCount(uint64_t bytes) {
  return bytes > static_cast<uint64_t>(kFreeSpaceCap) ? kFreeSpaceCap : static_cast<int64_t>(bytes);
}

namespace {




}  // namespace

Dos::~Dos() = default;

int Dos::MapErrno(int err) {
  return DosErrorOfErrno(err);
}

// Zero does not mean that the file exists: ResolveParts reports that in a separate flag, which is
// dropped here together with the directory and the name. A caller that cares has to look at the
// host path, as IsExecutable does.
int Dos::Resolve(std::string_view dos_path, std::string* host_path) {
  std::string dir, name;
  bool exists = false;
  return s_.paths.ResolveParts(dos_path, host_path, &dir, &name, &exists);
}

// Resolves the path again for the record ResolveParts leaves in LastAmbiguity. The return code is
// ignored because the candidate list alone gives the answer. Candidates are bare names, so each is
// joined to the directory in which the clash was found.
bool Dos::Ambiguous(std::string_view dos_path, std::vector<std::string>* candidates) {
  candidates->clear();
  s_.paths.StartCall();
  std::string hp, dir, name;
  bool exists = false;
  s_.paths.ResolveParts(dos_path, &hp, &dir, &name, &exists);
  const DosPaths::Ambiguity& a = s_.paths.LastAmbiguity();
  for (const std::string& c : a.candidates) candidates->push_back(JoinHostPath(a.dir, c));
  return !candidates->empty();
}


int Dos::Open(std::string_view path, OpenMode mode, int* handle) {
  *handle = -1;
  if (path.empty()) return dos_error::kFileNotFound;
  // OpenReplace does the whole job for both replacing modes unless it sets in_place. It does so
  // for a target that is neither a directory, a regular file nor a link; the call then goes on as
  // a read-write open, so that KeepOnlyRegular gives the refusal.
  if (mode == OpenMode::kReplace || mode == OpenMode::kReplacePrivate) {
    bool in_place = false;
    const int rc = OpenReplace(path, mode, handle, &in_place);
    if (!in_place) return rc;
    mode = OpenMode::kReadWrite;
  }
  // The file is opened before its type is known, so the flags provide for special files. Without
  // O_NONBLOCK a FIFO could hold up the call until its other end is opened, and without O_NOCTTY a
  // terminal could become the controlling one. O_CLOEXEC keeps the descriptor out of programs
  // executed later.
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
    if (int rc = s_.OpenPath(path, flags, &hp, &fd, &err); rc != 0) return rc;
  } else if (int rc = CreateInPlace(path, flags, &fd); rc != 0) {
    return rc;
  }
  // A directory (it opens for reading), a FIFO or a device is no file.
  struct stat st;
  if (int rc = KeepOnlyRegular(s_.fs, fd, &st); rc != 0) return rc;
  // The handle table gets 0 for a file just truncated and the size found by KeepOnlyRegular for
  // one opened for reading. A read-write handle gets -1 in place of a size.
  s_.files.Add(fd, mode == OpenMode::kCreate ? 0 : mode == OpenMode::kRead ? static_cast<int64_t>(st.st_size) : -1,
               mode != OpenMode::kCreate);
  *handle = fd;
  return dos_error::kOk;
}

// Finds out what the target name stands for now, then opens a fresh file for it; the target itself
// is left alone until Close. A plain ASCII last component needs only its directory resolved and is
// then looked up by the cheapest means that can answer. Other names go through ResolveParts.
int Dos::OpenReplace(std::string_view path, OpenMode mode, int* handle, bool* in_place) {
  std::string_view dir_text, last;
  const bool plain = SplitLast(path, &dir_text, &last) && IsAscii(last);
  for (;;) {
    s_.paths.StartCall();
    std::string hp, dir, name;
    struct stat st;
    bool found = false;
    bool check_name = false;
    if (plain) {
      if (int rc = s_.paths.ResolveDir(dir_text, &dir); rc != 0) return rc;
      name = std::string(last);
      const DirIndex::Names* held = s_.dirs.Held(dir);
      if (s_.TakeReadFacts(JoinHostPath(dir, name), &st)) {
        found = true;  // read whole just now: a regular file, no link
      } else if (held != nullptr && !held->Find(name, nullptr)) {
        // Missing in every case as the directory's index last knew it:
        // taken as missing, and looked up again should the index be out
        // of date when the file is put in place.
        check_name = true;
      } else {
        const int err = s_.fs.LinkStat(JoinHostPath(dir, name), &st);
        found = err == 0;
        DirIndex::Names* index = nullptr;
        // The exact spelling is missing, so the index is asked for another letter case. If
        // REPORT.TXT is requested and the host has Report.txt, name becomes Report.txt and that
        // file is the one replaced. If the index returns the spelling already tried, a second
        // LinkStat would tell nothing new.
        if (err == ENOENT && s_.dirs.Lookup(dir, name, &name, &index) && name != last)
          found = s_.fs.LinkStat(JoinHostPath(dir, name), &st) == 0;
      }
    } else {
      bool exists = false;
      if (int rc = s_.paths.ResolveParts(path, &hp, &dir, &name, &exists); rc != 0) return rc;
      found = exists && s_.fs.LinkStat(hp, &st) == 0;
    }
    if (found && S_ISDIR(st.st_mode)) return dos_error::kAccessDenied;
    if (found && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
      // A device or a pipe is no file to replace: it is refused as every
      // open of what is not a regular file is.
      *in_place = true;
      return dos_error::kOk;
    }
    // A private file is its owner's alone, whatever the file replaced
    // allowed. Otherwise a replaced file keeps its access rights (a return
    // may be readable by its owner only); a new one, or one in place of a
    // link, gets the defaults.
    int rc;
    // The calls differ in the rights they pass on: 0600 with nothing kept, 0666 with nothing kept,
    // or those of the old file. In the last case the mask cuts the type bits off st_mode, so
    // 0100640 gives 0640.
    if (mode == OpenMode::kReplacePrivate) rc = OpenFresh(dir, name, 0600, -1, nullptr, found, check_name, handle);
    else if (!found || S_ISLNK(st.st_mode)) rc = OpenFresh(dir, name, 0666, -1, nullptr, found, check_name, handle);
    else rc = OpenFresh(dir, name, 0666, static_cast<int>(st.st_mode & 07777), &st, found, check_name, handle);
    // A missing directory may only mean that its remembered path is out of date. The whole lookup
    // is then repeated, because found, st and name were learned from the old directory.
    if (rc == dos_error::kPathNotFound && s_.paths.Stale(ENOENT)) continue;
    return rc;
  }
}

// Opens the file for kCreate. The index change has to begin before the host open, since it needs a
// look at the directory from before the new name appears. When the name exists already, no change
// is begun or ended, because truncating a file leaves the directory's names as they are.
int Dos::CreateInPlace(std::string_view path, int flags, int* fd) {
  std::string_view dir_text, last;
  const bool plain = SplitLast(path, &dir_text, &last) && IsAscii(last);
  for (;;) {
    s_.paths.StartCall();
    std::string hp, dir, name;
    DirIndex::Names* index = nullptr;
    bool creates = false;
    if (!plain) {
      bool exists = false;
      if (int rc = s_.paths.ResolveParts(path, &hp, &dir, &name, &exists); rc != 0) return rc;
      creates = !exists;
      index = creates ? s_.dirs.BeginChange(dir) : nullptr;
    } else {
      if (int rc = s_.paths.ResolveDir(dir_text, &dir); rc != 0) return rc;
      name = std::string(last);
      // A name that exists in another case is that file.
      creates = !s_.dirs.Lookup(dir, name, &name, &index);
      if (creates) index = s_.dirs.ForChange(index);
      hp = JoinHostPath(dir, name);
    }
    if (int err = s_.fs.Open(hp, flags, 0666, fd); err != 0) {
      if (s_.paths.Stale(err)) continue;
      return MapErrno(err);
    }
    if (creates) s_.dirs.EndChange(index, dir, name, std::string());
    // Reported for an existing file as well as a new one, because the truncation has altered its
    // content.
    s_.Changed(JoinHostPath(dir, name));
    return dos_error::kOk;
  }
}

// A keep_mode of -1 and a null keep_owner mean that nothing is carried over from an older file.
// The values of found and check_name are stored with the fresh file now, because Close has only
// the handle to go by.
int Dos::OpenFresh(const std::string& dir, const std::string& name, unsigned create_mode, int keep_mode,
                   const struct stat* keep_owner, bool found, bool check_name, int* handle) {
  const long uid = keep_owner == nullptr ? -1 : static_cast<long>(keep_owner->st_uid);
  const long gid = keep_owner == nullptr ? -1 : static_cast<long>(keep_owner->st_gid);
  if (int rc = s_.fresh.Open(dir, name, create_mode, keep_mode, uid, gid, handle); rc != 0) return rc;
  FreshFile* fresh = s_.fresh.Find(*handle);
  fresh->found = found;
  fresh->check_name = check_name;
  s_.files.Add(*handle, 0, false);
  return dos_error::kOk;
}

// Works only on a handle from a replacing open and has to be called before Close, which puts the
// file in place. A null id is an expectation too: it is recorded with expect_file false, which
// differs from never calling Expect.
int Dos::Expect(int handle, const FileIdentity* id) {
  FreshFile* fresh = s_.fresh.Find(handle);
  if (fresh == nullptr) return dos_error::kBadHandle;
  fresh->expect = true;
  fresh->expect_file = id != nullptr;
  if (id != nullptr) fresh->id = *id;
  return dos_error::kOk;
}

// Like Expect, this needs a handle whose fresh file is still pending; an ordinary handle gets
// kBadHandle and keeps its behaviour.
int Dos::SkipSync(int handle) {
  FreshFile* fresh = s_.fresh.Find(handle);
  if (fresh == nullptr) return dos_error::kBadHandle;
  fresh->sync = false;
  return dos_error::kOk;
}

int Dos::ReadWhole(std::string_view path, size_t limit, std::vector<uint8_t>* bytes,
                   FileIdentity* id) { return host::ReadWhole(s_, path, limit, bytes, id); }

// An empty path stands for the current directory. A path that does not resolve gives kFailed, the
// same answer the lock table gives for a missing directory.
DirLock Dos::LockDirectory(std::string_view path) {
  std::string hp;
  if (Resolve(path.empty() ? std::string_view(".") : path, &hp) != 0) return DirLock::kFailed;
  return s_.locks.Lock(hp);
}

int Dos::Read(int handle, void* buf, size_t n, size_t* got) { return s_.files.Read(handle, buf, n, got); }
int Dos::Write(int handle, const void* buf, size_t n, size_t* put) {
  return s_.files.Write(handle, buf, n, put);
}
int Dos::Seek(int handle, int64_t offset) { return s_.files.Seek(handle, offset); }
int Dos::Size(int handle, int64_t* size) { return s_.files.Size(handle, size); }
int Dos::Sync(int handle) { return s_.files.Sync(handle); }

// Finishes a replacing open in order: flush the data, put the fresh file in place, release the
// descriptor through Discard. A failed flush skips the second step, so an incomplete file does not
// replace the target. The first error is the one returned, and Discard runs in either case. A
// handle unknown to the table is refused before anything is closed.
int Dos::Close(int handle) {
  if (!s_.files.Has(handle)) return dos_error::kBadHandle;
  if (FreshFile* fresh = s_.fresh.Find(handle); fresh != nullptr) {
    int rc = s_.files.Flush(handle);
    auto exchange = [this](const std::string& a, const std::string& b) { return ExchangeHostNames(a, b); };
    if (rc == 0) rc = s_.fresh.PutInPlace(handle, s_.dirs, &s_.unsynced_dirs, exchange);
    if (rc == 0 && (fresh->owner_lost || fresh->group_lost))
      s_.owners_not_kept.push_back({JoinHostPath(fresh->dir, fresh->name), fresh->owner_lost, fresh->group_lost});
    // Has to stay ahead of Discard, which drops the entry that fresh points to. It does not depend
    // on rc, so it runs after a failed replacement too.
    s_.Changed(JoinHostPath(fresh->dir, fresh->name));
    if (int d = Discard(handle); rc == 0) rc = d;
    return rc;
  }
  s_.files.Remove(handle);
  return MapErrno(s_.fs.Close(handle));
}

// Ends a handle without putting its fresh file in place. Discard and Close call each other but
// cannot loop: Discard turns to Close only for a handle with no fresh file, and Close turns to
// Discard only for one that has it.
int Dos::Discard(int handle) {
  if (s_.fresh.Find(handle) == nullptr) return Close(handle);
  s_.fresh.Drop(handle);
  s_.files.Remove(handle);
  return MapErrno(s_.fs.Close(handle));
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
      if (int rc = s_.paths.ResolveParts(path, &hp, &dir, &name, &exists); rc != 0) return rc;
      index = s_.dirs.BeginChange(dir);
    } else {
      s_.paths.StartCall();
      if (int rc = s_.paths.ResolveDir(dir_text, &dir); rc != 0) return rc;
      name = std::string(last);
      // The result is not needed. A name found in another letter case takes the place of the typed
      // one, and for a name that is not found Unlink reports the error.
      s_.dirs.Lookup(dir, name, &name, &index);
      index = s_.dirs.ForChange(index);
      hp = JoinHostPath(dir, name);
    }
    // unlink refuses a directory (EISDIR: access denied) and removes a
    // symbolic link itself.
    s_.Changed(hp);
    if (int err = s_.fs.Unlink(hp); err != 0) {
      // A failure that may stem from a remembered path leads to another pass, which resolves the
      // directory again. Other failures are final.
      if (s_.paths.Stale(err)) continue;
      return MapErrno(err);
    }
    s_.dirs.EndChange(index, dir, std::string(), name);
    return dos_error::kOk;
  }
}

int Dos::Rename(std::string_view from, std::string_view to) {
  if (from.empty()) return dos_error::kFileNotFound;
  if (to.empty()) return dos_error::kPathNotFound;
  std::string_view f = from, t = to;
  char df = SplitDrive(&f), dt = SplitDrive(&t);
  if ((df != 0 && df != 'C') || (dt != 0 && dt != 'C')) return dos_error::kInvalidDrive;
  // Makes at most two passes. LinkStat can miss the file because a remembered directory has moved
  // since; the memory is then dropped and both paths are resolved again. A miss on the second
  // pass, or with nothing taken from memory, means the file is not there.
  for (bool retried = false;; retried = true) {
    std::string hf, ht, fdir, fname, tdir, tname;
    bool fexists = false, texists = false;
    if (int rc = s_.paths.ResolveParts(from, &hf, &fdir, &fname, &fexists); rc != 0) return rc;
    // FromMemory takes no path, so it is asked right after each resolution, before the next one
    // can change the answer.
    const bool from_cached = s_.paths.FromMemory();
    if (int rc = s_.paths.ResolveParts(to, &ht, &tdir, &tname, &texists); rc != 0) return rc;
    const bool to_cached = s_.paths.FromMemory();
    struct stat st;
    if (int err = s_.fs.LinkStat(hf, &st); err != 0) {
      if (!retried && (from_cached || to_cached) && (err == ENOENT || err == ENOTDIR)) {
        s_.paths.ForgetAll();
        continue;
      }
      return dos_error::kFileNotFound;
    }
    if (S_ISDIR(st.st_mode)) s_.paths.ForgetAll();  // paths through it move
    if (hf == ht) {
      // Only the letter case changes: take the new spelling.
      size_t cut = ht.find_last_of('/');
      // The drive has already been split off t, so for "C:NEW.TXT" no separator is found and the
      // whole of t, "NEW.TXT", is the last component.
      size_t tcut = t.find_last_of("\\/");
      std::string_view last = tcut == std::string_view::npos ? t : t.substr(tcut + 1);
      tname = HostComponent(last);
      ht = (cut == std::string::npos ? std::string() : ht.substr(0, cut + 1)) + tname;
      if (ht == hf) return dos_error::kOk;
    } else if (texists || HostEntryExists(s_.fs, ht)) {
      return dos_error::kAccessDenied;  // DOS never renames over an existing name
    }
    DirIndex::Names* from_index = s_.dirs.BeginChange(fdir);
    // Within one directory both names share a single index change, so one EndChange adds the new
    // name and removes the old. A move between directories needs two, each recording its own half.
    DirIndex::Names* to_index = fdir == tdir ? from_index : s_.dirs.BeginChange(tdir);
    s_.Changed(hf);
    s_.Changed(ht);
    if (int err = s_.fs.Rename(hf, ht, RenameHow::kReplace); err != 0) return MapErrno(err);
    if (from_index == to_index) {
      s_.dirs.EndChange(from_index, fdir, tname, fname);
    } else {
      s_.dirs.EndChange(from_index, fdir, std::string(), fname);
      s_.dirs.EndChange(to_index, tdir, tname, std::string());
    }
    return dos_error::kOk;
  }
}

// These three errno values mean that the host cannot exchange names at all. They get a code of
// their own, so that a caller can tell this from an exchange that was tried and failed.
int Dos::ExchangeHostNames(const std::string& a, const std::string& b) {
  const int err = s_.fs.Rename(a, b, RenameHow::kExchange);
  if (err == 0) return dos_error::kOk;
  if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) return dos_error::kInvalidFunction;
  return MapErrno(err);
}

// Neither name is checked for existence first; the host's rename reports a missing one. The index
// changes are ended whether or not the exchange succeeds, and only once when both names lie in one
// directory.
int Dos::Exchange(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return dos_error::kFileNotFound;
  std::string ha, hb, adir, aname, bdir, bname;
  bool aexists = false, bexists = false;
  if (int rc = s_.paths.ResolveParts(a, &ha, &adir, &aname, &aexists); rc != 0) return rc;
  if (int rc = s_.paths.ResolveParts(b, &hb, &bdir, &bname, &bexists); rc != 0) return rc;
  struct stat st;
  if (s_.fs.LinkStat(ha, &st) == 0 && S_ISDIR(st.st_mode)) s_.paths.ForgetAll();  // paths through it move
  if (s_.fs.LinkStat(hb, &st) == 0 && S_ISDIR(st.st_mode)) s_.paths.ForgetAll();
  // The names stay as they are: each index only takes its directory's new stamp.
  DirIndex::Names* a_index = s_.dirs.BeginChange(adir);
  DirIndex::Names* b_index = adir == bdir ? a_index : s_.dirs.BeginChange(bdir);
  s_.Changed(ha);
  s_.Changed(hb);
  const int rc = ExchangeHostNames(ha, hb);
  s_.dirs.EndChange(a_index, adir, std::string(), std::string());
  if (b_index != a_index) s_.dirs.EndChange(b_index, bdir, std::string(), std::string());
  return rc;
}

// Puts a finished temporary file in the target's place in a fixed order: open it, check that it is
// a regular file, sync its data, rename it. The sync comes first because, if the rename reached
// the disk before the data, a crash could leave the target's name on an incomplete file.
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
      s_.paths.StartCall();
      if (int rc = s_.paths.ResolveDir(temp_dir, &tdir); rc != 0) return rc;
      cached = s_.paths.FromMemory();
      gdir = tdir;
      tname = std::string(temp_last);
      gname = std::string(target_last);
    } else {
      bool texists = false, gexists = false;
      if (int rc = s_.paths.ResolveParts(temp, &ht, &tdir, &tname, &texists); rc != 0) return rc;
      cached = s_.paths.FromMemory();
      if (int rc = s_.paths.ResolveParts(target, &hg, &gdir, &gname, &gexists); rc != 0) return rc;
      cached = cached || s_.paths.FromMemory();
    }
    if (together) ht = JoinHostPath(tdir, tname);
    constexpr int kTempFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = -1;
    int err = s_.fs.Open(ht, kTempFlags, 0, &fd);
    DirIndex::Names* index = nullptr;
    // Only when the exact name is missing is the index asked for the temporary file in another
    // letter case. The same spelling coming back would make a second open pointless.
    if (err == ENOENT && together && s_.dirs.Lookup(tdir, tname, &tname, &index) && tname != temp_last) {
      ht = JoinHostPath(tdir, tname);
      err = s_.fs.Open(ht, kTempFlags, 0, &fd);
    }
    if (err != 0) {
      // Tries again only once, and only if a path came from memory and tdir is no directory any
      // more. A temporary file missing from a directory that still exists is reported at once.
      if (!retried && cached && (err == ENOENT || err == ENOTDIR) && !IsHostDirectory(s_.fs, tdir)) {
        s_.paths.ForgetAll();
        continue;
      }
      return MapErrno(err);
    }
    if (struct stat st; KeepOnlyRegular(s_.fs, fd, &st) != 0) return dos_error::kAccessDenied;
    err = s_.fs.Sync(fd);
    s_.fs.Close(fd);
    if (err != 0) return MapErrno(err);
    DirIndex::Names* temp_index = nullptr;
    if (together) {
      // The target's host name (another letter case keeps its name).
      s_.dirs.Lookup(gdir, gname, &gname, &temp_index);
      temp_index = s_.dirs.ForChange(temp_index);
      hg = JoinHostPath(gdir, gname);
    } else {
      temp_index = s_.dirs.BeginChange(tdir);
    }
    DirIndex::Names* target_index = tdir == gdir ? temp_index : s_.dirs.BeginChange(gdir);
    s_.Changed(ht);
    s_.Changed(hg);
    if (int e = s_.fs.Rename(ht, hg, RenameHow::kReplace); e != 0) return MapErrno(e);
    // When both names lead to the same host name, none was added or removed, so there is nothing
    // to enter in an index.
    if (ht != hg) {
      if (temp_index == target_index) {
        s_.dirs.EndChange(temp_index, tdir, gname, tname);
      } else {
        s_.dirs.EndChange(temp_index, tdir, std::string(), tname);
        s_.dirs.EndChange(target_index, gdir, gname, std::string());
      }
    }
    // The rename itself is made durable with the directory's next sync.
    size_t cut = hg.find_last_of('/');
    // Records the target's directory for SyncDirectories: "/a/f" gives "/a", "/f" gives "/", and
    // "f" without a slash gives ".". The set keeps one entry however many files of a directory are
    // replaced.
    s_.unsynced_dirs.insert(cut == std::string::npos ? "." : (cut == 0 ? "/" : hg.substr(0, cut)));
    return dos_error::kOk;
  }
}

// A failure does not stop the loop, so the remaining directories are still synced, and the first
// error is returned. The set is emptied in either case; a second call has only directories added
// since then to sync.
int Dos::SyncDirectories() {
  int first = dos_error::kOk;
  for (const std::string& dir : s_.unsynced_dirs) {
    const int rc = SyncHostDirectory(s_.fs, dir);
    if (first == dos_error::kOk) first = rc;
  }
  s_.unsynced_dirs.clear();
  return first;
}


int Dos::GetAttr(std::string_view path, uint8_t* attr) {
  *attr = 0;
  if (path.empty()) return dos_error::kFileNotFound;
  std::string hp;
  struct stat st;
  if (int rc = s_.StatPath(path, &hp, &st); rc != 0) return rc;
  uint8_t a = S_ISDIR(st.st_mode) ? dos_attr::kDirectory : dos_attr::kArchive;
  if (IsHostReadOnly(s_.fs, hp, st)) a |= dos_attr::kReadOnly;
  size_t cut = hp.find_last_of('/');
  std::string_view name = cut == std::string::npos ? std::string_view(hp) : std::string_view(hp).substr(cut + 1);
  // Hidden is judged by the resolved host name, not by the path as typed. The names "." and ".."
  // begin with a dot too and are excepted, or the current directory would count as hidden.
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= dos_attr::kHidden;
  *attr = a;
  return dos_error::kOk;
}

bool Dos::IsExecutable(std::string_view path) {
  std::string hp;
  if (path.empty() || Resolve(path, &hp) != 0) return false;
  struct stat st;
  // The check for a regular file matters because a directory usually passes the X_OK test as well,
  // where the bit means permission to search it.
  return s_.fs.Stat(hp, &st) == 0 && S_ISREG(st.st_mode) && s_.fs.Access(hp, X_OK) == 0;
}


int Dos::Kind(std::string_view path, FileKind* kind) {
  *kind = FileKind::kOther;
  if (path.empty()) return dos_error::kFileNotFound;
  std::string hp;
  struct stat st;
  if (int rc = s_.StatPath(path, &hp, &st); rc != 0) return rc;
  *kind = KindOf(st.st_mode);
  return dos_error::kOk;
}

// The texts carry their article so that they fit into a sentence. kOther leaves the switch for the
// final return, which also serves a value outside the enumeration.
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
  return host::ReadWholeFile(s_, path, limit, kind, size, bytes, id);
}



// The swap leaves the stored list empty, so each note that Close made is handed out once.
std::vector<Dos::OwnerNotKept> Dos::TakeOwnersNotKept() {
  std::vector<OwnerNotKept> out;
  out.swap(s_.owners_not_kept);
  return out;
}

bool Dos::KeepsOwner(std::string_view path) {
  std::string hp;
  struct stat st;
  // Answers true as well when the question does not arise: an empty path, a failed lookup,
  // something other than a regular file, or a process with effective user 0, which may normally
  // give files to other owners. Everyone else must own the file and pass InGroup for its group.
  if (path.empty() || s_.StatPath(path, &hp, &st) != 0 || !S_ISREG(st.st_mode) || ::geteuid() == 0) return true;
  return st.st_uid == ::geteuid() && InGroup(static_cast<unsigned>(st.st_gid));
}



int Dos::MakeDirectory(std::string_view path) { return host::MakeDirectory(s_, path); }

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
    // For "C:\A\B" skip is 2 and i stops at 2 and then 4, which gives the prefixes "C:\A" and
    // "C:\A\B". The drive stays in each prefix, so GetAttr and MakeDirectory get complete DOS
    // paths. Doubled or trailing separators add no prefix.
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
  return host::MakeTempDirectory(s_, prefix, path);
}

int Dos::Identify(std::string_view path, FileIdentity* id) {
  *id = FileIdentity();
  if (path.empty()) return dos_error::kFileNotFound;
  std::string hp;
  struct stat st;
  if (int rc = s_.StatPath(path, &hp, &st); rc != 0) return rc;
  *id = IdentityOf(st);
  return dos_error::kOk;
}

int Dos::ListDirectory(std::string_view dir, std::vector<DirEntry>* entries) {
  // Cleared before the path is resolved, so a failed lookup does not leave an earlier listing
  // behind.
  entries->clear();
  std::string hdir;
  if (int rc = Resolve(dir, &hdir); rc != 0) return rc;
  return ListHostDirectory(hdir, entries, s_.fs);
}

int Dos::KeepFolder(std::string_view parent, std::string_view name, bool make, std::string* host_dir) {
  return host::KeepFolder(s_, parent, name, make, host_dir);
}

int Dos::HoldKeptFolder(const std::string& host_dir, const std::string& list) {
  return host::HoldKeptFolder(s_, host_dir, list);
}

int Dos::KeepCopy(const std::string& host_path, const FileIdentity& id, std::span<const uint8_t> bytes,
                  const std::string& name, bool* kept) {
  return host::KeepCopy(s_, host_path, id, bytes, name, kept);
}

int Dos::SyncKeptFolder() { return host::SyncKeptFolder(s_); }

int Dos::AppendKeptList(std::string_view text) { return host::AppendKeptList(s_, text); }

int Dos::ReleaseKeptFolder() { return host::ReleaseKeptFolder(s_); }

bool Dos::IsRegularHostFile(const std::string& host_path) { return host::IsRegularHostFile(s_, host_path); }

int Dos::ListHostNames(const std::string& host_dir, std::vector<std::string>* names) {
  return host::ListHostNames(s_, host_dir, names);
}

int Dos::LinkNoReplace(std::string_view from, std::string_view to) {
  return host::LinkNoReplace(s_, from, to);
}

int Dos::TryCreateIn(std::string_view dir, std::string* host_dir) {
  s_.paths.StartCall();
  // Trailing separators go, except where they stand for a root: "C:\TMP\" becomes "C:\TMP", while
  // "C:\" and a lone "\" stay as they are. Cutting "C:\" down to "C:" would name the drive's
  // current directory instead.
  while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/') && dir.size() > 1 && dir[dir.size() - 2] != ':')
    dir.remove_suffix(1);
  std::string hp;
  if (int rc = s_.paths.ResolveDir(dir, &hp); rc != 0) return rc;
  if (host_dir != nullptr) *host_dir = hp.empty() ? "." : hp;
  int fd = -1;
  // The answer comes from opening a real fresh file in the directory, which also brings out causes
  // that permission bits do not show, such as a read-only file system.
  if (int rc = s_.fresh.Open(hp, "probe", 0600, -1, -1, -1, &fd); rc != 0) return rc;
  s_.fresh.Drop(fd);
  s_.fs.Close(fd);
  return dos_error::kOk;
}

// Unlike a replacing open, this enters the handle in the file table only, with no fresh file
// behind it, so Close just closes it and renames nothing. The path handed back is a host path, not
// a DOS path.
int Dos::CreatePrivateTemp(std::string_view near_path, int* handle, std::string* temp_path) {
  *handle = -1;
  temp_path->clear();
  std::string hp, dir, name;
  bool exists = false;
  if (int rc = s_.paths.ResolveParts(near_path, &hp, &dir, &name, &exists); rc != 0) return rc;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string fresh = FreshName(name);
    const std::string full = JoinHostPath(dir, fresh);
    DirIndex::Names* index = s_.dirs.BeginChange(dir);
    int fd = -1;
    // O_EXCL makes the host refuse a name that is already taken, so an existing file is not opened
    // by mistake. Only that refusal leads to another FreshName, up to 100 times; other errors end
    // the call at once.
    if (int err = s_.fs.Open(full, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600, &fd); err != 0) {
      if (err == EEXIST) continue;
      return MapErrno(err);
    }
    s_.dirs.EndChange(index, dir, fresh, std::string());
    s_.files.Add(fd, 0, false);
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
  // Reads until a read yields no bytes. With full reads, a file of 150000 bytes is copied as
  // 65536, 65536 and 18928 bytes, and a fourth read returns 0. If opening the target failed, rc is
  // already set and the loop does not start.
  while (rc == dos_error::kOk) {
    size_t got = 0, put = 0;
    rc = dos.Read(in, buf.data(), buf.size(), &got);
    if (rc != dos_error::kOk || got == 0) break;
    rc = dos.Write(out, buf.data(), got, &put);
    // A short write without an error code has to count as a failure, or the loop would read on and
    // leave a gap in the copy.
    if (rc == dos_error::kOk && put != got) rc = dos_error::kDiskWrite;
  }
  dos.Close(in);
  if (out >= 0) {
    // Closing the target can still fail, so its result counts, but it does not hide an earlier
    // error.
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
  // With a four-digit year the text takes 19 characters and the closing zero, which fits the
  // buffer.
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &t);
  return buf;
}

int Dos::RemoveLeftovers(std::string_view dir, int* removed) {
  return host::RemoveLeftovers(s_, dir, removed);
}

int Dos::RemoveTree(std::string_view path) { return host::RemoveTree(s_, path); }

int Dos::FindFirst(std::string_view pattern, uint8_t search_attr, SearchRec* rec) {
  return host::FindFirst(s_, pattern, search_attr, rec);
}

// Needs nothing from s_, because the search record itself holds the entries still to come.
int Dos::FindNext(SearchRec* rec) { return NextSearchEntry(rec); }

int64_t Dos::FreeSpace(std::string_view path) { return host::FreeSpace(s_, path); }

int Dos::CurrentDir(char drive, std::string* dir) { return host::CurrentDir(s_, drive, dir); }

std::string Dos::GetEnv(std::string_view name) { return s_.fs.GetEnv(std::string(name)); }

std::string Dos::OwnProgramPath() { return s_.fs.OwnProgramPath(); }

Dos& HostDos() {
  // Built on the first call and then shared by its callers, so handles, remembered paths and
  // directories waiting for a sync are common to them.
  static Dos dos;
  return dos;
}

}  // namespace host
