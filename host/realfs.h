// The host's own file system behind the seam of host/filesystem.h: each
// call is the one system call it names (EINTR retried), answering errno.
#pragma once
#include "host/filesystem.h"

namespace host {

// Keeps no data of its own, so the one object that RealFileSystem hands out can serve every
// caller. The int methods answer 0 for success and pass their results through the pointers.
class RealFs final : public FileSystem {
 public:
  int Open(const std::string& path, int flags, unsigned mode, int* fd) override;
  int Close(int fd) override;
  int Read(int fd, void* buf, size_t n, size_t* got) override;
  // Takes its own offset and leaves the descriptor's position where it was, so it can be mixed
  // with Read and Seek.
  int ReadAt(int fd, void* buf, size_t n, int64_t offset, size_t* got) override;
  // May take only part of the buffer; a caller that needs all n bytes written must go on from buf
  // + *put.
  int Write(int fd, const void* buf, size_t n, size_t* put) override;
  int Seek(int fd, int64_t offset) override;
  int Sync(int fd) override;
  int DataSync(int fd) override;
  int FileStat(int fd, struct stat* st) override;
  int Block(int fd) override;
  int FileChmod(int fd, unsigned mode) override;
  // An id of -1 leaves that owner or group as it is.
  int FileChown(int fd, long uid, long gid) override;
  int LinkOpen(int fd, const std::string& path) override;
  int Lock(int fd) override;
  int Stat(const std::string& path, struct stat* st) override;
  int LinkStat(const std::string& path, struct stat* st) override;
  int Access(const std::string& path, int amode) override;
  int Chmod(const std::string& path, unsigned mode) override;
  int Rename(const std::string& from, const std::string& to, RenameHow how) override;
  int Link(const std::string& from, const std::string& to) override;
  int Unlink(const std::string& path) override;
  int OpenAt(int dir_fd, const std::string& name, int flags, unsigned mode, int* fd) override;
  int LinkStatAt(int dir_fd, const std::string& name, struct stat* st) override;
  int UnlinkAt(int dir_fd, const std::string& name) override;
  int MakeDir(const std::string& path, unsigned mode) override;
  int MakeTempDir(std::string* path_template) override;
  int RemoveTree(const std::string& path) override;
  int ListDir(const std::string& dir, std::vector<std::string>* names) override;
  int SyncDir(const std::string& dir) override;
  int FreeBytes(const std::string& path, uint64_t* bytes) override;
  int HasDefaultAcl(const std::string& dir, bool* has) override;
  int CurrentDir(std::string* dir) override;
  // An unset variable and one set to nothing both give an empty string, so a caller cannot tell
  // them apart.
  std::string GetEnv(const std::string& name) override;
  std::string OwnProgramPath() override;
};

}  // namespace host
