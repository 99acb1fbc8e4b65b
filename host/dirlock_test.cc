#include "host/dirlock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testsupport/tempdir.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// The lock another process (with none of this one's descriptors) gets.
DirLock LockInOtherProcess(const std::string& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    DirectoryLocks other;
    ::_exit(static_cast<int>(other.Lock(path)));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return static_cast<DirLock>(WEXITSTATUS(status));
}

// A directory is locked once per process, whatever it is called; another
// process is refused until the holder ends.
TEST(DirectoryLocks, OncePerProcessUntilTheHolderEnds) {
  testsupport::TempDir tmp("dirlock");
  fs::create_directory(tmp.File("Sub"));
  fs::create_directory(tmp.File("Other"));
  DirectoryLocks locks;
  EXPECT_EQ(locks.Lock(tmp.path()), DirLock::kLocked);
  EXPECT_EQ(locks.Lock(tmp.File("Sub/..")), DirLock::kLocked);  // the same directory
  EXPECT_EQ(locks.Lock(tmp.File("Sub")), DirLock::kLocked);
  EXPECT_EQ(locks.Lock(tmp.File("missing")), DirLock::kFailed);
  EXPECT_EQ(LockInOtherProcess(tmp.File("Sub/..")), DirLock::kBusy);
  EXPECT_EQ(LockInOtherProcess(tmp.File("Sub")), DirLock::kBusy);
  auto* holder = new DirectoryLocks;
  EXPECT_EQ(holder->Lock(tmp.File("Other")), DirLock::kLocked);
  EXPECT_EQ(LockInOtherProcess(tmp.File("Other")), DirLock::kBusy);
  delete holder;  // the lock ends with its holder
  EXPECT_EQ(LockInOtherProcess(tmp.File("Other")), DirLock::kLocked);
}

}  // namespace
}  // namespace host
