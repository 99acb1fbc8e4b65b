/*
 * Checks FaultDos against real files in a temporary directory. The tests cover the choice of a
 * fault by call and path, a disk that fills up and is freed again, and the faked answers, records
 * and hooks. Output variables start with values that a correct call must overwrite, so an
 * untouched one shows up as a failure.
 */
#include "testsupport/faultdos.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "testsupport/tempdir.h"

namespace testsupport {
namespace {

using Call = FaultDos::Call;

class FaultDosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    WriteFile(dir_.File("A.DAT"), "aaaa");
    WriteFile(dir_.File("B.DAT"), "bbbb");
  }
  int OpenRc(const std::string& name, host::OpenMode mode) {
    // Starts at neither a valid handle nor -1, so the check below proves that a failed Open set
    // it.
    int h = -2;
    const int rc = dos_.Open(dir_.File(name), mode, &h);
    if (rc == 0) {
      // Only the return code matters to the callers, so an opened file is closed at once.
      dos_.Close(h);
    } else {
      EXPECT_EQ(h, -1) << name;
    }
    return rc;
  }
  // Writes `n` bytes in one call to a fresh file; the code and the count put.
  std::pair<int, size_t> WriteTo(int h, size_t n) {
    const std::string bytes(n, 'x');
    // A count of 99 left behind would show that Write did not report what it put; no test here
    // writes that many bytes.
    size_t put = 99;
    const int rc = dos_.Write(h, bytes.data(), n, &put);
    return {rc, put};
  }

  TempDir dir_{"zv_faultdos"};
  FaultDos dos_;
};

TEST_F(FaultDosTest, FaultsByCallAndPath) {
  dos_.FailOpen(dir_.File("A.DAT"), 5);
  dos_.Fail(Call::kCreate, "B.", 150, FaultDos::Match::kContains);
  // A.DAT can still be replaced because the fault on it is for opens of an existing file, while
  // B.DAT can be read because its fault is for creating. Each case thus shows a fault leaving the
  // other kind of open alone.
  struct Case {
    std::string name;
    host::OpenMode mode;
    int rc;
  } cases[] = {
      {"A.DAT", host::OpenMode::kRead, 5},       {"A.DAT", host::OpenMode::kReadWrite, 5},
      {"A.DAT", host::OpenMode::kReplace, 0},    {"B.DAT", host::OpenMode::kRead, 0},
      {"B.DAT", host::OpenMode::kCreate, 150},   {"B.DAT", host::OpenMode::kReplacePrivate, 150},
      {"NONE.DAT", host::OpenMode::kRead, 2},  // the host's own answer
  };
  for (const Case& c : cases) EXPECT_EQ(OpenRc(c.name, c.mode), c.rc) << c.name << " " << static_cast<int>(c.mode);
  EXPECT_EQ(ReadFile(dir_.File("B.DAT")), "bbbb");  // the failed creates reached nothing

  // A fault for "" is for every path; a failed ReadWholeFile reads nothing.
  dos_.Fail(Call::kReadWholeFile, "", 162);
  // Each value differs from what the failed call must leave, so the checks below show that all
  // three were reset.
  host::FileKind kind = host::FileKind::kRegular;
  int64_t size = 7;
  std::vector<uint8_t> bytes = {1};
  EXPECT_EQ(dos_.ReadWholeFile(dir_.File("A.DAT"), 100, &kind, &size, &bytes), 162);
  EXPECT_EQ(kind, host::FileKind::kOther);
  EXPECT_EQ(size, 0);
  EXPECT_TRUE(bytes.empty());
}

