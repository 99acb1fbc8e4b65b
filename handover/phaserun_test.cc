/*
 * Tests the phases' shared skeleton with its output captured and a temporary working directory.
 * The fixture turns a refusal into a plain exit code, so the table-driven cases can compare code,
 * output and result side by side. The last test follows one stop from its first reason to the exit
 * code of a finished report.
 */
#include "handover/phaserun.h"

#include <gtest/gtest.h>

#include <string>

#include "host/dos.h"
#include "testsupport/tempdir.h"

namespace handover {
namespace {

class PhaseRunTest : public testing::Test {
 protected:
  PhaseRunTest() { runtime_.CaptureOutput(true); }
  // The exit code of a refusal (-1: none) and the directories taken.
  int Take(const std::string& parameter, CommaRule rule, TransferDirectories* dirs) {
    try {
      *dirs = TakeParameter(dos_, runtime_, parameter, rule);
      // Reached only when nothing was refused, since a refusal leaves TakeParameter by the
      // exception caught below.
      return -1;
    } catch (const host::ProgramExit& e) {
      return e.code;
    }
  }

  // Declared first, so it is set up before dos_ and runtime_ and is destroyed after them.
  testsupport::TempCwd cwd_{"phaserun"};
  host::Dos dos_;
  host::Runtime runtime_;
};

TEST_F(PhaseRunTest, TheParameterIsTakenApartOrRefusedWithItsOneLine) {
  struct Case {
    std::string parameter;
    CommaRule rule;
    bool refused;
    std::string program, source, target;
  };
  // Too long both as the whole parameter and as its middle part; the latter has two commas, so
  // kExactlyTwo alone would not refuse it.
  const std::string too_long(300, 'A');
  const Case cases[] = {
      {"ZUB,DATA,NEW", CommaRule::kExactlyTwo, false, "ZUB\\", "DATA\\", "NEW\\"},
      {"ZUB,,NEW", CommaRule::kExactlyTwo, false, "ZUB\\", "", "NEW\\"},
      {"zub,data", CommaRule::kExactlyTwo, true, "", "", ""},
      {"zub,data,new,more", CommaRule::kExactlyTwo, true, "", "", ""},
      {"zub,data,new,more", CommaRule::kFirstTwo, false, "zub\\", "data\\", "new,more\\"},
      {too_long, CommaRule::kFirstTwo, true, "", "", ""},
      {"ZUB," + too_long + ",NEW", CommaRule::kExactlyTwo, true, "", "", ""},
  };
  for (const Case& c : cases) {
    // The captured output grows from case to case, so each case compares only what was added after
    // this length.
    const size_t before = runtime_.captured_stdout().size();
    TransferDirectories dirs;
    const int code = Take(c.parameter, c.rule, &dirs);
    const std::string said = runtime_.captured_stdout().substr(before);
    if (c.refused) {
      EXPECT_EQ(code, 1) << c.parameter;
      EXPECT_EQ(said, std::string(kDirectoryNamesError) + "\n") << c.parameter;
      // TakeParameter did not return, so `dirs` was never assigned and has nothing to compare.
      continue;
    }
    EXPECT_EQ(code, -1) << c.parameter;
    EXPECT_EQ(said, "") << c.parameter;
    EXPECT_EQ(dirs.program, c.program) << c.parameter;
    EXPECT_EQ(dirs.source, c.source) << c.parameter;
    EXPECT_EQ(dirs.target, c.target) << c.parameter;
  }
}

TEST_F(PhaseRunTest, AListLineBecomesAnEntryAndOnlyALineWithADirectoryPartIsTold) {
  struct Case {
    std::string line;
    ListLineKind kind;
    std::string name;
    Outcome outcome;
    bool told;
  };
  // The first name comes back trimmed and in capitals. The last has 11 characters before its dot
  // and is skipped, but without a directory part nothing is printed.
  const Case cases[] = {
      {"  12345678.1us \t", ListLineKind::kReturn, "12345678.1US", Outcome::kNotReached, false},
      {"   ", ListLineKind::kBlank, "", Outcome::kNotReached, false},
      {"C:\\OTHER\\12345678.1US", ListLineKind::kSkipped, "C:\\OTHER\\12345678.1US", Outcome::kSkipped, true},
      {"TOOLONGNAME.1US", ListLineKind::kSkipped, "TOOLONGNAME.1US", Outcome::kSkipped, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const size_t before = runtime_.captured_stdout().size();
    Entry e;
    EXPECT_EQ(TakeListLine(runtime_, ++n, c.line, &e), c.kind) << c.line;
    EXPECT_EQ(e.name, c.name) << c.line;
    EXPECT_EQ(e.outcome, c.outcome) << c.line;
    // A blank line still uses up a number: the second case leaves its entry at 0 and the third
    // gets 3.
    EXPECT_EQ(e.line_number, c.kind == ListLineKind::kBlank ? 0 : n) << c.line;
    EXPECT_EQ(e.reason.empty(), c.kind != ListLineKind::kSkipped) << c.line;
    EXPECT_EQ(runtime_.captured_stdout().substr(before), c.told ? SkippedLineMessage(c.line) + "\n" : "")
        << c.line;
  }
}

TEST_F(PhaseRunTest, TheStopGivesItsReasonOnceAndTheRunsExitCode) {
  RunStop stop(2);
  EXPECT_FALSE(stop.StopBefore("A.1US"));
  EXPECT_FALSE(stop.stopped());
  stop.StopAt("B.1US", 101, RunTimeErrorPart(101));
  EXPECT_EQ(stop.reason(), "phase 2 stopped at B.1US (run-time error 101: Disk write error)");
  EXPECT_EQ(stop.code(), 101);
  // Already stopped, so C.1US must not show up in the reason checked next.
  EXPECT_TRUE(stop.StopBefore("C.1US"));
  EXPECT_EQ(stop.reason(), "phase 2 stopped at B.1US (run-time error 101: Disk write error)");

  // The report's code (0: every row transferred), raised to at least the
  // phase's own; a stop's code stands over both.
  auto finish = [&](const RunStop& s, int at_least) {
    Report report(dos_);
    BeginReport(report, {"2027-01-01 10:00:00", "ZUB\\", "DATA\\", "NEW\\"}, {});
    ReportRow row;
    row.zub_file = "A.1US";
    row.outcome = Outcome::kTransferred;
    report.Add(row);
    return FinishReport(report, runtime_, s, at_least);
  };
  EXPECT_EQ(finish(RunStop(3), 0), 0);
  EXPECT_EQ(finish(RunStop(3), 1), 1);
  RunStop not_reached(3);
  // A stop with code 0 keeps further returns from being built but leaves the exit code to the
  // report.
  not_reached.Stop("the target disk is full", 0);
  EXPECT_EQ(finish(not_reached, 0), 0);
  EXPECT_EQ(finish(stop, 1), 101);
}

}  // namespace
}  // namespace handover
