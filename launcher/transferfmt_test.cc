/*
 * Checks the text that passes between the phases of a return transfer: the comma-joined directory
 * parameter, the file names derived from a return's name, and the list of returns. The first tests
 * call plain functions on fixed inputs. The fixture at the end drives the list writer and reader
 * on real files, with a runtime whose output is captured, so that a failed open or create can be
 * checked as a thrown program exit.
 */
#include "launcher/transferfmt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/dos.h"
#include "host/runtime.h"

namespace launcher {
namespace {

// Parts are joined unchanged: the blanks around " A " stay, "C:" gains no backslash, and an empty
// directory still leaves its comma.
TEST(TransferParameter, JoinsTheThreeDirectoriesWithCommas) {
  EXPECT_EQ(BuildTransferParameter("C:\\OLD\\", "C:\\OLD\\DATA\\", "D:\\NEW\\"),
            "C:\\OLD\\,C:\\OLD\\DATA\\,D:\\NEW\\");
  EXPECT_EQ(BuildTransferParameter("", "", ""), ",,");
  EXPECT_EQ(BuildTransferParameter(" A ", "", "C:"), " A ,,C:");
}

TEST(TransferParameter, CommaPositions) {
  struct Case {
    const char* param;
    int count, first, second;
  };
  const Case cases[] = {
      {"", 0, 0, 0},
      {"A\\,B\\,C\\", 2, 3, 6},
      {",,", 2, 1, 2},
      {"A,B", 1, 2, 0},
      {"A,B,C,D", 3, 2, 4},
  };
  for (const Case& c : cases) {
    TransferCommas t = FindTransferCommas(c.param);
    EXPECT_EQ(t.count, c.count) << c.param;
    EXPECT_EQ(t.first, c.first) << c.param;
    EXPECT_EQ(t.second, c.second) << c.param;
  }
}

// The rules part when the base holds "us": changing the first US turns 1US45678.9US into
// 1AS45678.9US, changing the last two characters gives 1US45678.9AS. Without a US the first rule
// leaves the name alone, while the second still overwrites the end, so NOMATCH becomes NOMATAS.
TEST(ReturnNames, EachProgramsRule) {
  struct Case {
    const char* zub;
    const char* vep;          // transfer and Asc2Vep
    const char* asc_first;    // Asc2Vep
    const char* asc_last;     // Zub2Asc
  };
  const Case cases[] = {
      {"12345678.9US", "12345678.9PR", "12345678.9AS", "12345678.9AS"},
      // A base holding "us" (any case): the first-occurrence rules hit the base.
      {"1US45678.9US", "1PR45678.9US", "1AS45678.9US", "1US45678.9AS"},
      {"1us45678.9US", "1PR45678.9US", "1AS45678.9US", "1us45678.9AS"},
      {"12345678.1us", "12345678.1PR", "12345678.1AS", "12345678.1AS"},
      {"1234.5US", "1234.5PR", "1234.5AS", "1234.5AS"},
      {"NOMATCH", "NOMATCH", "NOMATCH", "NOMATAS"},
      {"", "", "", "AS"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VepNameOf(c.zub), c.vep) << c.zub;
    EXPECT_EQ(AscNameByFirstUs(c.zub), c.asc_first) << c.zub;
    EXPECT_EQ(AscNameByLastTwo(c.zub), c.asc_last) << c.zub;
  }
  EXPECT_EQ(ZubNameByLastTwo("12345678.9AS"), "12345678.9US");
  EXPECT_EQ(ZubNameByLastTwo("1US45678.9US"), "1US45678.9US");
}

TEST(ReturnNames, VepPathTrimsBothParts) {
  EXPECT_EQ(VepPathOf("C:\\NEW\\", "12345678.1PR"), "C:\\NEW\\12345678.1PR");
  EXPECT_EQ(VepPathOf("  C:\\NEW\\ ", " 12345678.1PR "), "C:\\NEW\\12345678.1PR");
  EXPECT_EQ(VepPathOf("", "12345678.1PR"), "12345678.1PR");
  // 250 + 12 characters would make 262, so the path is cut to 255.
  EXPECT_EQ(VepPathOf(std::string(250, 'D'), "12345678.1PR").size(), 255u);
}

// The refused lines show a base of four characters, a lower-case extension, another extension, a
// missing period and an empty line. A directory in front of the name does no harm.
TEST(TransferList, WhichLinesZub2AscConverts) {
  struct Case {
    const char* line;
    bool taken;
  };
  const Case cases[] = {
      {"12345678.9US", true},   {"1US45678.9US", true},  {"1234.5US", false},
      {"12345678.9us", false},  {"12345678.9AS", false}, {"1234567X9US", false},
      {"C:\\12345678.9US", true}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsConvertibleListLine(c.line), c.taken) << c.line;
}

TEST(TransferList, ParsesLinesAsATextFileReaderDoes) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ParseTransferList(""), V{});
  EXPECT_EQ(ParseTransferList("A.1US\r\nB.2US\r\n"), (V{"A.1US", "B.2US"}));
  // A lone LF or a lone CR ends a line just as CR LF does, and a last line without an ending still
  // counts.
  EXPECT_EQ(ParseTransferList("A\nB\rC"), (V{"A", "B", "C"}));
  EXPECT_EQ(ParseTransferList("\r\n\r\nX\r\n"), (V{"", "", "X"}));
  // Character 1Ah ends the text, as in DOS text files. The literal is split because B is a hex
  // digit and would otherwise join the escape.
  EXPECT_EQ(ParseTransferList("A\r\n\x1a" "B\r\n"), V{"A"});
  std::string long_line(300, 'L');
  V lines = ParseTransferList(long_line + "\r\nNEXT\r\n");
  ASSERT_EQ(lines.size(), 2u);
  // The excess of an overlong line is dropped; it does not become a line of its own.
  EXPECT_EQ(lines[0], std::string(255, 'L'));
  EXPECT_EQ(lines[1], "NEXT");
}

