// A file system with faults a test chooses: wraps any host::FileSystem
// (the real one, a host::MemFileSystem) and fails chosen calls on chosen
// host paths with an errno value before they reach it, fills the disk
// after a number of bytes, runs a test's hook before a call and counts the
// calls. A call on a descriptor goes by the path it was opened by (an
// unnamed fresh file by its directory, and by its name once linked).
// Under a host::Dos every DOS call can so be failed at any host step,
// whole reads included:
//   FaultFileSystem fs(host::RealFileSystem());
//   host::Dos dos(fs);
//   fs.Fail(FaultFileSystem::Call::kRead, "MAP.ASC", EIO);
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/filesystem.h"

namespace testsupport {

class FaultFileSystem final : public host::FileSystem {
 public:
  // One per call of host::FileSystem (kOpen also for O_TMPFILE and O_CREAT).
  enum class Call {
    kOpen, kClose, kRead, kWrite, kSeek, kSync, kFileStat, kFileChmod, kFileChown, kLinkOpen, kLock,
    kStat, kLinkStat, kAccess, kChmod, kRename, kLink, kUnlink, kMakeDir, kMakeTempDir, kRemoveTree,
    kListDir, kSyncDir, kFreeBytes,
  };
  explicit FaultFileSystem(host::FileSystem& base) : base_(base) {}

  // `call` on a host path holding `part` ("" = every path) fails with the
  // errno value `err`, `times` times (-1: always), without reaching the
  // file system beneath (a failed read or write moves no bytes). kRead
  // covers Read and ReadAt, kSync Sync and DataSync; a rename is matched
  // by its first name, a link by its new one.
  void Fail(Call call, std::string part, int err, int times = -1);
  // A full disk for the files opened by a path holding `part`: together
  // they take `room` more bytes; past that a write puts what fits, and
  // one with no room left fails with ENOSPC.
  void FillDisk(size_t room = 0, std::string part = "");
  void DiskRoomAgain() { room_.reset(); }
  // What FreeBytes answers for every path.
  void SetFreeBytes(uint64_t bytes) { free_bytes_ = bytes; }
  // Runs before every `call` is served, with its host path.
  void Before(Call call, std::function<void(const std::string& path)> hook) { hooks_[call] = std::move(hook); }
  // How often `call` was asked for (failed ones included).
  int Count(Call call) const;
  // Bytes the file system beneath took through files whose path holds `part`.
  size_t WrittenTo(const std::string& part) const;

  int Open(const std::string& path, int flags, unsigned mode, int* fd) override;
  int Close(int fd) override;
  int Read(int fd, void* buf, size_t n, size_t* got) override;
  int ReadAt(int fd, void* buf, size_t n, int64_t offset, size_t* got) override;
  int Write(int fd, const void* buf, size_t n, size_t* put) override;
  int Seek(int fd, int64_t offset) override;
  int Sync(int fd) override;
  int DataSync(int fd) override;
  int FileStat(int fd, struct stat* st) override;
  int Block(int fd) override { return base_.Block(fd); }
  int FileChmod(int fd, unsigned mode) override;
  int FileChown(int fd, long uid, long gid) override;
  int LinkOpen(int fd, const std::string& path) override;
  int Lock(int fd) override;
  int Stat(const std::string& path, struct stat* st) override;
  int LinkStat(const std::string& path, struct stat* st) override;
  int Access(const std::string& path, int amode) override;
  int Chmod(const std::string& path, unsigned mode) override;
  int Rename(const std::string& from, const std::string& to, host::RenameHow how) override;
  int Link(const std::string& from, const std::string& to) override;
  int Unlink(const std::string& path) override;
  // Matched by the name in the directory, as kOpen, kLinkStat, kUnlink.
  int OpenAt(int dir_fd, const std::string& name, int flags, unsigned mode, int* fd) override;
  int LinkStatAt(int dir_fd, const std::string& name, struct stat* st) override;
  int UnlinkAt(int dir_fd, const std::string& name) override;
  int MakeDir(const std::string& path, unsigned mode) override;
  int MakeTempDir(std::string* path_template) override;
  int RemoveTree(const std::string& path) override;
  int ListDir(const std::string& dir, std::vector<std::string>* names) override;
  int SyncDir(const std::string& dir) override;
  int FreeBytes(const std::string& path, uint64_t* bytes) override;
  int HasDefaultAcl(const std::string& dir, bool* has) override { return base_.HasDefaultAcl(dir, has); }
  int CurrentDir(std::string* dir) override { return base_.CurrentDir(dir); }
  std::string GetEnv(const std::string& name) override { return base_.GetEnv(name); }
  std::string OwnProgramPath() override { return base_.OwnProgramPath(); }

 private:
  struct Fault {
    Call call;
    std::string part;
    int err;
    int times;
  };
  // Counts `call`, runs its hook, then answers the errno of the first
  // fault that matches `path` (0: none).
  int Check(Call call, const std::string& path);
  std::string PathOf(int fd) const;

  host::FileSystem& base_;
  std::vector<Fault> faults_;
  std::map<Call, std::function<void(const std::string&)>> hooks_;
  std::map<Call, int> counts_;
  std::optional<size_t> room_;
  std::string room_part_;
  std::optional<uint64_t> free_bytes_;
  std::map<int, std::string> paths_;       // descriptor -> the path it was opened or linked by
  std::map<std::string, size_t> written_;  // path -> bytes taken
};

}  // namespace testsupport
