// The host's own file system. See realfs.h.
#include "host/realfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <system_error>

namespace host {

namespace {

// The errno of a call that answered `r` (-1: failed).
int ErrOf(long r) { return r < 0 ? errno : 0; }

}  // namespace

// A signal that interrupts the open makes it start over, so EINTR does not reach the caller. On
// failure *fd is left at -1. The mode counts only when flags ask for a file to be created.
int RealFs::Open(const std::string& path, int flags, unsigned mode, int* fd) {
  do {
    *fd = ::open(path.c_str(), flags, static_cast<mode_t>(mode));
  } while (*fd < 0 && errno == EINTR);
  return ErrOf(*fd);
}

// EINTR is taken as success and not retried: Linux has already released the descriptor by then,
// and a second close could hit a number that another thread has just been given.
int RealFs::Close(int fd) {
  if (::close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

// For n above 0, an answer of 0 with *got at 0 is the end of the file; a failure also sets *got to
// 0 but answers the errno.
int RealFs::Read(int fd, void* buf, size_t n, size_t* got) {
  ssize_t r;
  do {
    r = ::read(fd, buf, n);
  } while (r < 0 && errno == EINTR);
  *got = r > 0 ? static_cast<size_t>(r) : 0;
  return ErrOf(r);
}

int RealFs::ReadAt(int fd, void* buf, size_t n, int64_t offset, size_t* got) {
  ssize_t r;
  do {
    r = ::pread(fd, buf, n, static_cast<off_t>(offset));
  } while (r < 0 && errno == EINTR);
  *got = r > 0 ? static_cast<size_t>(r) : 0;
  return ErrOf(r);
}

int RealFs::Write(int fd, const void* buf, size_t n, size_t* put) {
  ssize_t r;
  do {
    r = ::write(fd, buf, n);
  } while (r < 0 && errno == EINTR);
  *put = r > 0 ? static_cast<size_t>(r) : 0;
  return ErrOf(r);
}

int RealFs::Seek(int fd, int64_t offset) {
  return ErrOf(::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? -1 : 0);
}
int RealFs::Sync(int fd) { return ErrOf(::fsync(fd)); }
int RealFs::DataSync(int fd) { return ErrOf(::fdatasync(fd)); }
int RealFs::FileStat(int fd, struct stat* st) { return ErrOf(::fstat(fd, st)); }

int RealFs::Block(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return errno;
  // Only this one flag is taken away; the others go back as read. The flags belong to the open
  // file description, so duplicates of the descriptor become blocking too.
  if ((flags & O_NONBLOCK) != 0) return ErrOf(::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK));
  return 0;
}

int RealFs::FileChmod(int fd, unsigned mode) { return ErrOf(::fchmod(fd, static_cast<mode_t>(mode))); }

int RealFs::FileChown(int fd, long uid, long gid) {
  return ErrOf(::fchown(fd, static_cast<uid_t>(uid), static_cast<gid_t>(gid)));
}

int RealFs::LinkOpen(int fd, const std::string& path) {
  // Through /proc where it is mounted, else by the descriptor itself (which
  // needs a right most users lack).
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  // AT_SYMLINK_FOLLOW makes the new name a link to the open file; without it the link would be
  // tried on the /proc entry itself.
  int rc = ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
  if (rc != 0 && errno == ENOENT) rc = ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
  return ErrOf(rc);
}

int RealFs::Lock(int fd) {
  int rc;
  do {
    // A lock held elsewhere is answered at once as EWOULDBLOCK instead of waited for. The lock
    // belongs to the open file description, not to the process.
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return ErrOf(rc);
}

int RealFs::Stat(const std::string& path, struct stat* st) { return ErrOf(::stat(path.c_str(), st)); }
int RealFs::LinkStat(const std::string& path, struct stat* st) { return ErrOf(::lstat(path.c_str(), st)); }
int RealFs::Access(const std::string& path, int amode) { return ErrOf(::access(path.c_str(), amode)); }
int RealFs::Chmod(const std::string& path, unsigned mode) {
  return ErrOf(::chmod(path.c_str(), static_cast<mode_t>(mode)));
}

int RealFs::Rename(const std::string& from, const std::string& to, RenameHow how) {
  switch (how) {
    case RenameHow::kReplace: return ErrOf(::rename(from.c_str(), to.c_str()));
    case RenameHow::kNoReplace:
      // Fails with EEXIST if the target exists. The kernel checks this in the same step as the
      // rename, so no other process can create the name in between.
      return ErrOf(::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
    case RenameHow::kExchange:
      return ErrOf(::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE));
  }
  return EINVAL;
}

int RealFs::Link(const std::string& from, const std::string& to) { return ErrOf(::link(from.c_str(), to.c_str())); }
int RealFs::Unlink(const std::string& path) { return ErrOf(::unlink(path.c_str())); }

int RealFs::OpenAt(int dir_fd, const std::string& name, int flags, unsigned mode, int* fd) {
  do {
    *fd = ::openat(dir_fd, name.c_str(), flags, static_cast<mode_t>(mode));
  } while (*fd < 0 && errno == EINTR);
  return ErrOf(*fd);
}

int RealFs::LinkStatAt(int dir_fd, const std::string& name, struct stat* st) {
  return ErrOf(::fstatat(dir_fd, name.c_str(), st, AT_SYMLINK_NOFOLLOW));
}

int RealFs::UnlinkAt(int dir_fd, const std::string& name) { return ErrOf(::unlinkat(dir_fd, name.c_str(), 0)); }
int RealFs::MakeDir(const std::string& path, unsigned mode) {
  return ErrOf(::mkdir(path.c_str(), static_cast<mode_t>(mode)));
}
// mkdtemp writes the chosen name over the six X at the end of the template, so afterwards the
// caller's string holds the path of the new directory.
int RealFs::MakeTempDir(std::string* path_template) { return ::mkdtemp(path_template->data()) == nullptr ? errno : 0; }

int RealFs::RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);  // removes symbolic links, never follows them
  return ec ? ec.value() : 0;
}

int RealFs::ListDir(const std::string& dir, std::vector<std::string>* names) {
  names->clear();
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return errno;
  while (const dirent* e = ::readdir(d)) {
    // The view points into the directory entry, which the next readdir may overwrite; emplace_back
    // makes the copy that lasts.
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names->emplace_back(name);
  }
  ::closedir(d);
  return 0;
}

// Makes names created, renamed or removed in the directory last through a crash; syncing a file
// alone need not cover its directory entry.
int RealFs::SyncDir(const std::string& dir) {
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return errno;
  // Fetches the errno before close, which could change it.
  const int rc = ErrOf(::fsync(dfd));
  ::close(dfd);
  return rc;
}

// Counts the blocks open to ordinary users (f_bavail) in units of f_frsize: 1000 blocks of 4096
// bytes give 4096000. The cast comes first so that the product is formed in 64 bits.
int RealFs::FreeBytes(const std::string& path, uint64_t* bytes) {
  struct statvfs vs;
  if (::statvfs(path.c_str(), &vs) != 0) return errno;
  *bytes = static_cast<uint64_t>(vs.f_bavail) * vs.f_frsize;
  return 0;
}

int RealFs::HasDefaultAcl(const std::string& dir, bool* has) {
  // A size of 0 asks only for the attribute's length. Just "no such attribute" and "not supported"
  // count as no ACL; another failure sets *has to true, and the method itself answers 0 either
  // way.
  const ssize_t n = ::getxattr(dir.c_str(), "system.posix_acl_default", nullptr, 0);
  *has = !(n < 0 && (errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP));
  return 0;
}

int RealFs::CurrentDir(std::string* dir) {
  std::string cwd(PATH_MAX, '\0');
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return errno;
  cwd.resize(std::char_traits<char>::length(cwd.c_str()));
  *dir = std::move(cwd);
  return 0;
}

std::string RealFs::GetEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v == nullptr ? std::string() : std::string(v);
}

std::string RealFs::OwnProgramPath() {
  std::string buf(PATH_MAX, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0) return std::string();
  // readlink writes no terminator, so the length comes from its answer.
  buf.resize(static_cast<size_t>(n));
  return buf;
}

FileSystem& RealFileSystem() {
  static RealFs fs;
  return fs;
}

}  // namespace host
