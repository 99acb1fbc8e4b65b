// The report's formats on their own: CSV fields and rows, the lines of the
// printable report broken at 80 columns, and its text sections, each
// against lines worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "handover/report.h"
#include "host/dos.h"
#include "testsupport/tempdir.h"

namespace handover {
namespace {

// Inputs are code page 437 bytes and results are UTF-8, so a case can fail through the conversion
// or through the quoting. The last case needs both: 82h becomes C3 A9, 9Ch becomes C2 A3, and the
// comma between them puts quotes around the whole field.
TEST(CsvTest, AFieldIsQuotedWhenItHoldsACommaAQuoteALineEndOrAnOuterBlank) {
  // The literals with "ber" are split because a hex escape takes in the hex digits that follow it,
  // and b and e are hex digits.
  const struct {
    std::string cp437, csv;
  } cases[] = {
      {"", ""},
      {"ANNA KOLT", "ANNA KOLT"},
      {"KOLT, ANNA", "\"KOLT, ANNA\""},
      {"the \"X\" mark", "\"the \"\"X\"\" mark\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"one\nline end", "\"one\nline end\""},
      {"cr\ronly", "\"cr\ronly\""},
      {" leading", "\" leading\""},
      {"trailing ", "\"trailing \""},
      {"\x81"
       "ber",
       "\xC3\xBC"
       "ber"},  // code page 437 in UTF-8
      {"\x82, \x9C", "\"\xC3\xA9, \xC2\xA3\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cp437);
    EXPECT_EQ(CsvField(c.cp437), c.csv);
  }
}

// The 3 after 117 counts the values left behind: 1 to re-enter, 0 also in the VEP return and 2 not
// carried, the same numbers that close the row as 1,0,2.
TEST(CsvTest, RowsOfEachShape) {
  ReportRow transferred;
  transferred.zub_file = "11111111.1US";
  transferred.vep_file = "11111111.1PR";
  transferred.outcome = Outcome::kTransferred;
  transferred.taxpayer = "KOLT, ANNA";
  transferred.ssn = "123-45-6789";
  transferred.filing_status = "2";
  transferred.carried = 117;
  transferred.left_behind.to_reenter = {{"1040", 1, 33, "line 33", "NEPHEW"}};
  transferred.left_behind.not_carried = {{"W2", 1, 1, "line 1", "ACME"}, {"W2", 1, 4, "line 4", "5000"}};
  transferred.dropped = {{"form id 99", 1, 2, "line id 7", "x"}};
  transferred.agi = -100;
  transferred.tax = 20;
  transferred.refund = 3;
  transferred.owed = 0;
  transferred.original = "/data/ORIGINAL, kept/11111111.1US";
  // Copied once `transferred` is filled, so the amounts are still set in it. The expected row
  // leaves those four fields blank all the same, and gives the reason instead.
  ReportRow unsettled = transferred;
  unsettled.settled = false;
  unsettled.passes = 1;
  ReportRow host_name;  // a name with no DOS form: the host's own bytes
  // FFh is no valid UTF-8 and comes out as U+FFFD, while the line feed stays in the field and
  // forces the quotes.
  host_name.zub_file = "bad\xFFname\n.1US";
  host_name.name_is_host = true;
  host_name.outcome = Outcome::kNotListed;
  host_name.reason = "no DOS name";
  ReportRow stopped;
  stopped.zub_file = "22222222.1US";
  stopped.vep_file = "22222222.1PR";
  stopped.outcome = Outcome::kNotReached;
  stopped.reason = "its ZUB return was rewritten";
  // Expected after the row's own reason, joined by "; ".
  stopped.run_reason = "the target disk is full";
  const struct {
    const char* what;
    // A reference to a row above, not a copy, so the rows must outlive the table.
    const ReportRow& row;
    std::string csv;
  } cases[] = {
      {"transferred", transferred,
       "11111111.1US,11111111.1PR,transferred,\"KOLT, ANNA\",123-45-6789,2,117,3,1,-100,20,3,0,,"
       "\"/data/ORIGINAL, kept/11111111.1US\",1,0,2"},
      {"not settled", unsettled,
       "11111111.1US,11111111.1PR,transferred,\"KOLT, ANNA\",123-45-6789,2,117,3,1,,,,,"
       "the form calculations did not settle after 1 pass: the amounts are not given,"
       "\"/data/ORIGINAL, kept/11111111.1US\",1,0,2"},
      {"host name", host_name, "\"bad\xEF\xBF\xBDname\n.1US\",,not-listed,,,,,,,,,,,no DOS name,,,,"},
      {"run's reason", stopped,
       "22222222.1US,22222222.1PR,not-reached,,,,,,,,,,,its ZUB return was rewritten; the target disk is full,,,,"},
  };
  // Holds as long as no column name contains a comma itself.
  const size_t columns = std::count(kCsvHeader.begin(), kCsvHeader.end(), ',') + 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CsvRow(c.row), c.csv);
    // As many fields as the header names, outside quotes.
    size_t fields = 1;
    bool quoted = false;
    for (char ch : c.csv) {
      // A doubled quote flips the state twice and so leaves it unchanged, which lets this simple
      // toggle read escaped quotes correctly.
      if (ch == '"') quoted = !quoted;
      // Adds 1 for a comma outside quotes, otherwise 0: "KOLT, ANNA" in quotes counts as one
      // field.
      fields += !quoted && ch == ',';
    }
    // The count is taken from the expected text; the comparison with CsvRow above ties it to the
    // real output.
    EXPECT_EQ(fields, columns);
  }
}

// The printable report of rows added to a report in a fresh directory.
class ReportTextTest : public testing::Test {
 protected:
  // The file is read only after Finish, and notes go in before the rows. The checks are EXPECT,
  // not ASSERT, because ASSERT cannot be used in a function that returns a value.
  std::vector<std::string> Text(const std::vector<ReportRow>& rows, const std::vector<std::string>& notes = {}) {
    Report report(dos_);
    EXPECT_TRUE(report.Begin({"2027-01-01 10:00:00", "C:\\ZUB\\", "", ""}));
    for (const std::string& n : notes) report.Note(n);
    for (const ReportRow& r : rows) report.Add(r);
    EXPECT_TRUE(report.Finish());
    return testsupport::CrLfLines(testsupport::ReadFile(cwd_.File(std::string(kTextReportName))));
  }
  // The lines from `first` on, `n` of them.
  static std::vector<std::string> From(const std::vector<std::string>& lines, const std::string& first, size_t n) {
    // Looks for a whole line equal to `first`. If there is none, the result names the missing
    // line, so the caller's comparison fails with a readable message.
    auto at = std::find(lines.begin(), lines.end(), first);
    if (at == lines.end()) return {"(no line " + first + ")"};
    // Stops at the end of the file when fewer than `n` lines are left.
    return std::vector<std::string>(at, at + static_cast<std::ptrdiff_t>(std::min<size_t>(n, lines.end() - at)));
  }
  static ReportRow Failed(std::string name, std::string reason) {
    ReportRow r;
    r.zub_file = std::move(name);
    // Taken from r.zub_file because `name` has already been moved from: 11111111.1US gives
    // 11111111.1PR.
    r.vep_file = r.zub_file.substr(0, r.zub_file.size() - 2) + "PR";
    r.outcome = Outcome::kFailed;
    r.reason = std::move(reason);
    return r;
  }

