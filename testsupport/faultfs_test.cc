#include "testsupport/faultfs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "host/dos.h"
#include "testsupport/tempdir.h"

namespace testsupport {
namespace {

using Call = FaultFileSystem::Call;

class FaultFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    WriteFile(dir_.File("A.DAT"), "aaaa");
  }
  // Replaces A.DAT by `text` through a fresh file: the DOS code of the close.
  int Replace(const std::string& text) {
    int h = -1;
    if (int rc = dos_.Open(dir_.File("A.DAT"), host::OpenMode::kReplace, &h); rc != 0) return rc;
    size_t put = 0;
    dos_.Write(h, text.data(), text.size(), &put);
    return dos_.Close(h);
  }

  TempDir dir_{"zv_faultfs"};
  FaultFileSystem fs_{host::RealFileSystem()};
  host::Dos dos_{fs_};
};

// A fault at any host step of putting a fresh file in place leaves the old
// file under its name and nothing beside it.
TEST_F(FaultFileSystemTest, AFaultAtAnyStepOfAReplaceLeavesTheOldFile) {
  const struct {
    Call call;
    std::string part;
    int err, code;
  } cases[] = {
      {Call::kOpen, "", EROFS, 150},          // the fresh file cannot be made
      {Call::kWrite, "", EIO, 162},           // its write fails (reported by the close)
      {Call::kSync, "", EIO, 162},            // its data cannot be synced
      {Call::kLinkOpen, "", EIO, 162},        // it cannot be named
      {Call::kRename, ".zubtovep", EIO, 162}, // it cannot take the name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.call));
    FaultFileSystem fs(host::RealFileSystem());
    host::Dos dos(fs);
    fs.Fail(c.call, c.part, c.err);
    int h = -1;
    int rc = dos.Open(dir_.File("A.DAT"), host::OpenMode::kReplace, &h);
    if (rc == 0) {
      size_t put = 0;
      dos.Write(h, "bbbb", 4, &put);
      rc = dos.Close(h);
    }
    EXPECT_EQ(rc, c.code);
    EXPECT_EQ(ReadFile(dir_.File("A.DAT")), "aaaa");
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) entries += e.exists();
    EXPECT_EQ(entries, 1);
  }
}

TEST_F(FaultFileSystemTest, FaultsCountDownAndCallsAreCounted) {
  fs_.Fail(Call::kStat, "A.DAT", EACCES, 1);
  uint8_t attr = 0;
  EXPECT_EQ(dos_.GetAttr(dir_.File("A.DAT"), &attr), 5);
  EXPECT_EQ(dos_.GetAttr(dir_.File("A.DAT"), &attr), 0);
  EXPECT_GE(fs_.Count(Call::kStat), 2);
  EXPECT_EQ(Replace("bbbbbb"), 0);
  EXPECT_EQ(ReadFile(dir_.File("A.DAT")), "bbbbbb");
  EXPECT_EQ(fs_.WrittenTo(dir_.path()), 6u);
  EXPECT_EQ(dos_.SyncDirectories(), 0);
  EXPECT_EQ(fs_.Count(Call::kSyncDir), 1);
}

TEST_F(FaultFileSystemTest, AFullDiskPutsWhatFitsAndFailsThen) {
  fs_.FillDisk(3);
  int h = -1;
  ASSERT_EQ(dos_.Open(dir_.File("A.DAT"), host::OpenMode::kReadWrite, &h), 0);
  size_t put = 0;
  EXPECT_EQ(dos_.Write(h, "bbbbbb", 6, &put), 101);  // no room for the rest
  EXPECT_EQ(put, 3u);
  dos_.Close(h);
  EXPECT_EQ(ReadFile(dir_.File("A.DAT")), "bbba");
  fs_.DiskRoomAgain();
  EXPECT_EQ(Replace("cc"), 0);
}

TEST_F(FaultFileSystemTest, FreeSpaceIsWhatTheTestSays) {
  fs_.SetFreeBytes(uint64_t{5} << 32);
  EXPECT_EQ(dos_.FreeSpace(dir_.path()), 2147483647);  // capped
  fs_.SetFreeBytes(4096);
  EXPECT_EQ(dos_.FreeSpace(dir_.path()), 4096);
  fs_.Fail(Call::kFreeBytes, "", EIO);
  EXPECT_EQ(dos_.FreeSpace(dir_.path()), -1);
}

}  // namespace
}  // namespace testsupport
