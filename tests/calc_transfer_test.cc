// The form calculations in a whole transfer: generated ZUB returns (every
// filing status) go through phase 2 and phase 3 with the form units
// registered; the transferred VEP returns then hold the lines that the
// initial calculations and the system-form pass compute, and a full
// recalculation of each return gives form 1 values that follow the rules,
// a tax for each filing status among them. A return built value by value
// shows how the report divides what the transfer leaves behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "asc2vep/asc2vep.h"
#include "calc/calcunits.h"
#include "calc/msgu.h"
#include "host/display.h"
#include "host/dos.h"
#include "host/keys.h"
#include "host/platform.h"
#include "host/runtime.h"
#include "host/screen.h"
#include "tools/dump.h"
#include "tools/fixture.h"
#include "tools/fixturedict.h"
#include "tools/fixtureinstall.h"
#include "tools/fixturereturns.h"
#include "tools/recalc.h"
#include "tools/scratchdir.h"
#include "zub2asc/zub2asc.h"
#include "testsupport/faultdos.h"
#include "testsupport/keys.h"
#include "testsupport/tempdir.h"

namespace {

namespace fs = std::filesystem;

// The values of a listing by (form, copy, line).
struct Listing {
  std::map<std::tuple<int, int, int>, tools::DumpLine> lines;
  explicit Listing(const tools::DumpResult& r) {
    for (const auto& f : r.forms)
      for (const auto& c : f.copies)
        for (const auto& l : c.lines) lines[{f.form, c.copy, l.line}] = l;
  }
  int64_t Amount(int form, int line, int copy = 1) const {
    auto it = lines.find({form, copy, line});
    return it == lines.end() ? 0 : it->second.amount;
  }
  std::string Text(int form, int line) const {
    auto it = lines.find({form, 1, line});
    return it == lines.end() ? std::string() : it->second.text;
  }
  bool Has(int form, int line, int copy = 1) const { return lines.count({form, copy, line}) > 0; }
};

class CalcTransferTest : public ::testing::Test {
 protected:
  static constexpr int kReturns = 5;  // statuses 1..5 in turn

  void SetUp() override {
    old_cwd_ = fs::current_path();
    ASSERT_TRUE(tmp_.ok());
    root_ = tmp_.path();
    for (const char* d : {"zub", "data", "vep", "out"}) fs::create_directories(root_ / d);
    std::string error;
    ASSERT_EQ(tools::WriteFiles(dos_, (root_ / "zub").string(), tools::ZubProgramFiles(), &error), 0) << error;
    ASSERT_EQ(tools::WriteFiles(dos_, (root_ / "vep").string(), tools::VepProgramFiles(), &error), 0) << error;
    std::string list;
    for (int i = 0; i < kReturns; ++i) {
      const tools::GeneratedReturn r = tools::ZubReturn(kSeed, i);
      tmp_.Write("data/" + r.name, r.bytes);
      names_.push_back(r.name);
      statuses_.push_back(r.summary.filing_status);
      list += r.name + "\r\n";
    }
    tmp_.Write("data/" + std::string(kBuilt), BuiltReturn().Save());
    list += std::string(kBuilt) + "\r\n";
    testsupport::WriteFile(root_ / "vep" / "Transfer.ssn", list);
    fs::current_path(root_ / "vep");
    const std::string parameter = (root_ / "zub").string() + "," + (root_ / "data").string() + "," +
                                  (root_ / "out").string() + "/";
    parameter_ = parameter;
    // Phase 2 converts only when it finds phase 3: a stand-in beside the
    // program, which "runs" from the VEP directory here (the hand-over
    // itself is done in-process below).
    testsupport::WriteScript(root_ / "vep" / "Asc2Vep", "");
    dos_.SetOwnProgramPath((root_ / "vep" / "Zub2Asc").string());
    RunPhase2(parameter);
    ASSERT_EQ(RunPhase3(parameter), 0);
  }
  void TearDown() override { fs::current_path(old_cwd_); }

