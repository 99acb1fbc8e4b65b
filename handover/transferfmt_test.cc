/*
 * Checks the hand-over formats at two levels: pure string functions run through tables of inputs
 * and expected results, and the list writer and reader run against real files in a temporary
 * directory. The file tests go through the host's DOS layer and a Runtime whose output is
 * captured, so an I/O failure shows up as a ProgramExit exception and a captured message instead
 * of ending the test program. ParseTransferList also serves as the yardstick for the buffered
 * reader, which has to give the same lines from a file as the parser gives from the whole byte
 * string.
 */
#include "handover/transferfmt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "handover/record.h"
#include "host/dos.h"
#include "host/runtime.h"
#include "testsupport/tempdir.h"

namespace handover {
namespace {

TEST(TransferParameter, JoinsTheThreeDirectoriesWithCommas) {
  EXPECT_EQ(BuildTransferParameter("C:\\OLD\\", "C:\\OLD\\DATA\\", "D:\\NEW\\"),
            "C:\\OLD\\,C:\\OLD\\DATA\\,D:\\NEW\\");
  // Empty parts still leave both commas in place, so a parameter built from nothing passes the
  // exactly-two-commas rule.
  EXPECT_EQ(BuildTransferParameter("", "", ""), ",,");
  EXPECT_EQ(BuildTransferParameter(" A ", "", "C:"), " A ,,C:");
}

TEST(TransferParameter, CommaPositions) {
  struct Case {
    const char* param;
    int count, first, second;
  };
  // Positions count from 1: in "A\,B\,C\" the commas are characters 3 and 6. A third comma raises
  // the count but its position is not reported, as "A,B,C,D" shows with 3, 2, 4.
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

// A directory must leave room for "\" and a 12-character name in 255
// characters; the parameter must fit 255 characters whole.
TEST(TransferParameter, WhatFits) {
  // The limit is 255 - 12 = 243 characters with the closing backslash included, so these two
  // lengths sit on either side of it when the backslash still has to be added.
  const std::string d242(242, 'd'), d243(243, 'd');
  struct Case {
    std::string parameter;
    bool fits;
  } const cases[] = {
      {"", true},
      {"C:\\ZUB\\,C:\\DATA\\,C:\\VEP\\", true},
      {d242 + ",,", true},               // 242 + "\" = 243
      {d243 + ",,", false},              // 243 + "\" = 244
      {d242 + "\\,,", true},             // ends in "\" already
      {",," + d242, true},
      {",," + d243, false},
      {"," + d243 + ",", false},
      {d242, true},                      // no commas: one part
      {std::string(200, 'a') + "," + std::string(54, 'b'), true},   // 255 in all
      {std::string(200, 'a') + "," + std::string(55, 'b'), false},  // 256 in all
  };
  for (const Case& c : cases)
    EXPECT_EQ(TransferParameterFits(c.parameter), c.fits) << c.parameter.size() << " " << c.parameter.substr(0, 40);
  EXPECT_TRUE(DirectoryFits(d242));
  EXPECT_FALSE(DirectoryFits(d243));
  // An empty directory gets no backslash and stays empty.
  EXPECT_TRUE(DirectoryFits(""));
}

TEST(ReturnNames, OneRuleForEveryPhase) {
  struct Case {
    const char* zub;
    const char* vep;
    const char* asc;
  };
  // The suffix is added even when there is nothing to replace: the empty name becomes "PR" or
  // "AS".
  const Case cases[] = {
      {"12345678.9US", "12345678.9PR", "12345678.9AS"},
      // A base holding "us" keeps it: only the last two characters change.
      {"1US45678.9US", "1US45678.9PR", "1US45678.9AS"},
      {"0RUSSO01.1US", "0RUSSO01.1PR", "0RUSSO01.1AS"},
      {"1234.5US", "1234.5PR", "1234.5AS"},
      {"", "PR", "AS"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VepNameOf(c.zub), c.vep) << c.zub;
    EXPECT_EQ(AscNameOf(c.zub), c.asc) << c.zub;
  }
  EXPECT_EQ(ZubNameOf("12345678.9AS"), "12345678.9US");
}

TEST(ReturnNames, VepPathTrimsBothParts) {
  EXPECT_EQ(VepPathOf("C:\\NEW\\", "12345678.1PR"), "C:\\NEW\\12345678.1PR");
  EXPECT_EQ(VepPathOf("  C:\\NEW\\ ", " 12345678.1PR "), "C:\\NEW\\12345678.1PR");
  EXPECT_EQ(VepPathOf("", "12345678.1PR"), "12345678.1PR");
  // 250 + 12 = 262 characters are cut to 255, so the end of the file name is lost, not the start
  // of the directory.
  EXPECT_EQ(VepPathOf(std::string(250, 'D'), "12345678.1PR").size(), 255u);
}

TEST(TransferList, OneRuleReadsALineInEveryPhase) {
  using K = ListLineKind;
  struct Case {
    const char* line;
    K kind;
    const char* name;
  };
  // The cleaned name is filled in for skipped lines too. Trimming works on the ends only, so the
  // blank inside "12345678 .9US" stays and the line is no 8.3 name; "1234.5US" has the right
  // ending but only 8 of the 12 characters needed.
  const Case cases[] = {
      {"12345678.9US", K::kReturn, "12345678.9US"},
      {"  12345678.9us \t", K::kReturn, "12345678.9US"},
      {"0russo01.1us", K::kReturn, "0RUSSO01.1US"},
      {"1234.5US", K::kSkipped, "1234.5US"},
      {"12345678.9AS", K::kSkipped, "12345678.9AS"},
      {"..", K::kSkipped, ".."},
      {"..\\12345678.9US", K::kSkipped, "..\\12345678.9US"},
      {"C:12345678.9US", K::kSkipped, "C:12345678.9US"},
      {"12345678 .9US", K::kSkipped, "12345678 .9US"},
      {"   ", K::kBlank, ""},
      {"", K::kBlank, ""},
  };
  for (const Case& c : cases) {
    const ListLine l = ClassifyListLine(c.line);
    EXPECT_EQ(l.kind, c.kind) << c.line;
    EXPECT_EQ(l.name, c.name) << c.line;
    // A reason is present exactly when the line is skipped; returns and blank lines carry none.
    EXPECT_EQ(l.reason.empty(), c.kind != K::kSkipped) << c.line;
  }
}

TEST(TransferList, ParsesLinesAsATextFileReaderDoes) {
  using V = std::vector<std::string>;
  // No bytes means no lines at all, not one empty line.
  EXPECT_EQ(ParseTransferList(""), V{});
  EXPECT_EQ(ParseTransferList("A.1US\r\nB.2US\r\n"), (V{"A.1US", "B.2US"}));
  EXPECT_EQ(ParseTransferList("A\nB\rC"), (V{"A", "B", "C"}));
  // Blank lines are kept by the parser; it is ClassifyListLine that later marks them as no return.
  EXPECT_EQ(ParseTransferList("\r\n\r\nX\r\n"), (V{"", "", "X"}));
  // The literal is split after \x1a because a hex escape takes in all hex digits that follow, and
  // B is one.
  EXPECT_EQ(ParseTransferList("A\r\n\x1a" "B\r\n"), V{"A"});
  std::string long_line(300, 'L');
  // The 45 characters beyond 255 are dropped up to the line end; they must not turn up as a line
  // of their own before NEXT.
  V lines = ParseTransferList(long_line + "\r\nNEXT\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(255, 'L'));
  EXPECT_EQ(lines[1], "NEXT");
}

// Writer and reader over the real host file system in a fresh directory.
class TransferListFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes the test framework skip the test body, so no test runs without
    // its directory.
    ASSERT_TRUE(tmp_.ok());
    dir_ = tmp_.path();
    dos_path_ = "C:" + dir_ + "\\Transfer.ssn";
    // Must come before any failing operation, since the tests look for the run-time error text in
    // the captured output.
    runtime_.CaptureOutput(true);
  }
  // Binary mode keeps CR LF as written, so the comparison covers the line ends as well.
  std::string HostBytes(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testsupport::TempDir tmp_{"zv_tlist"};
  std::string dir_, dos_path_;
  // Writers and readers hold a reference to this object; as a fixture member it outlives the ones
  // local to a test body.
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
  // The file on disk is spelled Transfer.ssn, so this open succeeds only if the name is matched
  // without regard to case.
  r.Open("C:" + dir_ + "\\TRANSFER.SSN");  // names are case-blind
  std::vector<std::string> got;
  while (!r.AtEnd()) got.push_back(r.ReadLine());
  EXPECT_EQ(got, (std::vector<std::string>{"12345678.1US", "ABCDEFGH.2US"}));
}

TEST_F(TransferListFile, ALongListReadsAsItsBytesParse) {
  // Lines end at every place the reader's buffer can part them: a CR LF
  // split between two reads, a line over 255 characters across a read,
  // and a Ctrl-Z after the last of them.
  std::string bytes;
  // Each line is 8 + 4 + 2 = 14 bytes. The loop stops at the first size of 65522 or more, which is
  // 4681 lines or 65534 bytes; the resize then adds one "A", which puts the CR at byte 65536.
  for (int i = 0; bytes.size() < 65536 - 14; ++i) bytes += std::to_string(10000000 + i) + ".1US\r\n";
  bytes.resize(65535, 'A');
  bytes += "\r\n";  // the CR is the last byte of the first read
  // Every third line ends in a lone CR and the others in a lone LF. A digit follows each CR here,
  // so none of them can be taken for half of a CR LF.
  for (int i = 0; i < 10000; ++i) bytes += std::to_string(20000000 + i) + (i % 3 ? ".2US\n" : ".2US\r");
  bytes += std::string(65536 * 2, 'L') + "\r\n\r\nLAST.1US\x1a" + "AFTER.1US\r\n";
  { std::ofstream(dir_ + "/Transfer.ssn", std::ios::binary) << bytes; }
  TransferListReader r(host::HostDos(), runtime_);
  ListStamp stamp, whole;
  r.Open(dos_path_, &stamp);
  // The whole text goes in with one Add, so the stamps agree only if the result does not depend on
  // how the reader divides the bytes.
  whole.Add(bytes);
  EXPECT_EQ(stamp, whole);  // the fingerprint of every byte, also after the Ctrl-Z
  std::vector<std::string> got;
  while (!r.AtEnd()) {
    // Peek returns a view of the reader's next line, which ReadLine replaces; the copy keeps the
    // text for the comparison.
    const std::string peeked(r.Peek());
    got.push_back(r.ReadLine());
    EXPECT_EQ(got.back(), peeked);
  }
  EXPECT_EQ(got, ParseTransferList(bytes));
  // Pins the end of the list independently of the parser: the line before Ctrl-Z counts without a
  // line end, and AFTER.1US is not read.
  EXPECT_EQ(got.back(), "LAST.1US");
}

TEST_F(TransferListFile, CreateReplacesAnOldListEvenWhenNothingIsWritten) {
  { std::ofstream(dir_ + "/Transfer.ssn") << "OLD.1US\r\n"; }
  TransferListWriter w(host::HostDos(), runtime_);
  w.Create(dos_path_);
  w.Close();
  EXPECT_EQ(HostBytes("Transfer.ssn"), "");
}

TEST_F(TransferListFile, MissingListIsARunTimeError) {
  TransferListReader r(host::HostDos(), runtime_);
  try {
    r.Open("C:" + dir_ + "\\Transfer.ssn");
    // FAIL records the failure and returns from the test, so the message check below runs only
    // after a stop.
    FAIL() << "no stop";
  } catch (const host::ProgramExit& e) {
    // The exit code is the DOS error number, 2 for a file not found.
    EXPECT_EQ(e.code, 2);
  }
  EXPECT_NE(runtime_.captured_stdout().find("Runtime error 2"), std::string::npos);
}

TEST_F(TransferListFile, TryOpenAnswersNoListWithoutAStopAndReadsAListThatIsThere) {
  TransferListReader r(host::HostDos(), runtime_);
  EXPECT_FALSE(r.TryOpen("C:" + dir_ + "\\Transfer.ssn"));
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(runtime_.captured_stdout(), "");
  { std::ofstream(dir_ + "/Transfer.ssn", std::ios::binary) << "ONE.1US\r\n"; }
  ListStamp stamp, whole;
  // The same reader is used again, so a failed TryOpen must leave it able to open a list later.
  ASSERT_TRUE(r.TryOpen(dos_path_, &stamp));
  whole.Add("ONE.1US\r\n");
  EXPECT_EQ(stamp, whole);
  EXPECT_EQ(r.ReadLine(), "ONE.1US");
  EXPECT_TRUE(r.AtEnd());
}

TEST_F(TransferListFile, UncreatableListIsARunTimeError) {
  TransferListWriter w(host::HostDos(), runtime_);
  try {
    w.Create("C:" + dir_ + "\\missing\\Transfer.ssn");
    FAIL() << "no stop";
  } catch (const host::ProgramExit& e) {
    // The directory itself does not exist, which DOS reports as 3, path not found, rather than 2.
    EXPECT_EQ(e.code, 3);
  }
  EXPECT_FALSE(w.is_open());
}

// Phase 2: exactly two commas.
TEST(TransferParameter, PhaseTwoSplitsIntoThreeDirectories) {
  // The target is trimmed before the backslash is added: "   " becomes empty and stays so, while "
  // ZUB " keeps its blanks and becomes " ZUB \".
  struct {
    const char* parameter;
    TransferDirectories dirs;
  } const cases[] = {
      {"", {"", "", ""}},
      {"C:\\ZUB,C:\\DATA,D:\\NEW", {"C:\\ZUB\\", "C:\\DATA\\", "D:\\NEW\\"}},
      {"C:\\ZUB\\,C:\\DATA\\, D:\\NEW ", {"C:\\ZUB\\", "C:\\DATA\\", "D:\\NEW\\"}},
      {",,", {"", "", ""}},
      {"A:,B:,C:", {"A:", "B:", "C:"}},
      // Only the target is trimmed; blanks of the first two parts stay.
      {" ZUB , DATA ,\t NEW\r", {" ZUB \\", " DATA \\", "NEW\\"}},
      {",,   ", {"", "", ""}},
      {"ZUB,,", {"ZUB\\", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parameter);
    // Filled beforehand so that a part the parser leaves untouched shows up as a stale letter.
    TransferDirectories dirs{"x", "y", "z"};
    ASSERT_TRUE(ParseTransferParameter(c.parameter, CommaRule::kExactlyTwo, &dirs));
    EXPECT_EQ(dirs, c.dirs);
  }
}

TEST(TransferParameter, PhaseTwoRejectsAnythingButTwoCommas) {
  // These hold 0, 1, 1, 3 and 3 commas. The empty parameter also has none, yet it is accepted as
  // three empty directories.
  for (const char* p : {"C:\\ZUB", "C:\\ZUB,C:\\DATA", ",", "A,B,C,D", ",,,"}) {
    SCOPED_TRACE(p);
    TransferDirectories dirs;
    EXPECT_FALSE(ParseTransferParameter(p, CommaRule::kExactlyTwo, &dirs));
  }
}

// Phase 3: split at the first two commas.
TEST(TransferParameter, PhaseThreeSplitsAtTheFirstTwoCommas) {
  struct Case {
    const char* parameter;
    const char* program;
    const char* source;
    const char* target;
  };
  const Case cases[] = {
      {"C:\\OLD\\,C:\\OLD\\DATA\\,D:\\NEW\\", "C:\\OLD\\", "C:\\OLD\\DATA\\", "D:\\NEW\\"},
      {"", "", "", ""},
      // Every part gets a backslash; the target names what phase 2 wrote into.
      {"C:\\OLD,C:\\DATA,C:\\NEW", "C:\\OLD\\", "C:\\DATA\\", "C:\\NEW\\"},
      {"A:,B:,C:", "A:", "B:", "C:"},
      // No commas, or one: all three (or source and target) empty.
      {"C:\\OLD\\", "", "", ""},
      {"C:\\OLD\\,C:\\DATA\\", "C:\\OLD\\", "", ""},
      // Empty parts mean the current directory.
      {",,", "", "", ""},
      {",C:\\DATA\\,C:\\NEW\\", "", "C:\\DATA\\", "C:\\NEW\\"},
      // An empty source does not lose the target that phase 2 wrote into.
      {"C:\\OLD\\,,C:\\NEW\\", "C:\\OLD\\", "", "C:\\NEW\\"},
      // The comma count is not tested: the target is all after the second.
      {"P\\,S\\,T\\,U", "P\\", "S\\", "T\\,U\\"},
      // The target is trimmed as phase 2 trims it.
      {" P , S , T ", " P \\", " S \\", "T\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameter);
    TransferDirectories d;
    // Under this rule the parse succeeds whatever the number of commas in these cases; missing
    // ones show only as empty directories.
    ASSERT_TRUE(ParseTransferParameter(c.parameter, CommaRule::kFirstTwo, &d));
    EXPECT_EQ(d.program, c.program);
    EXPECT_EQ(d.source, c.source);
    EXPECT_EQ(d.target, c.target);
  }
}

TEST(TransferParameter, PhaseThreeCutsALongParameterTo255Characters) {
  const std::string target(300, 'T');
  TransferDirectories d;
  ASSERT_TRUE(ParseTransferParameter("P,S," + target, CommaRule::kFirstTwo, &d));
  // "P,S," takes 4 of the 255 characters and leaves 251 for the target. The backslash is added
  // after the cut, so the directory is 252 characters long.
  EXPECT_EQ(d.target, std::string(251, 'T') + "\\");
}

}  // namespace
}  // namespace handover
