/*
 * Stands in front of the real host::Dos so that a test can make chosen calls fail, limit the room
 * on disk and see what was asked for. The calls that can fail ask Check first and return its code
 * without reaching the base class; otherwise they pass through. Faults are matched by path, but
 * Read, Write and Sync get only a handle, so Open and CreatePrivateTemp note the path in
 * open_paths_, and Close and Discard remove it.
 */
#include "testsupport/faultdos.h"

namespace testsupport {

// Faults stay in force for the life of the object and are tried in the order they were added, so a
// later one cannot override an earlier match.
void FaultDos::Fail(Call call, std::string path, int code, Match match) {
  faults_.push_back({call, std::move(path), match, code});
}

// The room is one budget shared by all files whose path contains the part, not an allowance per
// file.
void FaultDos::FillDisk(size_t room, std::string part) {
  room_ = room;
  room_part_ = std::move(part);
}

size_t FaultDos::WrittenEndingIn(std::string_view ending) const {
  size_t total = 0;
  for (const auto& [name, n] : written_)
    if (std::string_view(name).ends_with(ending)) total += n;
  return total;
}

int FaultDos::Check(Call call, std::string_view path) {
  // The hook runs before the faults are searched and whether or not one matches, so a fault it
  // adds already applies to this call.
  if (auto it = hooks_.find(call); it != hooks_.end()) it->second(path);
  for (const Fault& f : faults_) {
    if (f.call != call) continue;
    const bool hit = f.path.empty() || (f.match == Match::kExact ? path == f.path
                                                                 : path.find(f.path) != std::string_view::npos);
    if (hit) return f.code;
  }
  return 0;
}

std::string FaultDos::PathOf(int handle) const {
  auto it = open_paths_.find(handle);
  // A handle that was not noted gives an empty path, which only a fault without a path can match.
  return it == open_paths_.end() ? std::string() : it->second;
}

int FaultDos::Open(std::string_view path, host::OpenMode mode, int* handle) {
  const bool creates = mode != host::OpenMode::kRead && mode != host::OpenMode::kReadWrite;
  if (int rc = Check(creates ? Call::kCreate : Call::kOpen, path); rc != 0) {
    *handle = -1;
    return rc;
  }
  const int rc = Dos::Open(path, mode, handle);
  if (rc == 0) open_paths_[*handle] = std::string(path);
  return rc;
}

int FaultDos::Read(int handle, void* buf, size_t n, size_t* got) {
  if (int rc = Check(Call::kRead, PathOf(handle)); rc != 0) {
    *got = 0;
    return rc;
  }
  return Dos::Read(handle, buf, n, got);
}

int FaultDos::Write(int handle, const void* buf, size_t n, size_t* put) {
  const std::string path = PathOf(handle);
  if (int rc = Check(Call::kWrite, path); rc != 0) {
    *put = 0;
    return rc;
  }
  size_t want = n;
  const bool full = room_ && path.find(room_part_) != std::string::npos;
  if (full) {
    // With 10 bytes of room, a write of 16 puts 10 and returns the base call's result, so the
    // caller sees a short count first; the next write gets the disk error.
    if (*room_ == 0 && n > 0) {
      *put = 0;
      return host::dos_error::kDiskWrite;
    }
    want = n < *room_ ? n : *room_;
  }
  const int rc = Dos::Write(handle, buf, want, put);
  if (full) *room_ -= *put;
  written_[path] += *put;
  return rc;
}

int FaultDos::ExchangeHostNames(const std::string& a, const std::string& b) {
  if (int rc = Check(Call::kExchange, b); rc != 0) return rc;
  return Dos::ExchangeHostNames(a, b);
}

int FaultDos::Sync(int handle) {
  if (int rc = Check(Call::kSync, PathOf(handle)); rc != 0) return rc;
  return Dos::Sync(handle);
}

int FaultDos::Close(int handle) {
  open_paths_.erase(handle);
  return Dos::Close(handle);
}

int FaultDos::Discard(int handle) {
  open_paths_.erase(handle);
  return Dos::Discard(handle);
}

int FaultDos::CreatePrivateTemp(std::string_view near_path, int* handle, std::string* temp_path) {
  // The base call goes first because it chooses the name; noting that name lets faults and the
  // disk limit reach the temporary file.
  const int rc = Dos::CreatePrivateTemp(near_path, handle, temp_path);
  if (rc == 0) open_paths_[*handle] = *temp_path;
  return rc;
}

int FaultDos::ReadWholeFile(std::string_view path, int64_t limit, host::FileKind* kind, int64_t* size,
                            std::vector<uint8_t>* bytes, host::FileIdentity* id) {
  if (int rc = Check(Call::kReadWholeFile, path); rc != 0) {
    *kind = host::FileKind::kOther;
    *size = 0;
    bytes->clear();
    if (id != nullptr) *id = host::FileIdentity();
    return rc;
  }
  return Dos::ReadWholeFile(path, limit, kind, size, bytes, id);
}

int FaultDos::Erase(std::string_view path) {
  if (int rc = Check(Call::kErase, path); rc != 0) return rc;
  return Dos::Erase(path);
}

int FaultDos::Rename(std::string_view from, std::string_view to) {
  if (int rc = Check(Call::kRename, from); rc != 0) return rc;
  return Dos::Rename(from, to);
}

int FaultDos::GetAttr(std::string_view path, uint8_t* attr) {
  ++getattr_calls;
  if (int rc = Check(Call::kGetAttr, path); rc != 0) return rc;
  return Dos::GetAttr(path, attr);
}

bool FaultDos::IsExecutable(std::string_view path) {
  probed.emplace_back(path);
  return Dos::IsExecutable(path);
}

int FaultDos::FindFirst(std::string_view pattern, uint8_t search_attr, host::SearchRec* rec) {
  searches.emplace_back(pattern);
  if (int rc = Check(Call::kFindFirst, pattern); rc != 0) return rc;
  return Dos::FindFirst(pattern, search_attr, rec);
}

int64_t FaultDos::FreeSpace(std::string_view path) {
  return free_space_ ? *free_space_ : Dos::FreeSpace(path);
}

std::string FaultDos::GetEnv(std::string_view name) {
  ++env_calls;
  auto it = env_.find(std::string(name));
  if (it != env_.end()) return it->second;
  // Values set by the test win even when the real environment is hidden.
  return hide_env_ ? std::string() : Dos::GetEnv(name);
}

std::string FaultDos::OwnProgramPath() {
  ++own_calls;
  return own_.empty() ? Dos::OwnProgramPath() : own_;
}

}  // namespace testsupport
