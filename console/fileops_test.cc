/*
 * Checks both kinds of file operation against real files in a temporary working directory. The
 * FileOps tests run an operation, then read the error box from the screen shots that the rig's key
 * source keeps, so the number of shots is the number of boxes shown. The IoCheckedFile tests show
 * no box: they catch the program exit and compare its code and the captured output. Two plain
 * tests cover the error text lookup and the box message without any file.
 */
#include "console/fileops.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/boxrig.h"
#include "testsupport/faultdos.h"
#include "testsupport/tempdir.h"

namespace console {
namespace {

using testsupport::BoxRig;
using testsupport::FaultDos;
using testsupport::TempCwd;

// The member order matters: ops_ keeps references to dos_ and to the rig's boxes, so both must be
// built before it and destroyed after it.
class FileOpsTest : public ::testing::Test {
 protected:
  TempCwd cwd_;
  BoxRig rig_;
  FaultDos dos_;
  FileOps ops_{dos_, rig_.boxes};

  // LastBox subtracts one from this count, so a test may call it only after at least one box was
  // shown.
  size_t boxes() const { return rig_.keys.shots().size(); }
  // The line of the last box that follows "I/O Error #N": the error text.
  std::vector<std::string> LastBox() const { return rig_.keys.shot(boxes() - 1).BoxLines(); }
};

TEST(IoErrorText, TableAndMissingCodes) {
  // Codes 7, 18 and 163 have no text and give the question marks. 0x102 is looked up by its low
  // byte, 2.
  const std::pair<int, const char*> cases[] = {
      {1, "INVALID DOS FUNCTION"}, {2, "FILE NOT FOUND"},        {17, "CAN'T RENAME ACROSS DRIVE"},
      {100, "DISK READ"},          {101, "DISK WRITE"},          {106, "BAD NUMERIC FORMAT"},
      {150, "DISK WRITE-PROTECTED"}, {162, "GENERAL FAILURE"},   {7, "???"},
      {18, "???"},                 {163, "???"},                 {0x102, "FILE NOT FOUND"},  // low byte
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(FileOps::IoErrorText(code), text) << code;
}

TEST(IoErrorMessage, BuildsTheMarkedUpMessage) {
  // The name is upper-cased and its backslashes become slashes, while the operation keeps its
  // spelling.
  EXPECT_EQ(FileOps::IoErrorMessage("Reset", "C:\\DATA\\12345.3US", 2),
            "|~C \xFE\xFE\xFE I/O Error \xFE\xFE\xFE ~A\\| I/O Error #2\\|FILE NOT FOUND"
            "\\|with file\\|C:/DATA/12345.3US\\|trying to\\|Reset");
  // Without backslashes only the letters change; a drive keeps its colon.
  EXPECT_EQ(FileOps::IoErrorMessage("Close", "c:taxopt.us0", 7),
            "|~C \xFE\xFE\xFE I/O Error \xFE\xFE\xFE ~A\\| I/O Error #7\\|???"
            "\\|with file\\|C:TAXOPT.US0\\|trying to\\|Close");
}

TEST_F(FileOpsTest, FailedResetShowsTheErrorBox) {
  // Code 2 is not a write refusal, so Reset makes no read-only attempt and the injected code
  // reaches the box unchanged.
  dos_.FailOpen("C:\\DATA\\12345.3US", 2);
  RecordFile f;
  FileOps::Assign(f, "C:\\DATA\\12345.3US");
  EXPECT_FALSE(ops_.Reset(f, 1));
  EXPECT_FALSE(f.is_open());
  ASSERT_EQ(boxes(), 1u);
  // Seven lines come from IoErrorMessage and the last from the any-key prompt. Later tests pick
  // lines by this order: 1 is the number, 2 the text, 4 the name and 6 the operation.
  EXPECT_EQ(LastBox(), (std::vector<std::string>{
                           "\xFE\xFE\xFE I/O Error \xFE\xFE\xFE", "I/O Error #2", "FILE NOT FOUND",
                           "with file", "C:/DATA/12345.3US", "trying to", "Reset",
                           "Press Any Key to Continue"}));
  // The title sits on the top border, the six lines below it, centred.
  const testsupport::ScreenShot& shown = rig_.keys.shot(0);
  EXPECT_EQ(shown.Line(8), "\xFE\xFE\xFE I/O Error \xFE\xFE\xFE");
  EXPECT_EQ(shown.Line(10), "I/O Error #2");
  EXPECT_EQ(shown.Line(15), "Reset");
  // With the number on row 10, the error text stood on row 11; it must be gone once the box is
  // closed.
  std::string raw = rig_.screen.RowText(11);  // after the box: screen restored
  EXPECT_EQ(raw.find("FILE NOT FOUND"), std::string::npos);
}

TEST_F(FileOpsTest, CodeZeroShowsNothing) {
  EXPECT_TRUE(ops_.ReportIoError("Reset", "X", 0));
  EXPECT_EQ(boxes(), 0u);
  EXPECT_FALSE(ops_.ReportIoError("Reset", "X", 5));
  EXPECT_EQ(boxes(), 1u);
}

TEST_F(FileOpsTest, RecordSizeZeroMeans128) {
  RecordFile f;
  FileOps::Assign(f, "rec.dat");
  ASSERT_TRUE(ops_.Rewrite(f, 0));
  EXPECT_EQ(f.record_size, 128u);
  // Room for two records of the default size, 2 * 128 = 256 bytes, which is also the file size
  // expected after Close.
  std::vector<uint8_t> block(256, 0xAB);
  ASSERT_TRUE(ops_.BlockWrite(f, block.data(), 2));
  ASSERT_TRUE(ops_.Close(f));
  EXPECT_EQ(testsupport::ReadFile(cwd_.File("rec.dat")).size(), 256u);
  ASSERT_TRUE(ops_.Reset(f, 0));
  ASSERT_TRUE(ops_.Close(f));
  EXPECT_EQ(boxes(), 0u);
}

TEST_F(FileOpsTest, AShortReadIsDiskRead) {
  testsupport::WriteFile(cwd_.File("short.dat"), "0123456789");  // 10 bytes
  RecordFile f;
  FileOps::Assign(f, "short.dat");
  // With 4-byte records, three records need 12 bytes but the file holds 10, so the read falls
  // short by 2.
  ASSERT_TRUE(ops_.Reset(f, 4));
  char buf[16] = {};
  EXPECT_FALSE(ops_.BlockRead(f, buf, 3));
  ASSERT_EQ(boxes(), 1u);
  EXPECT_EQ(LastBox()[1], "I/O Error #100");
  EXPECT_EQ(LastBox()[2], "DISK READ");
  EXPECT_EQ(LastBox()[6], "BlockRead");
  // A failed read leaves the file open, so this Close still succeeds.
  ASSERT_TRUE(ops_.Close(f));
}

TEST_F(FileOpsTest, OperationsOnAClosedFile) {
  RecordFile f;
  FileOps::Assign(f, "never.dat");
  // Can stay uninitialised: on a closed file neither operation reaches Dos, so the buffer is never
  // read or filled.
  char buf[4];
  EXPECT_FALSE(ops_.Close(f));
  EXPECT_FALSE(ops_.BlockRead(f, buf, 1));
  EXPECT_FALSE(ops_.BlockWrite(f, buf, 1));
  ASSERT_EQ(boxes(), 3u);
  for (size_t i = 0; i < boxes(); ++i) EXPECT_EQ(rig_.keys.shot(i).BoxLines()[2], "FILE NOT OPEN");
  EXPECT_EQ(rig_.keys.shot(2).BoxLines()[6], "BlockWrite");
}

TEST_F(FileOpsTest, ResetOfAMissingFile) {
  RecordFile f;
  FileOps::Assign(f, "nodir\\x.dat");
  EXPECT_FALSE(ops_.Reset(f, 1));
  EXPECT_EQ(LastBox()[2], "PATH NOT FOUND");
  EXPECT_EQ(LastBox()[4], "NODIR/X.DAT");
  // The same RecordFile can be renamed and tried again because each failed open leaves it closed.
  FileOps::Assign(f, "x.dat");
  EXPECT_FALSE(ops_.Reset(f, 1));
  EXPECT_EQ(LastBox()[2], "FILE NOT FOUND");
  FileOps::Assign(f, "Q:\\x.dat");
  EXPECT_FALSE(ops_.Rewrite(f, 1));
  EXPECT_EQ(LastBox()[2], "INVALID DRIVE");
  EXPECT_EQ(LastBox()[6], "Rewrite");
}

TEST_F(FileOpsTest, FullDiskIsDiskWrite) {
  // Reset opens only existing files, so an empty one has to be there before the write can be
  // tried.
  testsupport::WriteFile(cwd_.File("FULL.DAT"), "");
  dos_.FillDisk(0, "FULL.DAT");
  RecordFile f;
  FileOps::Assign(f, "FULL.DAT");
  ASSERT_TRUE(ops_.Reset(f, 1));
  EXPECT_FALSE(ops_.BlockWrite(f, "abc", 3));
  EXPECT_EQ(LastBox()[2], "DISK WRITE");
  EXPECT_EQ(LastBox()[6], "BlockWrite");
  ops_.Close(f);
}

// --- Operations under the automatic I/O check -----------------------------

class IoCheckedTest : public ::testing::Test {
 protected:
  // Runs f and returns the exit code it stopped with (-1: no stop).
  template <typename F>
  int StopCode(F f) {
    // Fail ends in a thrown ProgramExit, which lets a test observe the end of the program and
    // carry on.
    try {
      f();
    } catch (const host::ProgramExit& e) {
      return e.code;
    }
    return -1;
  }
  TempCwd cwd_;
  host::Dos dos_;
  host::Runtime runtime_;
  // Captured output is what the tests search for the run-time error message.
  IoCheckedTest() { runtime_.CaptureOutput(true); }
};

TEST_F(IoCheckedTest, FailuresAreRunTimeErrors) {
  IoCheckedFile f(dos_, runtime_, "nodir\\missing.as");
  EXPECT_EQ(StopCode([&] { f.Rewrite(1); }), 3);
  EXPECT_NE(runtime_.captured_stdout().find("Runtime error 3"), std::string::npos);
  EXPECT_NE(runtime_.captured_stdout().find("missing.as"), std::string::npos);

  IoCheckedFile g(dos_, runtime_, "G.AS");
  g.Rewrite(1);
  g.Close();
  // The first Close cleared the handle, so the second stops with 103, the code for a file that is
  // not open.
  EXPECT_EQ(StopCode([&] { g.Close(); }), 103);
  IoCheckedFile q(dos_, runtime_, "Q:\\X.AS");
  EXPECT_EQ(StopCode([&] { q.Rewrite(1); }), 15);
}

TEST_F(IoCheckedTest, RecordFileRoundTrip) {
  IoCheckedFile f(dos_, runtime_, "rt.as");
  // Size 0 selects 128-byte records, so each write below must add exactly the 128 bytes of rec.
  f.Rewrite(0);
  std::vector<uint8_t> rec(128);
  for (size_t i = 0; i < rec.size(); ++i) rec[i] = static_cast<uint8_t>(i);
  f.BlockWrite(rec.data(), 1);
  f.BlockWrite(rec.data(), 1);
  f.Close();
  const std::string back = testsupport::ReadFile(cwd_.File("rt.as"));
  ASSERT_EQ(back.size(), 256u);
  // Compares the second half of the file, which shows that the second write followed the first
  // instead of overwriting it.
  EXPECT_TRUE(std::equal(rec.begin(), rec.end(), back.begin() + 128,
                         [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }));
}

}  // namespace
}  // namespace console
