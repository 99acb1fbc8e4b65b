// A whole file system in memory behind the seam of host/filesystem.h, for
// tests of the units and the phases without a disk: directories, regular
// files, symbolic links and hard links with their modes, owners and
// modification times, unnamed files (O_TMPFILE) linked in later, the
// three kinds of rename, directory locks and a free-byte count a test
// sets. Paths are absolute or taken from "/" (the current directory);
// every file belongs to the running user. Syncs cost nothing and always
// succeed; nothing survives the object.
//   host::MemFileSystem fs;
//   host::Dos dos(fs);
//   fs.MakeDir("/data", 0755);
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/filesystem.h"

namespace host {

class MemFileSystem final : public FileSystem {
 public:
  MemFileSystem();
  ~MemFileSystem() override;

  // Test set-up: a file's content (made with mode 0644, the directories on
  // the way with 0755), a symbolic link, and what a file holds now ("" for
  // a missing one).
  void Put(const std::string& path, const std::string& content);
  void Symlink(const std::string& target, const std::string& path);
  std::string Content(const std::string& path);
  void SetFreeBytes(uint64_t bytes) { free_bytes_ = bytes; }
  void SetEnv(const std::string& name, const std::string& value) { env_[name] = value; }
  void SetOwnProgramPath(const std::string& path) { own_ = path; }

  int Open(const std::string& path, int flags, unsigned mode, int* fd) override;
  int Close(int fd) override;
  int Read(int fd, void* buf, size_t n, size_t* got) override;
  int ReadAt(int fd, void* buf, size_t n, int64_t offset, size_t* got) override;
  int Write(int fd, const void* buf, size_t n, size_t* put) override;
  int Seek(int fd, int64_t offset) override;
  int Sync(int fd) override;
  int DataSync(int fd) override { return Sync(fd); }
  int FileStat(int fd, struct stat* st) override;
  int Block(int fd) override;
  int FileChmod(int fd, unsigned mode) override;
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
  // A name in the open directory itself (one component, no link followed
  // for it; O_CREAT, O_EXCL and O_NOFOLLOW as Open has them).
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
  std::string GetEnv(const std::string& name) override;
  std::string OwnProgramPath() override { return own_; }

 private:
  struct Node;
  using NodePtr = std::shared_ptr<Node>;
  struct OpenFile {
    NodePtr node;
    int64_t offset = 0;
    int flags = 0;
  };
  // Walks `path` from the root: the directory of its last component, the
  // component and what it names (nullptr for nothing), links on the way
  // followed, the last one when `follow`. 0 or an errno.
  int Walk(const std::string& path, bool follow, int depth, NodePtr* parent, std::string* name, NodePtr* node);
  // The directory holding the last component of `path` and that
  // component; links on the way followed. 0 or an errno.
  int Parent(const std::string& path, NodePtr* dir, std::string* name);
  // What `path` names: its last link followed or not. 0 or an errno.
  int Lookup(const std::string& path, bool follow, NodePtr* node);
  NodePtr NewNode(unsigned type, unsigned mode);
  void Touch(Node& node);
  void FillStat(const Node& node, struct stat* st) const;
  OpenFile* Find(int fd);
  // The directory open as `dir_fd` for a one-component `name`, or an errno.
  int DirOf(int dir_fd, const std::string& name, NodePtr* dir);
  // Adds `node` under `name` in `dir`, or removes the name.
  void Attach(Node& dir, const std::string& name, NodePtr node);
  void Detach(Node& dir, const std::string& name);

  NodePtr root_;
  std::map<int, OpenFile> open_;
  std::map<const Node*, int> locks_;  // locked node -> holding descriptor
  int next_fd_ = 100;
  uint64_t next_ino_ = 1;
  int64_t clock_ = 0;
  uint64_t free_bytes_ = uint64_t{1} << 40;
  std::map<std::string, std::string> env_;
  std::string own_;
};

}  // namespace host
