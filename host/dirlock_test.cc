#include "host/dirlock.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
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

// Only a descriptor the program that handed over named, of the directory
// it named, is taken for a lock; any other descriptor of the directory (a
// shell's, or one named with another device and inode) is left alone, and
// the lock ends with this process's own descriptor.
TEST(DirectoryLocks, OnlyTheNamedDescriptorIsTakenOver) {
  testsupport::TempDir tmp("dirlock");
  fs::create_directory(tmp.File("Vep"));
  fs::create_directory(tmp.File("Else"));
  const std::string vep = tmp.File("Vep"), other = tmp.File("Else");
  struct stat st, other_st;
  ASSERT_EQ(::stat(vep.c_str(), &st), 0);
  ASSERT_EQ(::stat(other.c_str(), &other_st), 0);
  const HeldLock right{-1, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  struct Case {
    const char* name;
    bool named;
    HeldLock as;  // fd filled in below
    bool taken;
  } const cases[] = {
      {"named with its directory", true, right, true},
      {"not named (a shell's open directory)", false, right, false},
      {"named with another directory's inode", true,
       {-1, static_cast<uint64_t>(other_st.st_dev), static_cast<uint64_t>(other_st.st_ino)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = ::open(vep.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    {
      DirectoryLocks locks;
      HeldLock named = c.as;
      named.fd = fd;
      if (c.named) locks.Accept({named});
      ASSERT_EQ(locks.Lock(vep), DirLock::kLocked);
      ASSERT_EQ(locks.Held().size(), 1u);
      EXPECT_EQ(locks.Held()[0].fd == fd, c.taken);
      EXPECT_EQ(locks.Held()[0].ino, right.ino);
    }
    // A descriptor not taken over holds no lock once the holder ended.
    EXPECT_EQ(LockInOtherProcess(vep), DirLock::kLocked);
    if (!c.taken) ::close(fd);
  }
}

TEST(ChainHandOver, FormatAndParse) {
  const ChainHandOver h{true, "0123abcd", {{5, 2049, 77}, {6, 1, 2}}};
  EXPECT_EQ(FormatHandOver(h), "run=0123abcd;locks=5:2049:77,6:1:2");
  EXPECT_EQ(ParseHandOver(FormatHandOver(h)), h);
  EXPECT_EQ(ParseHandOver("run=;locks="), (ChainHandOver{true, "", {}}));
  // Parts not in the format are left out, never guessed.
  EXPECT_EQ(ParseHandOver("run=a b;locks=5:1,x:1:2,-1:1:2,7:8:9;other=1"),
            (ChainHandOver{true, "", {{7, 8, 9}}}));
  EXPECT_EQ(NewRunId().size(), 32u);
  EXPECT_NE(NewRunId(), NewRunId());
}

}  // namespace
}  // namespace host
