// The host's files with faults a test chooses, by DOS call and DOS path: a
// host::Dos that fails chosen calls on chosen paths with a DOS code, fills
// the disk after a number of bytes, fakes the free space, the environment
// and the program's own path, counts and records what it was asked, and
// runs a test's hook before a call. Beneath it lies a FaultFileSystem
// (testsupport/faultfs.h) over the real file system, fs(), for faults at
// a single host step (a read inside a whole read, the sync of a fresh
// file). Everything not configured goes to the real host::Dos.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos.h"
#include "testsupport/faultfs.h"

namespace testsupport {

// Holds the file system beneath, made before the Dos over it.
struct FaultDosBase {
  FaultFileSystem fault_fs{host::RealFileSystem()};
};

class FaultDos : private FaultDosBase, public host::Dos {
 public:
  FaultDos() : host::Dos(fault_fs) {}
  // The faults beneath the DOS rules, by host path.
  FaultFileSystem& fs() { return fault_fs; }

  // The calls a fault or a hook is for. kOpen is an open of an existing
  // file (OpenMode kRead, kReadWrite), kCreate one that makes the file
  // (kCreate, kReplace, kReplacePrivate); kRead, kWrite and kSync are the
  // calls on a handle, by the path it was opened by. kExchange is a swap
  // of two names (Exchange, and the one Close of a kReplace file makes),
  // by the host path of its second name, the one put in place of.
  enum class Call {
    kOpen, kCreate, kRead, kWrite, kSync, kReadWholeFile, kErase, kRename, kGetAttr, kFindFirst, kExchange,
  };
  // How a fault's path is compared with the DOS path the call is given: the
  // same text, or any path holding it. A fault for "" is for every path.
  enum class Match { kExact, kContains };

  // `call` on `path` fails with `code` without reaching the host (a failed
  // open gives handle -1, a failed read or write moves no bytes, a failed
  // ReadWholeFile reads nothing).
  void Fail(Call call, std::string path, int code, Match match = Match::kExact);
  void FailOpen(std::string path, int code) { Fail(Call::kOpen, std::move(path), code); }
  void FailCreate(std::string path, int code) { Fail(Call::kCreate, std::move(path), code); }

  // A full disk for the files opened by a path holding `part` ("" = every
  // file): together they take `room` more bytes. A write that does not
  // fit whole puts what fits and answers 0, as the host does (the caller
  // sees the short count); one with no room left puts nothing and fails
  // with 101 (disk write error). DiskRoomAgain lifts it.
  void FillDisk(size_t room = 0, std::string part = "");
  void DiskRoomAgain() { room_.reset(); }

  // What FreeSpace answers for every path.
  void SetFreeSpace(int64_t bytes) { free_space_ = bytes; }
  // A variable GetEnv answers; after HideEnvironment every other variable
  // is unset (no PATH), else it comes from the host.
  void SetEnv(std::string name, std::string value) { env_[std::move(name)] = std::move(value); }
  void HideEnvironment() { hide_env_ = true; }
  void SetOwnProgramPath(std::string path) { own_ = std::move(path); }

  // Runs before every `call` (any path) is served, with its DOS path.
  void Before(Call call, std::function<void(std::string_view path)> hook) { hooks_[call] = std::move(hook); }

  // Bytes the host took through the files whose path ends in `ending`
  // (e.g. ".1PR"; "" = all).
  size_t WrittenEndingIn(std::string_view ending) const;

  // Calls counted or recorded (the DOS paths as given).
  int getattr_calls = 0;
  int env_calls = 0;
  int own_calls = 0;
  std::vector<std::string> probed;    // IsExecutable
  std::vector<std::string> searches;  // FindFirst patterns

  int Open(std::string_view path, host::OpenMode mode, int* handle) override;
  int Read(int handle, void* buf, size_t n, size_t* got) override;
  int Write(int handle, const void* buf, size_t n, size_t* put) override;
  int Sync(int handle) override;
  int Close(int handle) override;
  int Discard(int handle) override;
  int CreatePrivateTemp(std::string_view near_path, int* handle, std::string* temp_path) override;
  int ReadWholeFile(std::string_view path, int64_t limit, host::FileKind* kind, int64_t* size,
                    std::vector<uint8_t>* bytes, host::FileIdentity* id = nullptr) override;
  int Erase(std::string_view path) override;
  int Rename(std::string_view from, std::string_view to) override;
  int GetAttr(std::string_view path, uint8_t* attr) override;
  bool IsExecutable(std::string_view path) override;
  int FindFirst(std::string_view pattern, uint8_t search_attr, host::SearchRec* rec) override;
  int64_t FreeSpace(std::string_view path) override;
  std::string GetEnv(std::string_view name) override;
  std::string OwnProgramPath() override;

 protected:
  int ExchangeHostNames(const std::string& a, const std::string& b) override;

 private:
  struct Fault {
    Call call;
    std::string path;
    Match match;
    int code;
  };
  // The hook of `call`, then the code of the first fault that matches
  // (0: none).
  int Check(Call call, std::string_view path);
  std::string PathOf(int handle) const;

  std::vector<Fault> faults_;
  std::map<Call, std::function<void(std::string_view)>> hooks_;
  std::optional<size_t> room_;
  std::string room_part_;
  std::optional<int64_t> free_space_;
  std::map<std::string, std::string> env_;
  bool hide_env_ = false;
  std::string own_;
  std::map<int, std::string> open_paths_;  // handle -> the DOS path it was opened by
  std::map<std::string, size_t> written_;  // DOS path -> bytes the host took
};

}  // namespace testsupport