// Writer and reader over the real host file system in a fresh directory.
class TransferListFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it must be writable and is copied to dir_
    // afterwards.
    char tmpl[] = "/tmp/zv_tlist_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    dos_path_ = "C:" + dir_ + "\\Transfer.ssn";
    runtime_.CaptureOutput(true);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string HostBytes(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string dir_, dos_path_;
  host::Runtime runtime_;
};

TEST_F(TransferListFile, WritesCrLfLinesAndReadsThemBack) {
  {
    TransferListWriter w(host::HostDos(), runtime_);
    w.Create(dos_path_);
    w.WriteName("12345678.1US");
    w.WriteName("ABCDEFGH.2US");
    w.Close();
  }
  EXPECT_EQ(HostBytes("Transfer.ssn"), "12345678.1US\r\nABCDEFGH.2US\r\n");

  TransferListReader r(host::HostDos(), runtime_);
  r.Open("C:" + dir_ + "\\TRANSFER.SSN");  // names are case-blind
  std::vector<std::string> got;
  while (!r.AtEnd()) got.push_back(r.ReadLine());
  EXPECT_EQ(got, (std::vector<std::string>{"12345678.1US", "ABCDEFGH.2US"}));
}

// No name is written after Create, so Create itself has to discard the old contents.
TEST_F(TransferListFile, CreateReplacesAnOldListEvenWhenNothingIsWritten) {
  { std::ofstream(dir_ + "/Transfer.ssn") << "OLD.1US\r\n"; }
  TransferListWriter w(host::HostDos(), runtime_);
  w.Create(dos_path_);
  w.Close();
  EXPECT_EQ(HostBytes("Transfer.ssn"), "");
}

// The DOS error number, 2 for file not found, serves both as the exit code and in the printed
// message.
TEST_F(TransferListFile, MissingListIsARunTimeError) {
  TransferListReader r(host::HostDos(), runtime_);
  try {
    r.Open("C:" + dir_ + "\\Transfer.ssn");
    FAIL() << "no stop";
  } catch (const host::ProgramExit& e) {
    EXPECT_EQ(e.code, 2);
  }
  EXPECT_NE(runtime_.captured_stdout().find("Runtime error 2"), std::string::npos);
}

TEST_F(TransferListFile, UncreatableListIsARunTimeError) {
  TransferListWriter w(host::HostDos(), runtime_);
  try {
    w.Create("C:" + dir_ + "\\missing\\Transfer.ssn");
    FAIL() << "no stop";
  } catch (const host::ProgramExit& e) {
    // 3 is the DOS code for path not found: here the directory is missing, not just the file.
    EXPECT_EQ(e.code, 3);
  }
  EXPECT_FALSE(w.is_open());
}

}  // namespace
}  // namespace launcher
