/*
 * Runs a report through Begin, Add and Finish in a temporary current directory, then reads back
 * the two files it leaves there and compares them with whole expected lines. The fixture supplies
 * the report object, builders for rows and readers for the files. Finish must come before any
 * reading, because the files have no name until then. Since the expected text is literal, a change
 * to wording, wrapping, indentation or CSV column order in the report has to be made here as well.
 */
#include "handover/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/dos.h"
#include "testsupport/tempdir.h"

namespace handover {
namespace {

// A report written in a fresh current directory; the printable report's
// lines and the CSV's rows read back.
class ReportTest : public testing::Test {
 protected:
  std::vector<std::string> Lines(const std::string& name) const {
    return testsupport::CrLfLines(testsupport::ReadFile(cwd_.File(name)));
  }
  // The lines of the printable report from `first` on up to an empty one.
  std::vector<std::string> Block(std::string_view first) const {
    // Matching is on the whole line and starts at its first occurrence. A return that needs
    // attention heads an entry there and again in the detail, so this gives the attention entry.
    // The result is empty when `first` is not found.
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& l : Lines(std::string(kTextReportName))) {
      if (l == first) in = true;
      if (in && l.empty()) break;
      if (in) out.push_back(l);
    }
    return out;
  }
  static ReportRow Row(std::string name, Outcome outcome, std::string reason = "") {
    ReportRow r;
    r.zub_file = std::move(name);
    // The last two characters are swapped for the VEP ending: "22222222.1US" gives "22222222.1PR".
    // The name must therefore have at least two characters.
    r.vep_file = r.zub_file.substr(0, r.zub_file.size() - 2) + "PR";
    r.outcome = outcome;
    r.reason = std::move(reason);
    return r;
  }
  // Fields not set here keep their defaults: nothing carried, refund and owed 0, figures settled.
  // The tests rely on these zeros in the expected lines.
  static ReportRow Transferred(std::string name) {
    ReportRow r = Row(std::move(name), Outcome::kTransferred);
    r.taxpayer = "ANNA KOLT";
    r.ssn = "123-45-6789";
    r.filing_status = "2";
    r.agi = 100;
    r.tax = 20;
    return r;
  }