  // Declared before dos_, so it is constructed first and destroyed last.
  testsupport::TempCwd cwd_{"reportformat"};
  host::Dos dos_;
};

TEST_F(ReportTextTest, LinesBreakAtBlanksWithinEightyColumnsAndALongerWordIsCut) {
  // Longer than a whole line, so it has to be cut: a continuation line has 80 - 6 = 74 columns
  // after its indent, and 90 - 74 = 16 characters go to the next line.
  const std::string word(90, 'x');
  const std::vector<std::string> lines =
      Text({Failed("11111111.1US", "the VEP return could not be saved because the disk " + word + " is full")});
  const std::vector<std::string> want = {
      "11111111.1US -> 11111111.1PR: failed",
      "    Reason: the VEP return could not be saved because the disk",
      "      " + std::string(74, 'x'),
      "      " + std::string(16, 'x') + " is full",
      "    To do: fix the cause, then run transfer --skip-existing; this run wrote no",
      "      VEP return for it",
  };
  EXPECT_EQ(From(lines, want[0], want.size()), want);  // among the returns that need attention
  // Compares bytes with columns, which works because this report's text is plain ASCII.
  for (const std::string& l : lines) EXPECT_LE(l.size(), 80u) << l;
}

TEST_F(ReportTextTest, HostTextIsCutAtEightyCharactersNotBytes) {
  ReportRow r = Failed("11111111.1US", "");
  // A limit counted in bytes would break the line after half as many of these.
  const std::string u = "\xC3\xBC";  // one character, two bytes
  std::string name;
  for (int i = 0; i < 100; ++i) name += u;
  r.original = "/" + name;
  const std::vector<std::string> lines = Text({r});
  // The label with its indent and the slash take 20 columns, so 60 of the 100 characters fit on
  // the first line. The other 40 follow without an indent.
  std::string first = "    Original kept: /", second;
  for (int i = 0; i < 60; ++i) first += u;
  for (int i = 0; i < 40; ++i) second += u;
  EXPECT_EQ(From(lines, first, 2), (std::vector<std::string>{first, second}));
}

TEST_F(ReportTextTest, AHostNameShowsItsControlBytesAsGlyphs) {
  // vep_file stays empty, so the expected title has one name and no arrow.
  ReportRow r;
  r.zub_file = "bad\xFF\n.1US";
  r.name_is_host = true;
  r.outcome = Outcome::kNotListed;
  const std::vector<std::string> lines = Text({r});
  // U+FFFD for the byte that is no UTF-8, the glyph of 0Ah for the line end.
  const std::string title = "bad\xEF\xBF\xBD\xE2\x97\x99.1US: not-listed";
  // Whole lines are compared, so a raw line feed in the name would split the title and neither
  // part would match.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), title), 2);  // needs attention, and the detail
}

TEST_F(ReportTextTest, TheSectionsOfATransferredReturn) {
  ReportRow r;
  r.zub_file = "11111111.1US";
  r.vep_file = "11111111.1PR";
  r.outcome = Outcome::kTransferred;
  r.taxpayer = "ANNA KOLT";
  r.ssn = "123-45-6789";
  // The printable report spells this code out as "single", while the CSV rows above keep the
  // digit.
  r.filing_status = "1";
  r.carried = 117;
  r.agi = 100;
  r.tax = 20;
  // Two values of W2 copy 1 and one of copy 2, to show that the report groups by copy and words
  // the heading differently once an earlier copy of the form was listed.
  r.left_behind.not_carried = {
      {"W2", 1, 1, "line 1", "ACME"}, {"W2", 1, 4, "line 4", "5000"}, {"W2", 2, 1, "line 1", "BOLT"}};
  r.left_behind.also_in_vep = {{{"1040", 1, 9, "line 9", "12 MAIN ST"}, 1, 1, 10}};
  r.left_behind.to_reenter = {{"1040", 1, 33, "line 33", "NEPHEW"}};
  r.dropped = {{"form id 99", 1, 2, "line id 7", "x"}};
  r.cut_texts = {{"BASIC line 13", "12 MAIN STREET APARTMENT 4", "12 MAIN STREET APAR"}};
  r.original = "/data/ORIGINAL/11111111.1US";
  const std::vector<std::string> lines = Text({r}, {"Removed 2 temporary files of interrupted runs"});
  const std::vector<std::string> head = {
      "ZUB TO VEP TRANSFER REPORT",
      "Date and time:         2027-01-01 10:00:00",
  };
  EXPECT_EQ(From(lines, head[0], head.size()), head);
  // Only the value in to_reenter counts as one to re-enter; the three not carried and the one also
  // in the VEP return do not.
  const std::vector<std::string> counts = {
      "Removed 2 temporary files of interrupted runs",
      "",
      "Transferred 1 of 1 return; 1 has values to re-enter (1 value)",
      "  transferred   1",
      "  values to re-enter: 1",
      "",
      "Needs attention: nothing; every return was transferred or declined.",
  };
  EXPECT_EQ(From(lines, counts[0], counts.size()), counts);
  // Refund and Owed were not set in the row and are expected as 0.
  const std::vector<std::string> detail = {
      "11111111.1US -> 11111111.1PR: transferred",
      "    Taxpayer: ANNA KOLT   SSN: 123-45-6789   Filing status: single",
      "    AGI: 100   Tax: 20   Refund: 0   Owed: 0   Values carried: 117",
      "    Not carried by the transfer (3):",
      "      W2 copy 1: 2 values; the transfer carries nothing from this form",
      "        line 1: ACME",
      "        line 4: 5000",
      "      W2 copy 2: 1 value; the transfer carries nothing from this copy",
      "        line 1: BOLT",
      "    Also in the VEP return (1):",
      "      1040 copy 1 line 9: 12 MAIN ST, on VEP form 1 copy 1 line 10",
      "    To re-enter (1):",
      "      1040 copy 1 line 33: NEPHEW",
      "    Dropped by the rewrite (1):",
      "      form id 99 copy 1 line id 7: x",
      "    The ZUB return no longer holds them; its original, kept in ORIGINAL, does.",
      "    Texts that arrived cut:",
      "      BASIC line 13: \"12 MAIN STREET APARTMENT 4\" holds \"12 MAIN STREET APAR\"",
      "    Original kept: /data/ORIGINAL/11111111.1US",
  };
  // Asks for one line more than expected, so the test fails if anything follows the detail.
  EXPECT_EQ(From(lines, detail[0], detail.size() + 1), detail);  // the last line of the file
}

}  // namespace
}  // namespace handover
