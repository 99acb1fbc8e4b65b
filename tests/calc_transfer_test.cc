// The form calculations in a whole transfer: generated ZUB returns (every
// filing status) go through phase 2 and phase 3 with the form units
// registered; the transferred VEP returns then hold the lines that the
// initial calculations and the system-form pass compute, and a full
// recalculation of each return gives form 1 values that follow the rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "asc2vep/asc2vep.h"
#include "asc2vep/calcunits.h"
#include "asc2vep/form1calc.h"
#include "host/display.h"
#include "host/dos.h"
#include "host/keys.h"
#include "host/platform.h"
#include "host/runtime.h"
#include "host/screen.h"
#include "taxdata/taxcalc.h"
#include "tools/dump.h"
#include "tools/fixture.h"
#include "tools/recalc.h"
#include "tools/scratchdir.h"
#include "zub2asc/zub2asc.h"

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
    root_ = fs::temp_directory_path() / ("calc_transfer_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    for (const char* d : {"zub", "data", "vep", "out"}) fs::create_directories(root_ / d);
    std::string error;
    ASSERT_EQ(tools::WriteFiles(dos_, (root_ / "zub").string(), tools::ZubProgramFiles(), &error), 0) << error;
    ASSERT_EQ(tools::WriteFiles(dos_, (root_ / "vep").string(), tools::VepProgramFiles(), &error), 0) << error;
    std::string list;
    for (int i = 0; i < kReturns; ++i) {
      tools::ReturnSummary s;
      const tools::GeneratedReturn r = tools::ZubReturn(kSeed, i);
      std::ofstream(root_ / "data" / r.name, std::ios::binary)
          .write(reinterpret_cast<const char*>(r.bytes.data()), static_cast<std::streamsize>(r.bytes.size()));
      names_.push_back(r.name);
      statuses_.push_back(r.summary.filing_status);
      list += r.name + "\r\n";
    }
    std::ofstream(root_ / "vep" / "Transfer.ssn", std::ios::binary) << list;
    fs::current_path(root_ / "vep");
    const std::string parameter = (root_ / "zub").string() + "," + (root_ / "data").string() + "," +
                                  (root_ / "out").string() + "/";
    parameter_ = parameter;
    RunPhase2(parameter);
    ASSERT_EQ(RunPhase3(parameter), 0);
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    fs::remove_all(root_);
  }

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
  // Keys that note what the screen showed whenever one was read.
  class WatchingKeys : public host::KeySource {
   public:
    explicit WatchingKeys(const host::Screen& screen) : screen_(screen) {}
    bool KeyPressed() override { return script.KeyPressed(); }
    host::Key ReadKey() override {
      std::string s;
      for (int y = 0; y < host::Screen::kRows; ++y) s += screen_.RowText(y) + "\n";
      screens.push_back(s);
      return script.ReadKey();
    }
    host::Key PeekKey() override { return script.PeekKey(); }
    void DiscardPending() override { script.DiscardPending(); }
    host::ScriptedKeys script;
    std::vector<std::string> screens;

   private:
    const host::Screen& screen_;
  };

  // Phase 3 with the form units; returns the exit code.
  int RunPhase3(const std::string& parameter, std::vector<std::string>* screens = nullptr) {
    host::Screen screen;
    host::NullDisplay display;
    WatchingKeys keys(screen);
    keys.script.Push(0x1C0D);  // the closing box (or the pause box)
    host::Runtime runtime;
    runtime.CaptureOutput(true);
    host::Platform p{screen, display, keys, dos_, runtime, {parameter}};
    int code = 0;
    try {
      asc2vep::RunAsc2Vep(p, asc2vep::Phase3FormUnits(p));
    } catch (const host::ProgramExit& e) {
      code = e.code;
    }
    if (screens) *screens = keys.screens;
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

  static constexpr uint64_t kSeed = 7;
  std::string parameter_;
  host::Dos dos_;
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

// One pass over a transferred return computes each line from the lines
// before it in this pass and the stored values of the lines after it.
TEST_F(CalcTransferTest, RecalcPassFollowsTheRules) {
  std::vector<int> seen(6, 0);
  for (int i = 0; i < kReturns; ++i) {
    SCOPED_TRACE(names_[i]);
    const Listing before(Dump(VepReturn(i), false));
    const Listing v(Dump(VepReturn(i), true));
    const int status = statuses_[i];
    seen[status]++;
    EXPECT_EQ(v.Amount(1, 117), status);
    EXPECT_FALSE(v.Has(1, 134));  // the last line is outside the pass
    EXPECT_EQ(v.Amount(1, 9), v.Amount(1, 8) + v.Amount(1, 7) + v.Amount(1, 6));
    EXPECT_EQ(v.Amount(1, 78), std::max(v.Amount(1, 77), v.Amount(1, 67)));
    EXPECT_EQ(v.Amount(1, 81), std::max<int64_t>(std::max<int64_t>(v.Amount(1, 59) - v.Amount(1, 78), 0) -
                                                     v.Amount(1, 80), 0));
    const int32_t tax = taxdata::Tax_FromSchedule(
        taxdata::Tax_TableAmount(static_cast<int32_t>(v.Amount(1, 81))),
        static_cast<int32_t>(before.Amount(1, 117)), static_cast<int32_t>(before.Amount(1, 115)));
    EXPECT_EQ(v.Amount(1, 82), tax);
    EXPECT_EQ(v.Amount(1, 110),
              std::max<int64_t>(v.Amount(1, 109) - v.Amount(1, 100) - v.Amount(1, 114), 0));
    EXPECT_EQ(v.Amount(1, 113),
              std::max<int64_t>(v.Amount(1, 100) + v.Amount(1, 114) - v.Amount(1, 109), 0));
    // Form 2 comes after form 1 in the pass: its name line is computed
    // after form 1 copied it, so form 1 holds the stored (empty) one.
    EXPECT_EQ(v.Text(1, 118), before.Text(2, 52));
    EXPECT_FALSE(v.Text(2, 52).empty());
    // The file itself is left as it was.
    EXPECT_EQ(Listing(Dump(VepReturn(i), false)).lines.size(), before.lines.size());
  }
  for (int s = 1; s <= 5; ++s) EXPECT_EQ(seen[s], 1) << "status " << s;
}

// Passes repeated until nothing changes: every form 1 rule holds between
// the final values, for each filing status. Line 59 (the amount carried
// from line 58 on the form) is given the adjusted gross income here so
// that the tax has an income to work on.
TEST_F(CalcTransferTest, RepeatedPassesSettleOnTheRules) {
  for (int i = 0; i < kReturns; ++i) {
    SCOPED_TRACE(names_[i]);
    tools::TaxDataSession session(console::Edition::kVep, dos_, (root_ / "vep").string());
    std::string error;
    ASSERT_TRUE(session.Open(&error)) << error;
    struct Quiet : asc2vep::MessageConsole {
      void Pause(std::string_view) override {}
      uint8_t PlaceBox(const console::LineSupplier&, int, uint8_t, uint8_t) override { return 0; }
    } quiet;
    asc2vep::MsgU messages(quiet, session.runtime());
    asc2vep::RegisterFormUnits(session.fields(), messages);
    ASSERT_TRUE(session.OpenFile((root_ / "vep" / "SysFrm.pr0").string(), 1, &error)) << error;
    ASSERT_TRUE(session.OpenFile(VepReturn(i), 0, &error)) << error;
    taxdata::FieldAccess& f = session.fields();
    auto L = [&](int line) { return f.Get_Long(1, 1, line); };
    for (int pass = 0; pass < 4; ++pass) {
      tools::RunFullPass(f);
      f.Put_Long(1, 1, 59, L(58));
    }
    const int status = statuses_[i];
    EXPECT_EQ(L(117), status);
    EXPECT_EQ(L(67), f.Get_Mark(1, 1, 66) == 'X' ? 0 : asc2vep::StandardDeduction(status, L(64)));
    EXPECT_EQ(L(81), std::max(std::max(L(58) - L(78), 0) - L(80), 0));
    EXPECT_EQ(L(82), taxdata::Tax_FromSchedule(taxdata::Tax_TableAmount(L(81)), status, L(115)));
    if (L(81) > 0) {
      EXPECT_GT(L(82), 0);
    }
    EXPECT_EQ(L(111), std::max(L(110) - L(112), 0));
    EXPECT_EQ(L(113), std::max(L(100) + L(114) - L(109), 0));
    EXPECT_TRUE(L(111) == 0 || L(113) == 0);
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
  std::ofstream(root_ / "vep" / "SysFrm.pr0", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::vector<std::string> screens;
  EXPECT_EQ(RunPhase3(parameter_, &screens), 1);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_NE(screens[0].find("Pause"), std::string::npos) << screens[0];
  EXPECT_NE(screens[0].find("Compressed text too big in MsgU!"), std::string::npos) << screens[0];
}

}  // namespace