  void RunPhase2(const std::string& parameter) {
    host::Screen screen;
    host::NullDisplay display;
    host::ScriptedKeys keys;
    host::Runtime runtime;
    runtime.CaptureOutput(true);
    host::Platform p{screen, display, keys, dos_, runtime, {parameter}};
    try {
      zub2asc::Zub2Asc program(p);
      program.Run();
    } catch (const host::ProgramExit&) {
      // The hand-over to phase 3 (done in-process below).
    }
  }
  // Phase 3 with the form units; returns the exit code.
  int RunPhase3(const std::string& parameter, std::vector<std::string>* screens = nullptr) {
    host::Screen screen;
    host::NullDisplay display;
    testsupport::TestKeys keys(screen);  // notes what the screen showed at each key
    keys.Push(0x1C0D);  // the closing box (or the pause box)
    host::Runtime runtime;
    runtime.CaptureOutput(true);
    host::Platform p{screen, display, keys, dos_, runtime, {parameter}};
    int code = 0;
    try {
      asc2vep::Asc2Vep program(p, calc::Phase3FormUnits);
      host::RunThenExitActions(p, [&] { program.Run(); });
    } catch (const host::ProgramExit& e) {
      code = e.code;
    }
    if (screens) *screens = keys.Screens();
    return code;
  }

  std::string VepReturn(int i) const {
    std::string n = names_[i];
    n.replace(n.size() - 2, 2, "PR");
    return (root_ / "out" / n).string();
  }
  tools::DumpResult Dump(const std::string& file, bool recalc) {
    tools::ScratchDir scratch;
    tools::DumpResult r;
    std::string error;
    const std::string dir = (root_ / "vep").string();
    const bool ok = recalc ? tools::RecalcTaxFile(dos_, dir, file, scratch.path(), &r, &error)
                           : tools::DumpTaxFile(dos_, dir, file, scratch.path(), &r, &error);
    EXPECT_TRUE(ok) << error;
    return r;
  }

  // A return with known values: a name and a street that VEP form 2 holds
  // (in another case, with blanks around), an amount of a line the mapping
  // does not read that a carried amount equals, a line the mapping does not
  // read, a mark and an amount of 5 that VEP values equal, a W2 and a DEP
  // copy; and the carried values they meet.
  static constexpr std::string_view kBuilt = "REENTRY1.1US";
  static constexpr int32_t kWages = 31234;
  static tools::TaxFileBuilder BuiltReturn() {
    namespace z = tools::zub_form;
    tools::TaxFileBuilder b(tools::ZubDictionary(), 0);
    b.SetHeader(tools::ZubHeader());
    b.SetText(z::kBasic, 1, 2, "ANNA");
    b.SetText(z::kBasic, 1, 4, "KOLT");
    b.SetText(z::kBasic, 1, 13, "12 MAIN ST");
    b.SetAmount(z::k1040, 1, 105, kWages);
    b.SetAmount(z::k1040, 1, 106, 5);
    b.SetAmount(z::k1040, 1, 4, kWages);       // also in the VEP return
    b.SetText(z::k1040, 1, 9, " 12 main st ");  // also in the VEP return
    b.SetText(z::k1040, 1, 30, "Kolt");         // also in the VEP return
    b.SetMark(z::k1040, 1, 14, 'X');            // to re-enter: a mark
    b.SetAmount(z::k1040, 1, 28, 5);            // to re-enter: under 10
    b.SetText(z::k1040, 1, 33, "NEPHEW");       // to re-enter
    b.SetText(z::kW2, 1, 1, "ACME");            // not carried
    b.SetAmount(z::kW2, 1, 3, kWages);          // not carried, though equal
    b.SetText(z::kDep, 2, 1, "KOLT");           // not carried
    return b;
  }