  // The order of these members matters: the directory is entered before the report exists, and the
  // report, which holds a reference to `dos_`, is destroyed before it.
  testsupport::TempCwd cwd_{"report"};
  host::Dos dos_;
  Report report_{dos_};
};

TEST_F(ReportTest, ReturnsThatNeedAttentionComeFirstWithTheRunsReasonOnce) {
  ASSERT_TRUE(report_.Begin({"2027-01-01 10:00:00", "C:\\ZUB\\", "DATA\\", ""}));
  report_.Add(Transferred("11111111.1US"));
  report_.Add(Row("22222222.1US", Outcome::kDamaged, "shorter than an empty return"));
  report_.Add(Row("33333333.1US", Outcome::kDeclined));
  // Both rows carry the same run reason and leave their own reason empty, so the report has to
  // give the text once and refer to it from each row.
  for (const char* name : {"44444444.1US", "55555555.1US"}) {
    ReportRow r = Row(name, Outcome::kNotReached);
    r.run_reason = "the target disk is full";
    report_.Add(r);
  }
  // A second, different run reason makes the references need a number to tell the two apart.
  ReportRow later = Row("66666666.1US", Outcome::kNotReached);
  later.run_reason = "phase 3 did not run";
  report_.Add(later);
  ASSERT_TRUE(report_.Finish());
  EXPECT_EQ(report_.ExitCode(), 1);

  const std::vector<std::string> want = {
      "Needs attention (4 returns, not transferred; each with what to do):",
  };
  // One damaged and three not-reached returns make the 4; the transferred and the declined one are
  // not counted. The heading is a block of its own, ended by an empty line.
  EXPECT_EQ(Block(want[0]), want);
  const std::vector<std::string> entries = {
      "  The run stopped: the target disk is full",
      "  The run stopped (2): phase 3 did not run",
  };
  // The first reason stands without a number, the second is marked (2); the entries below refer to
  // them as "see above" and "see above, 2".
  EXPECT_EQ(Block(entries[0]), entries);
  const std::vector<std::string> listed = {
      "22222222.1US -> 22222222.1PR: damaged",
      "    Reason: shorter than an empty return",
      "    To do: it was left as it was; repair it in the ZUB program or put back your",
      "      backup copy, then run transfer --skip-existing",
      "44444444.1US -> 44444444.1PR: not-reached",
      "    Reason: the run stopped (see above)",
      "    To do: fix the cause, then run transfer --skip-existing; this return has no",
      "      VEP return yet",
      "55555555.1US -> 55555555.1PR: not-reached",
      "    Reason: the run stopped (see above)",
      "    To do: fix the cause, then run transfer --skip-existing; this return has no",
      "      VEP return yet",
      "66666666.1US -> 66666666.1PR: not-reached",
      "    Reason: the run stopped (see above, 2)",
      "    To do: fix the cause, then run transfer --skip-existing; this return has no",
      "      VEP return yet",
  };
  EXPECT_EQ(Block(listed[0]), listed);
  // The detail names the run's reason the same way.
  const std::vector<std::string> detail_of = {"55555555.1US -> 55555555.1PR: not-reached",
                                              "    Reason: the run stopped (see above)",
                                              "66666666.1US -> 66666666.1PR: not-reached",
                                              "    Reason: the run stopped (see above, 2)"};
  const std::vector<std::string> all = Lines(std::string(kTextReportName));
  // The same line stands earlier among the attention entries, so the search runs from the end to
  // reach the detail. base() points one past the element found, hence the 1 taken off.
  const auto last = std::find(all.rbegin(), all.rend(), detail_of[0]).base() - 1;
  // Four lines cover two returns, which shows that the detail gives the reason but not the "To do"
  // text.
  EXPECT_EQ(std::vector<std::string>(last, last + 4), detail_of);
  // The detail follows; the CSV keeps the run's reason on each row.
  const std::vector<std::string> lines = Lines(std::string(kTextReportName));
  const auto detail = std::find(lines.begin(), lines.end(), "Returns, in the order they were taken:");
  ASSERT_NE(detail, lines.end());
  EXPECT_GT(detail - std::find(lines.begin(), lines.end(), listed[0]), 0);
  const std::vector<std::string> csv = Lines(std::string(kCsvReportName));
  // The header and six rows. Index 4 below is thus the fourth row added, the first not-reached
  // one; its figures are blank rather than 0.
  ASSERT_EQ(csv.size(), 7u);
  EXPECT_EQ(csv[4], "44444444.1US,44444444.1PR,not-reached,,,,,,,,,,,the target disk is full,,,,");
  // The summary of the report itself does not point to it.
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "Transferred 1 of 6 returns (1 declined, 1 damaged, 3 not-reached)"),
            1);
  EXPECT_EQ(report_.SummaryLine(),
            "Transferred 1 of 6 returns (1 declined, 1 damaged, 3 not-reached): see Transfer.txt");
}

TEST_F(ReportTest, TheCodeIsZeroExactlyWhenNothingNeedsAttention) {
  struct Case {
    std::vector<Outcome> outcomes;
    int code;
  };
  const Case cases[] = {
      {{Outcome::kTransferred, Outcome::kDeclined}, 0},
      {{Outcome::kTransferred, Outcome::kNotListed}, 1},
      {{Outcome::kSkipped}, 1},
      {{Outcome::kFailed, Outcome::kTransferred}, 1},
      {{}, 0},
  };
  for (const Case& c : cases) {
    // The one report object serves all the cases, so each Begin has to start the counts afresh:
    // the last case has no rows and expects 0 right after a case that gave 1.
    ASSERT_TRUE(report_.Begin({"2027-01-01 10:00:00", "", "", ""}));
    int n = 0;
    for (Outcome o : c.outcomes) report_.Add(Row(std::to_string(10000000 + ++n) + ".1US", o));
    ASSERT_TRUE(report_.Finish());
    EXPECT_EQ(report_.ExitCode(), c.code) << c.outcomes.size();
    const std::vector<std::string> lines = Lines(std::string(kTextReportName));
    // The sentence must appear once when the code is 0 and not at all otherwise, so the text and
    // the exit code cannot drift apart. A run without returns counts as nothing to do.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Needs attention: nothing; every return was transferred or declined."),
              c.code == 0 ? 1 : 0);
  }
}

