/*
 * Runs the rules of host::Dos over a MemFileSystem, using DOS paths on one side and host paths on
 * the other. Each test starts from a new file system with the same three files, changes it through
 * dos_ and checks the result through fs_, or changes fs_ directly to play another program.
 */
#include "host/memfs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/dos.h"

namespace host {
namespace {

// The DOS rules over a file system in memory: nothing of it reaches the
// disk, and the rules answer as they do over the real one.
class MemFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs_.Put("/zvmem/Data/Return.1PR", "saved");
    // Two names that differ only in case, which a DOS name can't tell apart.
    fs_.Put("/zvmem/Data/smith", "one");
    fs_.Put("/zvmem/Data/Smith", "two");
  }
  std::string ReadAll(std::string_view path) {
    std::vector<uint8_t> bytes;
    FileIdentity id;
    if (dos_.ReadWhole(path, 1 << 20, &bytes, &id) != 0) return "<error>";
    return std::string(bytes.begin(), bytes.end());
  }
  // Returns the code of Open if that fails and otherwise that of Close, where a replacing save is
  // settled. `expecting` is separate from `expect` because a null identity has a meaning of its
  // own: that no file should be there yet.
  int Save(std::string_view path, const std::string& text, const FileIdentity* expect = nullptr,
           bool expecting = false) {
    int h = -1;
    if (int rc = dos_.Open(path, OpenMode::kReplace, &h); rc != 0) return rc;
    if (expecting) dos_.Expect(h, expect);
    size_t put = 0;
    dos_.Write(h, text.data(), text.size(), &put);
    return dos_.Close(h);
  }

  // Must stay before dos_, which is built on it: members are made in this order and destroyed in
  // reverse.
  MemFileSystem fs_;
  Dos dos_{fs_};
};

TEST_F(MemFileSystemTest, NamesAreFoundInAnyCaseAndTwinsAreRefused) {
  EXPECT_EQ(ReadAll("C:\\ZVMEM\\DATA\\RETURN.1PR"), "saved");
  EXPECT_EQ(ReadAll("C:\\zvmem\\data\\SMITH"), "<error>");  // two match, none exactly
  std::vector<std::string> candidates;
  EXPECT_TRUE(dos_.Ambiguous("C:\\zvmem\\data\\SMITH", &candidates));
  EXPECT_EQ(candidates, (std::vector<std::string>{"/zvmem/Data/Smith", "/zvmem/Data/smith"}));
  SearchRec rec;
  ASSERT_EQ(dos_.FindFirst("C:\\ZVMEM\\DATA\\*.*", dos_attr::kArchive, &rec), 0);
  EXPECT_EQ(rec.name, "RETURN.1PR");  // the twins are no DOS name
  EXPECT_EQ(dos_.FindNext(&rec), dos_error::kNoMoreFiles);
  // Asks the real disk, to show that the files above exist in memory only.
  EXPECT_FALSE(std::filesystem::exists("/zvmem"));
}

TEST_F(MemFileSystemTest, AFreshFileTakesTheNameOnlyWhileTheExpectationHolds) {
  FileIdentity read;
  std::vector<uint8_t> bytes;
  ASSERT_EQ(dos_.ReadWhole("C:\\zvmem\\data\\return.1pr", 100, &bytes, &read), 0);
  EXPECT_EQ(Save("C:\\zvmem\\data\\return.1pr", "mine", &read, true), 0);
  EXPECT_EQ(fs_.Content("/zvmem/Data/Return.1PR"), "mine");  // the host's spelling kept
  // Another program saved it meanwhile: the expectation no longer holds.
  fs_.Put("/zvmem/Data/Return.1PR", "theirs");
  // `read` still describes the content "saved", which has been replaced twice by now.
  EXPECT_EQ(Save("C:\\zvmem\\data\\return.1pr", "late", &read, true), dos_error::kFileChanged);
  EXPECT_EQ(fs_.Content("/zvmem/Data/Return.1PR"), "theirs");
  // None expected, and one appeared.
  EXPECT_EQ(Save("C:\\zvmem\\data\\new.1pr", "first", nullptr, true), 0);
  EXPECT_EQ(Save("C:\\zvmem\\data\\new.1pr", "second", nullptr, true), dos_error::kFileChanged);
  EXPECT_EQ(fs_.Content("/zvmem/Data/new.1pr"), "first");
  std::vector<DirEntry> entries;
  ASSERT_EQ(dos_.ListDirectory("C:\\zvmem\\data", &entries), 0);
  // The four are Return.1PR, smith, Smith and new.1pr; a temporary file left by one of the refused
  // saves would make it five.
  EXPECT_EQ(entries.size(), 4u);  // nothing left beside the files
  EXPECT_EQ(dos_.SyncDirectories(), 0);
}

TEST_F(MemFileSystemTest, DirectoriesLocksAndFreeSpace) {
  EXPECT_EQ(dos_.MakeDirectories("C:\\zvmem\\out\\sub"), 0);
  uint8_t attr = 0;
  ASSERT_EQ(dos_.GetAttr("C:\\ZVMEM\\OUT\\SUB", &attr), 0);
  EXPECT_TRUE(attr & dos_attr::kDirectory);
  // The name differs from "out" only in case, so it counts as taken.
  EXPECT_EQ(dos_.MakeDirectory("C:\\zvmem\\OUT"), dos_error::kAccessDenied);
  EXPECT_EQ(dos_.Erase("C:\\zvmem\\none"), dos_error::kFileNotFound);
  EXPECT_EQ(dos_.Rename("C:\\zvmem\\data\\return.1pr", "C:\\zvmem\\out\\R.1PR"), 0);
  EXPECT_EQ(fs_.Content("/zvmem/out/R.1PR"), "saved");
  EXPECT_EQ(dos_.RemoveTree("C:\\zvmem\\out"), 0);
  EXPECT_EQ(dos_.GetAttr("C:\\zvmem\\out", &attr), dos_error::kFileNotFound);

  Dos other(fs_);  // a second program on the same files
  EXPECT_EQ(dos_.LockDirectory("C:\\zvmem\\data"), DirLock::kLocked);
  // Both programs open the same node through different descriptors, so the second one finds the
  // lock held.
  EXPECT_EQ(other.LockDirectory("C:\\zvmem\\data"), DirLock::kBusy);

  fs_.SetFreeBytes(3);
  EXPECT_EQ(dos_.FreeSpace("C:\\zvmem"), 3);
  int h = -1;
  ASSERT_EQ(dos_.Open("C:\\zvmem\\big", OpenMode::kCreate, &h), 0);
  size_t put = 0;
  // The host takes "abc" as a short write, and the attempt to write the rest finds no space. The
  // caller therefore gets both the error and the count of 3.
  EXPECT_EQ(dos_.Write(h, "abcdef", 6, &put), dos_error::kDiskWrite);
  EXPECT_EQ(put, 3u);
  dos_.Close(h);
}

}  // namespace
}  // namespace host
