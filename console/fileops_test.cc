#include "console/fileops.h"

#include <gtest/gtest.h>

#include <cstring>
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

class FileOpsTest : public ::testing::Test {
 protected:
  TempCwd cwd_;
  BoxRig rig_;
  FaultDos dos_;
  FileOps ops_{dos_, rig_.boxes};

  size_t boxes() const { return rig_.keys.shots().size(); }
  // The line of the last box that follows "I/O Error #N": the error text.
  std::vector<std::string> LastBox() const { return rig_.keys.shot(boxes() - 1).BoxLines(); }
};

TEST(IoErrorText, TableAndMissingCodes) {
  const std::pair<int, const char*> cases[] = {
      {1, "INVALID DOS FUNCTION"}, {2, "FILE NOT FOUND"},        {17, "CAN'T RENAME ACROSS DRIVE"},
      {100, "DISK READ"},          {101, "DISK WRITE"},          {106, "BAD NUMERIC FORMAT"},
      {150, "DISK WRITE-PROTECTED"}, {162, "GENERAL FAILURE"},   {7, "???"},
      {18, "???"},                 {163, "???"},                 {0x102, "FILE NOT FOUND"},  // low byte
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(FileOps::IoErrorText(code), text) << code;
}

TEST(IoErrorMessage, BuildsTheMarkedUpMessage) {
  EXPECT_EQ(FileOps::IoErrorMessage("Reset", "C:\\DATA\\12345.3US", 2),
            "|~C \xFE\xFE\xFE I/O Error \xFE\xFE\xFE ~A\\| I/O Error #2\\|FILE NOT FOUND"
            "\\|with file\\|C:/DATA/12345.3US\\|trying to\\|Reset");
  // Without backslashes only the letters change; a drive keeps its colon.
  EXPECT_EQ(FileOps::IoErrorMessage("Close", "c:taxopt.us0", 7),
            "|~C \xFE\xFE\xFE I/O Error \xFE\xFE\xFE ~A\\| I/O Error #7\\|???"
            "\\|with file\\|C:TAXOPT.US0\\|trying to\\|Close");
}

TEST_F(FileOpsTest, FailedResetShowsTheErrorBox) {
  dos_.FailOpen("C:\\DATA\\12345.3US", 2);
  RecordFile f;
  FileOps::Assign(f, "C:\\DATA\\12345.3US");
  EXPECT_FALSE(ops_.Reset(f, 1));
  EXPECT_FALSE(f.is_open());
  ASSERT_EQ(boxes(), 1u);
  EXPECT_EQ(LastBox(), (std::vector<std::string>{
                           "\xFE\xFE\xFE I/O Error \xFE\xFE\xFE", "I/O Error #2", "FILE NOT FOUND",
                           "with file", "C:/DATA/12345.3US", "trying to", "Reset",
                           "Press Any Key to Continue"}));
  // The title sits on the top border, the six lines below it, centred.
  const testsupport::ScreenShot& shown = rig_.keys.shot(0);
  EXPECT_EQ(shown.Line(8), "\xFE\xFE\xFE I/O Error \xFE\xFE\xFE");
  EXPECT_EQ(shown.Line(10), "I/O Error #2");
  EXPECT_EQ(shown.Line(15), "Reset");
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
  std::vector<uint8_t> block(256, 0xAB);
  ASSERT_TRUE(ops_.BlockWrite(f, block.data(), 2));
  ASSERT_TRUE(ops_.Close(f));
  EXPECT_EQ(testsupport::ReadFile(cwd_.File("rec.dat")).size(), 256u);
  ASSERT_TRUE(ops_.Reset(f, 0));
  EXPECT_EQ(ops_.FileSize(f), 2);
  ASSERT_TRUE(ops_.Close(f));
  EXPECT_EQ(boxes(), 0u);
}

TEST_F(FileOpsTest, ShortReads) {
  testsupport::WriteFile(cwd_.File("short.dat"), "0123456789");  // 10 bytes
  RecordFile f;
  FileOps::Assign(f, "short.dat");
  ASSERT_TRUE(ops_.Reset(f, 4));
  char buf[16] = {};
  // The plain block read fails with "DISK READ".
  EXPECT_FALSE(ops_.BlockRead(f, buf, 3));
  ASSERT_EQ(boxes(), 1u);
  EXPECT_EQ(LastBox()[1], "I/O Error #100");
  EXPECT_EQ(LastBox()[2], "DISK READ");
  EXPECT_EQ(LastBox()[6], "BlockRead");
  // The counted read succeeds and returns the smaller count.
  ASSERT_TRUE(ops_.Seek(f, 1));
  uint16_t got = 99;
  std::memset(buf, 0, sizeof buf);
  EXPECT_TRUE(ops_.BlockReadSize(f, buf, 3, &got));
  EXPECT_EQ(got, 1u);  // bytes 4..9: one whole record and a part
  EXPECT_EQ(std::string(buf, 6), "456789");
  EXPECT_EQ(boxes(), 1u);
  EXPECT_EQ(ops_.FileSize(f), 2);
  ASSERT_TRUE(ops_.Close(f));
}

TEST_F(FileOpsTest, OperationsOnAClosedFile) {
  RecordFile f;
  FileOps::Assign(f, "never.dat");
  char buf[4];
  uint16_t got = 0;
  EXPECT_FALSE(ops_.Close(f));
  EXPECT_FALSE(ops_.BlockRead(f, buf, 1));
  EXPECT_FALSE(ops_.BlockReadSize(f, buf, 1, &got));
  EXPECT_FALSE(ops_.BlockWrite(f, buf, 1));
  EXPECT_FALSE(ops_.Seek(f, 0));
  EXPECT_EQ(ops_.FileSize(f), -1);
  ASSERT_EQ(boxes(), 6u);
  for (size_t i = 0; i < boxes(); ++i) EXPECT_EQ(rig_.keys.shot(i).BoxLines()[2], "FILE NOT OPEN");
  EXPECT_EQ(rig_.keys.shot(5).BoxLines()[6], "FileSize");
}

TEST_F(FileOpsTest, ResetOfAMissingFile) {
  RecordFile f;
  FileOps::Assign(f, "nodir\\x.dat");
  EXPECT_FALSE(ops_.Reset(f, 1));
  EXPECT_EQ(LastBox()[2], "PATH NOT FOUND");
  EXPECT_EQ(LastBox()[4], "NODIR/X.DAT");
  FileOps::Assign(f, "x.dat");
  EXPECT_FALSE(ops_.Reset(f, 1));
  EXPECT_EQ(LastBox()[2], "FILE NOT FOUND");
  FileOps::Assign(f, "Q:\\x.dat");
  EXPECT_FALSE(ops_.Rewrite(f, 1));
  EXPECT_EQ(LastBox()[2], "INVALID DRIVE");
  EXPECT_EQ(LastBox()[6], "Rewrite");
}

TEST_F(FileOpsTest, FullDiskIsDiskWrite) {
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
  IoCheckedTest() { runtime_.CaptureOutput(true); }
};

TEST_F(IoCheckedTest, FailuresAreRunTimeErrors) {
  IoCheckedFile f(dos_, runtime_, "missing.as");
  EXPECT_EQ(StopCode([&] { f.Reset(1); }), 2);
  EXPECT_NE(runtime_.captured_stdout().find("Runtime error 2"), std::string::npos);
  EXPECT_NE(runtime_.captured_stdout().find("missing.as"), std::string::npos);

  testsupport::WriteFile(cwd_.File("short.as"), std::string(10, 'x'));
  IoCheckedFile g(dos_, runtime_, "SHORT.AS");
  g.Reset(1);
  EXPECT_EQ(g.FileSize(), 10);
  std::vector<uint8_t> buf(20);
  EXPECT_EQ(StopCode([&] { g.BlockRead(buf.data(), 20); }), 100);
  g.Seek(4);
  EXPECT_EQ(g.BlockReadCount(buf.data(), 20), 6u);
  g.Close();
  EXPECT_EQ(StopCode([&] { g.Close(); }), 103);
  IoCheckedFile q(dos_, runtime_, "Q:\\X.AS");
  EXPECT_EQ(StopCode([&] { q.Rewrite(1); }), 15);
}

TEST_F(IoCheckedTest, RecordFileRoundTrip) {
  IoCheckedFile f(dos_, runtime_, "rt.as");
  f.Rewrite(0);
  std::vector<uint8_t> rec(128);
  for (size_t i = 0; i < rec.size(); ++i) rec[i] = static_cast<uint8_t>(i);
  f.BlockWrite(rec.data(), 1);
  f.BlockWrite(rec.data(), 1);
  EXPECT_EQ(f.FileSize(), 2);
  f.Close();
  f.Reset(0);
  std::vector<uint8_t> back(256);
  f.BlockRead(back.data(), 2);
  EXPECT_TRUE(std::equal(rec.begin(), rec.end(), back.begin() + 128));
  f.Close();
}

TEST_F(IoCheckedTest, TextLines) {
  {
    IoCheckedText t(dos_, runtime_, "Transfer.ssn");
    t.Rewrite();
    t.WriteLine("12345678.1US");
    t.WriteLine("ABC.2US");
    t.Close();
  }
  EXPECT_EQ(testsupport::ReadFile(cwd_.File("Transfer.ssn")), "12345678.1US\r\nABC.2US\r\n");
  IoCheckedText t(dos_, runtime_, "TRANSFER.SSN");
  t.Reset();
  std::vector<std::string> lines;
  while (!t.Eof()) lines.push_back(t.ReadLine());
  t.Close();
  EXPECT_EQ(lines, (std::vector<std::string>{"12345678.1US", "ABC.2US"}));
}

TEST_F(IoCheckedTest, TextLineEndsAndLimits) {
  const std::string long_line(300, 'L');
  testsupport::WriteFile(cwd_.File("list.txt"), "a\nb\r\n\r\n" + long_line + "\r\nlast\x1A" "after");
  IoCheckedText t(dos_, runtime_, "list.txt");
  t.Reset();
  std::vector<std::string> lines;
  while (!t.Eof()) lines.push_back(t.ReadLine());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "a");
  EXPECT_EQ(lines[1], "b");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], std::string(255, 'L'));  // cut, the rest of the line skipped
  EXPECT_EQ(lines[4], "last");                 // Ctrl-Z ends the text
  EXPECT_EQ(StopCode([&] { t.WriteLine("x"); }), 105);
}

TEST_F(IoCheckedTest, TextErrors) {
  IoCheckedText t(dos_, runtime_, "none.ssn");
  EXPECT_EQ(StopCode([&] { t.Reset(); }), 2);
  EXPECT_EQ(StopCode([&] { t.ReadLine(); }), 103);
  IoCheckedText w(dos_, runtime_, "w.ssn");
  w.Rewrite();
  EXPECT_EQ(StopCode([&] { w.ReadLine(); }), 104);
  FaultDos full_disk;
  full_disk.FillDisk(0);
  IoCheckedText full(full_disk, runtime_, "full.ssn");
  full.Rewrite();
  full.WriteLine("x");
  EXPECT_EQ(StopCode([&] { full.Close(); }), 101);
}

}  // namespace
}  // namespace console