TEST_F(ReportTest, ALabelIsNeverCutInTwo) {
  // A name of a length that leaves room on its line for the first word of
  // the next label only.
  ASSERT_TRUE(report_.Begin({"2027-01-01 10:00:00", "", "", ""}));
  ReportRow r = Transferred("22222222.1US");
  r.taxpayer = "JAMES M OKONKWO-LINDQVIST";
  report_.Add(r);
  ASSERT_TRUE(report_.Finish());
  const std::vector<std::string> block = Block("22222222.1US -> 22222222.1PR: transferred");
  // Block may return fewer lines or none; stopping here keeps the indexing below within bounds.
  ASSERT_GE(block.size(), 3u);
  // This line takes 58 columns. Three blanks and the filing status with its label would add 40,
  // making 98 of the 80 allowed, so label and value move together to a line indented two further.
  EXPECT_EQ(block[1], "    Taxpayer: JAMES M OKONKWO-LINDQVIST   SSN: 123-45-6789");
  EXPECT_EQ(block[2], "      Filing status: married filing jointly");
}

TEST_F(ReportTest, FilingStatusInWordsAndFiguresThatDidNotSettle) {
  ASSERT_TRUE(report_.Begin({"2027-01-01 10:00:00", "", "", ""}));
  ReportRow r = Transferred("11111111.1US");
  // A name long enough that the filing status comes at the end of a line.
  r.taxpayer = "MARIA-CHRISTINA VANDERHOEVEN-OKONKWO LINDQVIST";
  // Unsettled figures add their own text to the reason, after the row's and joined by "; ", even
  // though the outcome stays transferred.
  r.settled = false;
  r.passes = 16;
  r.reason = "the ZUB return could not be rewritten: read-only";
  report_.Add(r);
  ASSERT_TRUE(report_.Finish());
  const std::vector<std::string> want = {
      "11111111.1US -> 11111111.1PR: transferred",
      "    Taxpayer: MARIA-CHRISTINA VANDERHOEVEN-OKONKWO LINDQVIST   SSN: 123-45-6789",
      "      Filing status: married filing jointly",
      "    AGI: 100   Tax: 20   Refund: 0   Owed: 0   (not settled after 16 passes)",
      "      Values carried: 0",
      "    Reason: the ZUB return could not be rewritten: read-only; the form",
      "      calculations did not settle after 16 passes: the amounts are not given",
  };
  // With this name the taxpayer line reaches 79 columns, so the SSN just fits. The printable
  // report still shows the amounts, marked as not settled.
  EXPECT_EQ(Block(want[0]), want);
  const std::vector<std::string> csv = Lines(std::string(kCsvReportName));
  ASSERT_EQ(csv.size(), 2u);
  // The four amount columns are blank although the row holds 100 and 20, while the counts stay as
  // 0. The reason holds no comma, so it is not quoted.
  EXPECT_EQ(csv[1],
            "11111111.1US,11111111.1PR,transferred,MARIA-CHRISTINA VANDERHOEVEN-OKONKWO LINDQVIST,123-45-6789,2,0,0,"
            "0,,,,,the ZUB return could not be rewritten: read-only; the form calculations did not settle after 16 "
            "passes: the amounts are not given,,0,0,0");
  EXPECT_EQ(FilingStatusWords("0"), "none marked");
  EXPECT_EQ(FilingStatusWords("5"), "qualifying widow(er)");
  // An unknown code is shown in the text rather than passed off as a status.
  EXPECT_EQ(FilingStatusWords("7"), "not known (7)");
}

TEST_F(ReportTest, DirectoriesAsGivenAndAsTheHostDirectory) {
  ASSERT_TRUE(report_.Begin({"2027-01-01 10:00:00", "..\\", "DATA\\", ""}));
  ASSERT_TRUE(report_.Finish());
  const std::string here = cwd_.path();
  // For a directory directly under the root, such as "/x", the cut leaves an empty string; the
  // expected line below then uses "/".
  const std::string up = here.substr(0, here.rfind('/'));
  const std::vector<std::string> want = {
      "ZUB program directory: ..\\",
      "  host directory:      " + (up.empty() ? std::string("/") : up),
      "Source directory:      DATA\\",
      "  host directory:      " + here + "/DATA",
      "Target directory:      (none given: the current directory)",
      "  host directory:      " + here,
  };
  // The three cases are a parent path, a relative name and an empty one, which stands for the
  // current directory. Each is printed as given, then as the host path it resolves to.
  EXPECT_EQ(Block(want[0]), want);
}

}  // namespace
}  // namespace handover