TEST_F(FaultDosTest, AFullDiskPutsWhatFitsThenRefuses) {
  // Only paths holding "C." share the 10 bytes; D.DAT is there to show that other files are not
  // limited.
  dos_.FillDisk(10, "C.");
  int c = -1, d = -1;
  ASSERT_EQ(dos_.Open(dir_.File("C.DAT"), host::OpenMode::kCreate, &c), 0);
  ASSERT_EQ(dos_.Open(dir_.File("D.DAT"), host::OpenMode::kCreate, &d), 0);
  EXPECT_EQ(WriteTo(c, 6), (std::pair<int, size_t>{0, 6}));
  // The first write left 10 - 6 = 4 bytes of room, so 4 of these 6 go in and the code is still 0.
  EXPECT_EQ(WriteTo(c, 6), (std::pair<int, size_t>{0, 4}));  // short, as the host reports it
  EXPECT_EQ(WriteTo(c, 1), (std::pair<int, size_t>{101, 0}));
  EXPECT_EQ(WriteTo(d, 20), (std::pair<int, size_t>{0, 20}));  // not on the full part
  dos_.DiskRoomAgain();
  EXPECT_EQ(WriteTo(c, 3), (std::pair<int, size_t>{0, 3}));
  dos_.Close(c);
  dos_.Close(d);
  // 6 + 4 + 3 bytes reached the file; the refused write added nothing.
  EXPECT_EQ(ReadFile(dir_.File("C.DAT")).size(), 13u);
  EXPECT_EQ(dos_.WrittenEndingIn("C.DAT"), 13u);
  // The 13 bytes of C.DAT and the 20 of D.DAT. A.DAT and B.DAT were written by the fixture, not
  // through dos_, and do not count.
  EXPECT_EQ(dos_.WrittenEndingIn(".DAT"), 33u);
}

TEST_F(FaultDosTest, FakedHostAnswersRecordsAndHooks) {
  dos_.SetFreeSpace(1234);
  dos_.SetOwnProgramPath("/opt/x/transfer");
  dos_.SetEnv("ZV_ONE", "1");
  ::setenv("ZV_FAULTDOS_HOST", "host", 1);
  // Before HideEnvironment a variable the test did not set comes from the host, so it has to exist
  // there for this check.
  EXPECT_EQ(dos_.GetEnv("ZV_FAULTDOS_HOST"), "host");
  dos_.HideEnvironment();
  EXPECT_EQ(dos_.GetEnv("ZV_FAULTDOS_HOST"), "");
  EXPECT_EQ(dos_.GetEnv("ZV_ONE"), "1");
  ::unsetenv("ZV_FAULTDOS_HOST");
  EXPECT_EQ(dos_.FreeSpace("C:"), 1234);
  EXPECT_EQ(dos_.OwnProgramPath(), "/opt/x/transfer");
  // Each GetEnv above counts, including the one answered with an empty string.
  EXPECT_EQ(dos_.env_calls, 3);
  EXPECT_EQ(dos_.own_calls, 1);

  std::vector<std::string> before;
  dos_.Before(Call::kErase, [&](std::string_view p) {
    before.emplace_back(p);
    EXPECT_TRUE(dir_.Exists("A.DAT"));  // not yet erased
  });
  EXPECT_EQ(dos_.Erase(dir_.File("A.DAT")), 0);
  EXPECT_EQ(before, std::vector<std::string>{dir_.File("A.DAT")});
  EXPECT_FALSE(dir_.Exists("A.DAT"));

  host::SearchRec rec;
  uint8_t attr = 0;
  // The answers of these three calls are ignored; what counts is that each was recorded with the
  // path as given.
  dos_.FindFirst(dir_.File("*.DAT"), 0, &rec);
  dos_.GetAttr(dir_.File("B.DAT"), &attr);
  dos_.IsExecutable(dir_.File("B.DAT"));
  EXPECT_EQ(dos_.searches, std::vector<std::string>{dir_.File("*.DAT")});
  EXPECT_EQ(dos_.getattr_calls, 1);
  EXPECT_EQ(dos_.probed, std::vector<std::string>{dir_.File("B.DAT")});
}

}  // namespace
}  // namespace testsupport