  static constexpr uint64_t kSeed = 7;
  std::string parameter_;
  // The programs' own directory is the VEP directory.
  testsupport::FaultDos dos_;
  testsupport::TempDir tmp_{"calc_transfer"};
  fs::path old_cwd_, root_;
  std::vector<std::string> names_;
  std::vector<int> statuses_;
};

TEST_F(CalcTransferTest, InitialCalculationsAndSystemFormPass) {
  for (int i = 0; i < kReturns; ++i) {
    SCOPED_TRACE(names_[i]);
    const Listing v(Dump(VepReturn(i), false));
    // The initial calculations of the new return's copies 1.
    EXPECT_EQ(v.Amount(3, 77), 1);
    EXPECT_EQ(v.Amount(4, 6), 1);
    EXPECT_EQ(v.Amount(7, 1), 1);
    EXPECT_EQ(v.Amount(7, 17), 1);
    EXPECT_EQ(v.Amount(1, 6), 1);
    EXPECT_FALSE(v.Has(5, 3));  // 0: no note title
    // The transferred marks are there for the recalculation to use.
    EXPECT_EQ(v.lines.at({1, 1, statuses_[i]}).text, "X");
  }
  // The printer form was recalculated against every return: no choice
  // other than the first is ticked, so the type stays 1 with its codes.
  const Listing sys(Dump((root_ / "vep" / "SysFrm.pr0").string(), false));
  EXPECT_EQ(sys.Text(8, 1), "X");
  EXPECT_EQ(sys.Text(8, 4), "X");
  EXPECT_FALSE(sys.Has(8, 9));
  EXPECT_EQ(sys.Amount(8, 39), 1);
  EXPECT_EQ(sys.Amount(8, 40), 1);
  EXPECT_EQ(sys.Text(8, 14), "1B287331362E3648");
  EXPECT_EQ(sys.Text(8, 30), "\x1B\x28\x73\x31\x36");
}

// The 1990 rate schedules and deductions, written out again from the rule
// tables so that the expected tax does not come from the units under test.
struct Schedule {
  double b1, b2, b3;        // tops of the 15 %, 28 % and 33 % rows
  double at_b1, at_b2, at_b3;  // the tax at each top
};
const Schedule kSchedules[] = {
    {18550, 44900, 93130, 2782.50, 10160.50, 26076.40},   // 1 single
    {30950, 74850, 155320, 4642.50, 16934.50, 43489.60},  // 2 joint (and 5 widow(er))
    {15475, 37425, 117895, 2321.25, 8467.25, 35022.35},   // 3 separate
    {24850, 64200, 128810, 3727.50, 14745.50, 36066.80},  // 4 head of household
};
const int kStandardBase[] = {0, 3250, 5450, 2725, 4750, 5450};
const int kPerBox[] = {0, 800, 650, 650, 800, 650};

// The amount at which the tax table prices a taxable income.
double TablePrice(int64_t a) {
  if (a >= 50000) return static_cast<double>(a);
  if (a < 5) return 2;
  if (a < 15) return 10;
  if (a < 25) return 20;
  const int64_t row = a < 3000 ? 25 : 50;
  return static_cast<double>(a - a % row) + row / 2.0;
}

int64_t ExpectedTax(int64_t taxable, int status, int64_t exemptions) {
  if (status < 1 || status > 5) return 0;
  const Schedule& s = kSchedules[status == 5 ? 1 : status - 1];
  const double x = TablePrice(taxable);
  if (x <= 0) return 0;
  double t = 0;
  if (x <= s.b1) {
    t = x * 0.15;
  } else if (x <= s.b2) {
    t = (x - s.b1) * 0.28 + s.at_b1;
  } else if (x <= s.b3) {
    t = (x - s.b2) * 0.33 + s.at_b2;
  } else {
    const double over = x - s.b3;
    const double surcharge = std::min(std::floor(over * 0.05 + 0.5), 560.0 * static_cast<double>(exemptions));
    t = over * 0.28 + s.at_b3 + surcharge;
  }
  // Whole dollars: cents above 49.5 round up.
  const int64_t whole = static_cast<int64_t>(t);
  return t - static_cast<double>(whole) > 0.495 ? whole + 1 : whole;
}

// `taxdump --recalc` of each transferred return: the form 1 values follow
// the rules, with a real taxable income and a tax for every filing status,
// and a refund or an amount owed from the payments.
TEST_F(CalcTransferTest, RecalculationShowsTheTaxOfEveryFilingStatus) {
  std::vector<int> taxed(6, 0);
  int refunds = 0, owed = 0;
  for (int i = 0; i < kReturns; ++i) {
    SCOPED_TRACE(names_[i]);
    const Listing before(Dump(VepReturn(i), false));
    const Listing v(Dump(VepReturn(i), true));
    auto L = [&](int line) { return v.Amount(1, line); };
    auto sum = [&](int first, int last) {
      int64_t t = 0;
      for (int l = first; l <= last; ++l) t += L(l);
      return t;
    };
    const int status = statuses_[i];
    EXPECT_EQ(L(117), status);
    EXPECT_FALSE(v.Has(1, 134));  // the last line is outside every pass
    EXPECT_EQ(L(9), L(8) + L(7) + L(6));
    EXPECT_EQ(L(80), L(9) * 2050);
    EXPECT_EQ(L(58), L(48) - L(57));
    EXPECT_GT(L(58), 0);
    const int64_t standard = v.Text(1, 66) == "X" ? 0 : kStandardBase[status] + L(64) * kPerBox[status];
    EXPECT_EQ(L(67), standard);
    EXPECT_EQ(L(78), std::max(L(77), L(67)));
    // Line 59 carries line 58 forward.
    EXPECT_EQ(L(79), std::max<int64_t>(L(58) - L(78), 0));
    EXPECT_EQ(L(81), std::max<int64_t>(L(79) - L(80), 0));
    EXPECT_EQ(L(115), status == 3 && L(7) == 0 ? L(9) + 1 : L(9));
    EXPECT_GT(L(81), 0);
    EXPECT_EQ(L(82), ExpectedTax(L(81), status, L(115)));
    if (L(82) > 0) taxed[status]++;
    EXPECT_EQ(L(84), L(83) + L(82));
    EXPECT_EQ(L(92), std::max<int64_t>(L(84) - L(91), 0));
    EXPECT_EQ(L(100), sum(92, 99));
    EXPECT_EQ(L(102), v.Amount(2, 32) + v.Amount(2, 30));
    EXPECT_EQ(L(109), sum(101, 108));
    EXPECT_EQ(L(110), std::max<int64_t>(L(109) - L(100) - L(114), 0));
    EXPECT_EQ(L(111), std::max<int64_t>(L(110) - L(112), 0));
    EXPECT_EQ(L(113), std::max<int64_t>(L(100) + L(114) - L(109), 0));
    EXPECT_TRUE(L(111) == 0 || L(113) == 0);
    refunds += L(111) > 0;
    owed += L(113) > 0;
    EXPECT_FALSE(v.Text(2, 52).empty());
    EXPECT_EQ(v.Text(1, 118), v.Text(2, 52));
    // The file itself is left as it was.
    EXPECT_EQ(Listing(Dump(VepReturn(i), false)).lines.size(), before.lines.size());
  }
  for (int s = 1; s <= 5; ++s) EXPECT_EQ(taxed[s], 1) << "status " << s;
  // The withholding reaches the payments: some returns get money back.
  EXPECT_GT(refunds, 0);
  EXPECT_GT(owed, 0);
}

// The same recalculation through the units themselves: it settles, the
// link gives line 59 the adjusted gross income of line 58, and the values
// are those that `taxdump --recalc` lists.
TEST_F(CalcTransferTest, TheUnitsSettleWhereTheListingDoes) {
  for (int i = 0; i < kReturns; ++i) {
    SCOPED_TRACE(names_[i]);
    const Listing listed(Dump(VepReturn(i), true));
    tools::TaxDataSession session(console::Edition::kVep, dos_, (root_ / "vep").string());
    std::string error;
    ASSERT_TRUE(session.Open(&error)) << error;
    calc::RecordingMessages quiet;
    calc::MsgU messages(quiet, session.runtime());
    calc::RegisterFormUnits(session.fields(), messages);
    tools::ScratchDir scratch;
    const std::string copy = (fs::path(scratch.path()) / names_[i]).string();
    fs::copy_file(VepReturn(i), copy);
    ASSERT_TRUE(session.OpenFile((root_ / "vep" / "SysFrm.pr0").string(), taxdata::kSystemFormsMode, &error)) << error;
    ASSERT_TRUE(session.OpenFile(copy, taxdata::kReturnMode, &error)) << error;
    taxdata::FieldAccess& f = session.fields();
    bool settled = false;
    tools::RecalcUntilSettled(f, tools::kMaxRecalcPasses, &settled);
    EXPECT_TRUE(settled);
    EXPECT_EQ(f.Get_Long(1, 1, 59), f.Get_Long(1, 1, 58));
    EXPECT_GT(f.Get_Long(1, 1, 59), 0);
    for (int line : {58, 67, 78, 79, 81, 82, 100, 109, 111, 113, 115, 117})
      EXPECT_EQ(f.Get_Long(1, 1, line), listed.Amount(1, line)) << "line " << line;
    // Form 6 has no initial calculations and no mapped values: no copy of
    // it exists, so the passes leave it alone.
    EXPECT_FALSE(session.store().TD_CopyExists(6, 1));
  }
}

// A custom printer code with characters that are not hexadecimal: the
// printer form's calculation shows message 277, and phase 3, which has no
// message file, ends there after the pause box.
TEST_F(CalcTransferTest, BadCustomPrinterCodeEndsPhase3) {
  tools::TaxFileBuilder sys(tools::VepDictionary(), 1);
  sys.SetHeader(tools::CurrentHeader());
  sys.SetMark(tools::vep_form::kPrinter, 1, 8, 'X');
  sys.SetAmount(tools::vep_form::kPrinter, 1, 39, 6);
  sys.SetText(tools::vep_form::kPrinter, 1, 10, "1b 2d-00");
  const std::vector<uint8_t> bytes = sys.Save();
  tmp_.Write("vep/SysFrm.pr0", bytes);
  std::vector<std::string> screens;
  EXPECT_EQ(RunPhase3(parameter_, &screens), 1);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_NE(screens[0].find("Pause"), std::string::npos) << screens[0];
  EXPECT_NE(screens[0].find("Compressed text too big in MsgU!"), std::string::npos) << screens[0];
}

// The values the transfer leaves behind, divided as placed: read back from
// Transfer.txt and Transfer.csv as a preparer reads them, the VEP lines
// from the saved VEP return.
TEST_F(CalcTransferTest, LeftBehindValuesAreDividedByWhatThePreparerHasToDo) {
  const std::string vep = (root_ / "out" / "REENTRY1.1PR").string();
  const Listing v(Dump(vep, false));
  // Where the VEP return holds the wages first (forms, copies, lines in
  // order), and that it holds 5 and marks.
  std::string wages_at, five_at;
  for (const auto& [key, line] : v.lines) {
    const auto& [form, copy, number] = key;
    const std::string at =
        "VEP form " + std::to_string(form) + " copy " + std::to_string(copy) + " line " + std::to_string(number);
    if (line.kind == taxdata::FieldKind::kAmount && line.amount == kWages && wages_at.empty()) wages_at = at;
    if (line.kind == taxdata::FieldKind::kAmount && line.amount == 5 && five_at.empty()) five_at = at;
  }
  ASSERT_FALSE(wages_at.empty());
  ASSERT_FALSE(five_at.empty()) << "no VEP line of 5 to be matched wrongly";
  ASSERT_EQ(v.Text(2, 1), "KOLT");
  ASSERT_EQ(v.Text(2, 10), "12 MAIN ST");

  // The printable report's lists of this return: heading -> its lines.
  const std::string text = testsupport::ReadFile(root_ / "vep" / "Transfer.txt");
  const size_t at = text.find("\r\nREENTRY1.1US -> REENTRY1.1PR: transferred\r\n");
  ASSERT_NE(at, std::string::npos);
  std::string section = text.substr(at + 2);
  section = section.substr(0, section.find("\r\n\r\n"));
  std::map<std::string, std::vector<std::string>> lists;
  std::string heading;
  for (size_t pos = 0; pos < section.size();) {
    size_t end = section.find("\r\n", pos);
    if (end == std::string::npos) end = section.size();
    const std::string line = section.substr(pos, end - pos);
    pos = end + 2;
    if (line.rfind("    ", 0) == 0 && line[4] != ' ') heading = line.substr(4);
    else if (line.rfind("      ", 0) == 0) lists[heading].push_back(line.substr(6));
  }
  // In form order: DEP is form 57, W2 form 99.
  const std::vector<std::string> not_carried = {
      "DEP copy 2: 1 value; the transfer carries nothing from this copy", "  line 1: \"KOLT\"",
      "W2 copy 1: 2 values; the transfer carries nothing from this form", "  line 1: \"ACME\"",
      "  line 3: " + std::to_string(kWages)};
  EXPECT_EQ(lists["Not carried by the transfer (3):"], not_carried);
  const std::vector<std::string> also = {"1040 copy 1 line 4: " + std::to_string(kWages) + ", on " + wages_at,
                                         "1040 copy 1 line 9: \" 12 main st \", on VEP form 2 copy 1 line 10",
                                         "1040 copy 1 line 30: \"Kolt\", on VEP form 2 copy 1 line 1"};
  EXPECT_EQ(lists["Also in the VEP return (3):"], also);
  const std::vector<std::string> reenter = {"1040 copy 1 line 14: 'X'", "1040 copy 1 line 28: 5",
                                            "1040 copy 1 line 33: \"NEPHEW\""};
  EXPECT_EQ(lists["To re-enter (3):"], reenter);

  // The CSV row: left_behind 9 = to_reenter 3 + also_in_vep 3 + not_carried 3.
  const std::string csv = testsupport::ReadFile(root_ / "vep" / "Transfer.csv");
  const size_t row = csv.find("\r\nREENTRY1.1US,");
  ASSERT_NE(row, std::string::npos);
  std::vector<std::string> cells;
  std::string cell;
  for (size_t i = row + 2; i < csv.size() && csv[i] != '\r'; ++i) {
    if (csv[i] == ',') {
      cells.push_back(cell);
      cell.clear();
    } else {
      cell += csv[i];
    }
  }
  cells.push_back(cell);
  ASSERT_EQ(cells.size(), 18u) << csv.substr(row);
  EXPECT_EQ(cells[7], "9");
  EXPECT_EQ(cells[15], "3");
  EXPECT_EQ(cells[16], "3");
  EXPECT_EQ(cells[17], "3");
}

}  // namespace
