// Copies kept of files before they are replaced, and second names. See doskeep.h.
#include "host/doskeep.h"

#include <fcntl.h>
#include <strings.h>

#include <cerrno>

#include "host/dirsearch.h"
#include "host/dosname.h"
#include "host/errnomap.h"

namespace host {

int KeepFolder(DosState& s, std::string_view parent, std::string_view name, bool make, std::string* host_dir) {
  host_dir->clear();
  s.paths.StartCall();
  while (parent.size() > 1 && (parent.back() == '\\' || parent.back() == '/') && parent[parent.size() - 2] != ':')
    parent.remove_suffix(1);
  std::string dir;
  if (int rc = s.paths.ResolveDir(parent, &dir); rc != 0) return rc;
  const std::string want(name);
  const std::string hp = JoinHostPath(dir, want);
  struct stat st;
  if (int err = s.fs.LinkStat(hp, &st); err == 0) {
    if (!S_ISDIR(st.st_mode)) return dos_error::kAccessDenied;
    *host_dir = hp;
    return dos_error::kOk;
  } else if (err != ENOENT) {
    return DosErrorOfErrno(err);
  }
  // Only a name of another letter case: the programs that match names in
  // any case would take that one for it.
  std::vector<DirEntry> entries;
  if (int rc = ListHostDirectory(dir, &entries, s.fs); rc != 0) return rc;
  for (const DirEntry& e : entries)
    if (e.host_name.size() == want.size() && ::strncasecmp(e.host_name.c_str(), want.c_str(), want.size()) == 0)
      return dos_error::kAccessDenied;
  if (!make) return dos_error::kFileNotFound;
  struct stat parent_st;
  if (int err = s.fs.Stat(HostDirArg(dir), &parent_st); err != 0) return DosErrorOfErrno(err);
  DirIndex::Names* index = s.dirs.BeginChange(dir);
  s.Changed(hp);
  if (int err = s.fs.MakeDir(hp, 0700); err != 0) return DosErrorOfErrno(err);
  s.dirs.EndChange(index, dir, want, std::string());
  s.paths.ForgetBelow(dir);
  // The access rights of the directory it is made in, whatever the umask.
  if (int err = s.fs.Chmod(hp, parent_st.st_mode & 07777); err != 0) return DosErrorOfErrno(err);
  if (int rc = SyncHostDirectory(s.fs, dir); rc != 0) return rc;
  *host_dir = hp;
  return dos_error::kOk;
}

int KeepCopy(DosState& s, std::string_view path, const FileIdentity& id, std::span<const uint8_t> bytes,
             const std::string& host_dir, const std::string& name, bool* kept) {
  *kept = false;
  std::string hp;
  if (int rc = s.Resolve(path, &hp); rc != 0) return rc;
  const std::string to = JoinHostPath(host_dir, name);
  struct stat st;
  if (s.fs.LinkStat(to, &st) == 0) return dos_error::kOk;  // kept before: never replaced
  if (int err = s.fs.LinkStat(hp, &st); err != 0) return DosErrorOfErrno(err);
  s.Changed(to);
  bool linked = false;
  if (S_ISREG(st.st_mode) && st.st_nlink == 1 && IdentityOf(st) == id) {
    const int err = s.fs.Link(hp, to);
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
    if (s.fs.LinkStat(to, &kst) != 0 || !(IdentityOf(kst) == id)) {
      s.fs.Unlink(to);
      return dos_error::kFileChanged;
    }
    *kept = true;
    return dos_error::kOk;
  }
  int fd = -1;
  if (int err = s.fs.Open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600, &fd); err != 0)
    return err == EEXIST ? dos_error::kOk : DosErrorOfErrno(err);
  int rc = WriteAll(s.fs, fd, bytes.data(), bytes.size());
  if (rc == 0) rc = DosErrorOfErrno(s.fs.FileChmod(fd, st.st_mode & 07777));
  if (rc == 0) rc = DosErrorOfErrno(s.fs.DataSync(fd));
  struct stat kst;
  if (rc == 0 && (s.fs.FileStat(fd, &kst) != 0 || static_cast<size_t>(kst.st_size) != bytes.size()))
    rc = dos_error::kDiskWrite;
  s.fs.Close(fd);
  if (rc != 0) {
    s.fs.Unlink(to);
    return rc;
  }
  *kept = true;
  return dos_error::kOk;
}

bool IsRegularHostFile(DosState& s, const std::string& host_path) {
  struct stat st;
  return s.fs.LinkStat(host_path, &st) == 0 && S_ISREG(st.st_mode);
}

int AppendAndSyncFolder(DosState& s, const std::string& host_dir, const std::string& name, std::string_view line) {
  const std::string to = JoinHostPath(host_dir, name);
  s.Changed(to);
  int fd = -1;
  if (int err = s.fs.Open(to, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600, &fd); err != 0)
    return DosErrorOfErrno(err);
  int rc = WriteAll(s.fs, fd, reinterpret_cast<const uint8_t*>(line.data()), line.size());
  if (int err = s.fs.Close(fd); err != 0 && rc == 0) rc = DosErrorOfErrno(err);
  if (rc != 0) return rc;
  return SyncHostDirectory(s.fs, host_dir);
}

int LinkNoReplace(DosState& s, std::string_view from, std::string_view to) {
  std::string from_hp, to_hp;
  if (int rc = s.Resolve(from, &from_hp); rc != 0) return rc;
  if (int rc = s.Resolve(to, &to_hp); rc != 0) return rc;
  s.Changed(to_hp);
  // link() makes a link to a symbolic link itself, never to what it leads to.
  const int err = s.fs.Link(from_hp, to_hp);
  if (err == 0) return dos_error::kOk;
  if (err == EEXIST) return dos_error::kAccessDenied;
  if (err != EPERM && err != EXDEV && err != ENOTSUP && err != EMLINK) return DosErrorOfErrno(err);
  s.Changed(from_hp);
  const int moved = s.fs.Rename(from_hp, to_hp, RenameHow::kNoReplace);
  return moved == EEXIST ? dos_error::kAccessDenied : DosErrorOfErrno(moved);
}

}  // namespace host
