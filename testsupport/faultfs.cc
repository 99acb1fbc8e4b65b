#include "testsupport/faultfs.h"

#include <cerrno>

namespace testsupport {

using Call = FaultFileSystem::Call;

void FaultFileSystem::Fail(Call call, std::string part, int err, int times) {
  faults_.push_back({call, std::move(part), err, times});
}

void FaultFileSystem::FillDisk(size_t room, std::string part) {
  room_ = room;
  room_part_ = std::move(part);
}

int FaultFileSystem::Count(Call call) const {
  auto it = counts_.find(call);
  return it == counts_.end() ? 0 : it->second;
}

size_t FaultFileSystem::WrittenTo(const std::string& part) const {
  size_t total = 0;
  for (const auto& [path, n] : written_)
    if (path.find(part) != std::string::npos) total += n;
  return total;
}

int FaultFileSystem::Check(Call call, const std::string& path) {
  ++counts_[call];
  if (auto it = hooks_.find(call); it != hooks_.end()) it->second(path);
  for (Fault& f : faults_) {
    if (f.call != call || f.times == 0 || path.find(f.part) == std::string::npos) continue;
    if (f.times > 0) --f.times;
    return f.err;
  }
  return 0;
}

std::string FaultFileSystem::PathOf(int fd) const {
  auto it = paths_.find(fd);
  return it == paths_.end() ? std::string() : it->second;
}

int FaultFileSystem::Open(const std::string& path, int flags, unsigned mode, int* fd) {
  if (int err = Check(Call::kOpen, path); err != 0) {
    *fd = -1;
    return err;
  }
  const int err = base_.Open(path, flags, mode, fd);
  if (err == 0) paths_[*fd] = path;
  return err;
}

int FaultFileSystem::Close(int fd) {
  const std::string path = PathOf(fd);
  paths_.erase(fd);
  if (int err = Check(Call::kClose, path); err != 0) {
    base_.Close(fd);  // a descriptor is gone even when its close fails
    return err;
  }
  return base_.Close(fd);
}

int FaultFileSystem::Read(int fd, void* buf, size_t n, size_t* got) {
  if (int err = Check(Call::kRead, PathOf(fd)); err != 0) {
    *got = 0;
    return err;
  }
  return base_.Read(fd, buf, n, got);
}

int FaultFileSystem::ReadAt(int fd, void* buf, size_t n, int64_t offset, size_t* got) {
  if (int err = Check(Call::kRead, PathOf(fd)); err != 0) {
    *got = 0;
    return err;
  }
  return base_.ReadAt(fd, buf, n, offset, got);
}

int FaultFileSystem::Write(int fd, const void* buf, size_t n, size_t* put) {
  const std::string path = PathOf(fd);
  *put = 0;
  if (int err = Check(Call::kWrite, path); err != 0) return err;
  size_t want = n;
  const bool full = room_ && path.find(room_part_) != std::string::npos;
  if (full) {
    if (*room_ == 0 && n > 0) return ENOSPC;
    want = n < *room_ ? n : *room_;
  }
  const int err = base_.Write(fd, buf, want, put);
  if (full) *room_ -= *put;
  written_[path] += *put;
  return err;
}

int FaultFileSystem::Seek(int fd, int64_t offset) {
  if (int err = Check(Call::kSeek, PathOf(fd)); err != 0) return err;
  return base_.Seek(fd, offset);
}

int FaultFileSystem::Sync(int fd) {
  if (int err = Check(Call::kSync, PathOf(fd)); err != 0) return err;
  return base_.Sync(fd);
}

int FaultFileSystem::DataSync(int fd) {
  if (int err = Check(Call::kSync, PathOf(fd)); err != 0) return err;
  return base_.DataSync(fd);
}

int FaultFileSystem::FileStat(int fd, struct stat* st) {
  if (int err = Check(Call::kFileStat, PathOf(fd)); err != 0) return err;
  return base_.FileStat(fd, st);
}

int FaultFileSystem::FileChmod(int fd, unsigned mode) {
  if (int err = Check(Call::kFileChmod, PathOf(fd)); err != 0) return err;
  return base_.FileChmod(fd, mode);
}

int FaultFileSystem::FileChown(int fd, long uid, long gid) {
  if (int err = Check(Call::kFileChown, PathOf(fd)); err != 0) return err;
  return base_.FileChown(fd, uid, gid);
}

int FaultFileSystem::LinkOpen(int fd, const std::string& path) {
  if (int err = Check(Call::kLinkOpen, path); err != 0) return err;
  const int err = base_.LinkOpen(fd, path);
  if (err == 0) paths_[fd] = path;
  return err;
}

int FaultFileSystem::Lock(int fd) {
  if (int err = Check(Call::kLock, PathOf(fd)); err != 0) return err;
  return base_.Lock(fd);
}

int FaultFileSystem::Stat(const std::string& path, struct stat* st) {
  if (int err = Check(Call::kStat, path); err != 0) return err;
  return base_.Stat(path, st);
}

int FaultFileSystem::LinkStat(const std::string& path, struct stat* st) {
  if (int err = Check(Call::kLinkStat, path); err != 0) return err;
  return base_.LinkStat(path, st);
}

int FaultFileSystem::Access(const std::string& path, int amode) {
  if (int err = Check(Call::kAccess, path); err != 0) return err;
  return base_.Access(path, amode);
}

int FaultFileSystem::Chmod(const std::string& path, unsigned mode) {
  if (int err = Check(Call::kChmod, path); err != 0) return err;
  return base_.Chmod(path, mode);
}

int FaultFileSystem::Rename(const std::string& from, const std::string& to, host::RenameHow how) {
  if (int err = Check(Call::kRename, from); err != 0) return err;
  const int err = base_.Rename(from, to, how);
  if (err == 0 && how != host::RenameHow::kExchange)
    for (auto& [fd, path] : paths_)
      if (path == from) path = to;
  return err;
}

int FaultFileSystem::Link(const std::string& from, const std::string& to) {
  if (int err = Check(Call::kLink, to); err != 0) return err;
  return base_.Link(from, to);
}

int FaultFileSystem::Unlink(const std::string& path) {
  if (int err = Check(Call::kUnlink, path); err != 0) return err;
  return base_.Unlink(path);
}

int FaultFileSystem::OpenAt(int dir_fd, const std::string& name, int flags, unsigned mode, int* fd) {
  if (int err = Check(Call::kOpen, name); err != 0) {
    *fd = -1;
    return err;
  }
  return base_.OpenAt(dir_fd, name, flags, mode, fd);
}

int FaultFileSystem::LinkStatAt(int dir_fd, const std::string& name, struct stat* st) {
  if (int err = Check(Call::kLinkStat, name); err != 0) return err;
  return base_.LinkStatAt(dir_fd, name, st);
}

int FaultFileSystem::UnlinkAt(int dir_fd, const std::string& name) {
  if (int err = Check(Call::kUnlink, name); err != 0) return err;
  return base_.UnlinkAt(dir_fd, name);
}

int FaultFileSystem::MakeDir(const std::string& path, unsigned mode) {
  if (int err = Check(Call::kMakeDir, path); err != 0) return err;
  return base_.MakeDir(path, mode);
}

int FaultFileSystem::MakeTempDir(std::string* path_template) {
  if (int err = Check(Call::kMakeTempDir, *path_template); err != 0) return err;
  return base_.MakeTempDir(path_template);
}

int FaultFileSystem::RemoveTree(const std::string& path) {
  if (int err = Check(Call::kRemoveTree, path); err != 0) return err;
  return base_.RemoveTree(path);
}

int FaultFileSystem::ListDir(const std::string& dir, std::vector<std::string>* names) {
  if (int err = Check(Call::kListDir, dir); err != 0) {
    names->clear();
    return err;
  }
  return base_.ListDir(dir, names);
}

int FaultFileSystem::SyncDir(const std::string& dir) {
  if (int err = Check(Call::kSyncDir, dir); err != 0) return err;
  return base_.SyncDir(dir);
}

int FaultFileSystem::FreeBytes(const std::string& path, uint64_t* bytes) {
  if (int err = Check(Call::kFreeBytes, path); err != 0) return err;
  if (free_bytes_) {
    *bytes = *free_bytes_;
    return 0;
  }
  return base_.FreeBytes(path, bytes);
}

}  // namespace testsupport
