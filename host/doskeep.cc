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
  // The names alone: no look at each entry.
  std::vector<std::string> names;
  if (int err = s.fs.ListDir(HostDirArg(dir), &names); err != 0)
    return err == ENOENT || err == ENOTDIR ? dos_error::kPathNotFound : DosErrorOfErrno(err);
  for (const std::string& n : names)
    if (n.size() == want.size() && ::strncasecmp(n.c_str(), want.c_str(), want.size()) == 0)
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

int HoldKeptFolder(DosState& s, const std::string& host_dir, const std::string& list) {
  if (s.held.dir_fd >= 0 && s.held.dir == host_dir) return dos_error::kOk;
  if (int rc = ReleaseKeptFolder(s); rc != 0) return rc;
  int dir_fd = -1, list_fd = -1;
  // The directory itself, never a link to one.
  if (int err = s.fs.Open(host_dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0, &dir_fd); err != 0)
    return err == ELOOP || err == ENOTDIR ? dos_error::kAccessDenied : DosErrorOfErrno(err);
  // The list: a regular file in it (no link, no FIFO waited on).
  int err = s.fs.OpenAt(dir_fd, list, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600,
                        &list_fd);
  struct stat st;
  if (err == 0 && (err = s.fs.FileStat(list_fd, &st)) == 0 && !S_ISREG(st.st_mode)) err = EACCES;
  if (err != 0) {
    if (list_fd >= 0) s.fs.Close(list_fd);
    s.fs.Close(dir_fd);
    return err == ELOOP || err == ENXIO ? dos_error::kAccessDenied : DosErrorOfErrno(err);
  }
  s.Changed(JoinHostPath(host_dir, list));
  s.held = {host_dir, dir_fd, list_fd};
  return dos_error::kOk;
}

namespace {

// A copy of `bytes` as `name` in the held folder, with the access rights
// `mode`, synced; never replacing what is there (`*kept` false).
int WriteKeptCopy(DosState& s, const std::string& name, std::span<const uint8_t> bytes, unsigned mode, bool* kept) {
  int fd = -1;
  if (int err = s.fs.OpenAt(s.held.dir_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600, &fd);
      err != 0)
    return err == EEXIST ? dos_error::kOk : DosErrorOfErrno(err);
  int rc = WriteAll(s.fs, fd, bytes.data(), bytes.size());
  if (rc == 0) rc = DosErrorOfErrno(s.fs.FileChmod(fd, mode & 07777));
  if (rc == 0) rc = DosErrorOfErrno(s.fs.DataSync(fd));
  struct stat kst;
  if (rc == 0 && (s.fs.FileStat(fd, &kst) != 0 || static_cast<size_t>(kst.st_size) != bytes.size()))
    rc = dos_error::kDiskWrite;
  s.fs.Close(fd);
  if (rc != 0) {
    s.fs.UnlinkAt(s.held.dir_fd, name);
    return rc;
  }
  *kept = true;
  return dos_error::kOk;
}

}  // namespace

int KeepCopy(DosState& s, const std::string& host_path, const FileIdentity& id, std::span<const uint8_t> bytes,
             const std::string& name, bool* kept) {
  *kept = false;
  if (s.held.dir_fd < 0) return dos_error::kAccessDenied;
  const std::string to = JoinHostPath(s.held.dir, name);
  s.Changed(to);
  // The link first: a name taken (EEXIST) is kept before, never replaced.
  struct stat st;
  const int err = s.fs.Link(host_path, to);
  if (err == EEXIST) return dos_error::kOk;
  if (err == 0) {
    // One look, in the held folder itself: the name holds the very file
    // read, which had no other name. Anything else is unlinked again and
    // kept by a copy of the bytes read.
    if (int e = s.fs.LinkStatAt(s.held.dir_fd, name, &st); e != 0) {
      s.fs.Unlink(to);  // the folder's name no longer leads to the folder held
      return dos_error::kAccessDenied;
    }
    if (S_ISREG(st.st_mode) && st.st_nlink == 2 && IdentityOf(st) == id) {
      *kept = true;
      return dos_error::kOk;
    }
    s.fs.UnlinkAt(s.held.dir_fd, name);
  } else if (err != EPERM && err != EXDEV && err != ENOTSUP && err != EMLINK && err != EACCES) {
    return DosErrorOfErrno(err);
  } else if (int e = s.fs.LinkStat(host_path, &st); e != 0) {
    return DosErrorOfErrno(e);
  }
  return WriteKeptCopy(s, name, bytes, st.st_mode, kept);
}

int SyncKeptFolder(DosState& s) {
  if (s.held.dir_fd < 0) return dos_error::kAccessDenied;
  const int err = s.fs.Sync(s.held.dir_fd);
  return err == EINVAL ? dos_error::kOk : DosErrorOfErrno(err);
}

int AppendKeptList(DosState& s, std::string_view text) {
  if (s.held.list_fd < 0) return dos_error::kAccessDenied;
  return WriteAll(s.fs, s.held.list_fd, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

int ReleaseKeptFolder(DosState& s) {
  int rc = dos_error::kOk;
  if (s.held.list_fd >= 0) rc = DosErrorOfErrno(s.fs.Close(s.held.list_fd));
  if (s.held.dir_fd >= 0) s.fs.Close(s.held.dir_fd);
  s.held = DosState::HeldFolder();
  return rc;
}

bool IsRegularHostFile(DosState& s, const std::string& host_path) {
  struct stat st;
  return s.fs.LinkStat(host_path, &st) == 0 && S_ISREG(st.st_mode);
}

int ListHostNames(DosState& s, const std::string& host_dir, std::vector<std::string>* names) {
  names->clear();
  return DosErrorOfErrno(s.fs.ListDir(HostDirArg(host_dir), names));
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
