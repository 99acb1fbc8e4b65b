#include "tools/recalc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "calc/calcunits.h"
#include "calc/msgu.h"
#include "host/dos.h"
#include "tools/dump.h"
#include "tools/fixture.h"
#include "tools/fixturedict.h"
#include "tools/fixtureinstall.h"
#include "tools/fixturereturns.h"
#include "tools/scratchdir.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteBytes(const fs::path& p, const std::vector<uint8_t>& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A VEP program directory and a small VEP return in its own folder.
class RecalcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    program_ = fs::path(root_.path()) / "vep";
    fs::create_directories(program_);
    fs::create_directories(fs::path(root_.path()) / "ret");
    std::string error;
    ASSERT_EQ(WriteFiles(dos_, program_.string(), VepProgramFiles(), &error), 0) << error;
    TaxFileBuilder b(VepDictionary(), 0);
    b.SetHeader(CurrentHeader());
    b.SetMark(1, 1, 2, 'X');          // married filing jointly
    b.SetAmount(1, 1, 10, 40000);     // wages
    b.SetAmount(1, 1, 101, 9000);     // withholding
    b.SetText(2, 1, 1, "KOLT");
    b.SetText(2, 1, 3, "ELBA");
    file_ = (fs::path(root_.path()) / "ret" / "12345678.1PR").string();
    WriteBytes(file_, b.Save());
  }

  std::map<std::tuple<int, int, int>, DumpLine> Run(const std::string& file, bool* ok, std::string* error) {
    ScratchDir scratch;
    DumpResult r;
    *ok = RecalcTaxFile(dos_, program_.string(), file, scratch.path(), &r, error);
    std::map<std::tuple<int, int, int>, DumpLine> m;
    for (const auto& f : r.forms)
      for (const auto& c : f.copies)
        for (const auto& l : c.lines) m[{f.form, c.copy, l.line}] = l;
    result_ = r;
    return m;
  }

  ScratchDir root_;
  fs::path program_;
  std::string file_;
  host::Dos dos_;
  DumpResult result_;
};

// Married filing jointly, wages 40000, withholding 9000, no boxes ticked.
// Worked by hand from the form 1 rules and the 1990 rate schedule:
//   exemptions 1 + 1 = 2, exemption amount 2 x 2050 = 4100;
//   standard deduction 5450 (status 2, no boxes), nothing itemized;
//   line 79: 40000 carried from line 58 to 59, less 5450 = 34550;
//   taxable income 34550 - 4100 = 30450, priced at its table row 30475;
//   tax 15 % of 30475 = 4571.25 -> 4571 (status 2, first bracket to 30950);
//   payments 9000 against a total tax of 4571: overpaid and refunded 4429.
TEST_F(RecalcTest, RecalculatesAPrivateCopyUntilTheRulesHold) {
  const auto before = ReadBytes(file_);
  const auto sys_before = ReadBytes(program_ / "SysFrm.pr0");
  bool ok = false;
  std::string error;
  auto v = Run(file_, &ok, &error);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(result_.file, file_);
  EXPECT_FALSE(result_.system_forms);
  EXPECT_TRUE(result_.notes.empty()) << result_.notes.front();
  const std::pair<int, int32_t> form1[] = {
      {117, 2},     {7, 1},       {9, 2},      {48, 40000}, {58, 40000}, {67, 5450},
      {78, 5450},   {79, 34550},  {80, 4100},  {81, 30450}, {115, 2},    {82, 4571},
      {84, 4571},   {92, 4571},   {100, 4571}, {109, 9000}, {110, 4429}, {111, 4429},
  };
  for (auto [line, amount] : form1) EXPECT_EQ((v[{1, 1, line}].amount), amount) << "line " << line;
  EXPECT_EQ(v.count({1, 1, 113}), 0u);  // nothing owed
  // Line 59 is a link: its value lives in line 58 and is not listed twice.
  EXPECT_EQ(v.count({1, 1, 59}), 0u);
  EXPECT_EQ((v[{2, 1, 52}].text), "ELBA KOLT");
  EXPECT_EQ((v[{1, 1, 118}].text), "ELBA KOLT");  // form 2 is computed after form 1
  EXPECT_EQ(v.count({2, 1, 57}), 0u);  // the last line is outside every pass
  // Neither the file nor the program directory changed; no work files.
  EXPECT_EQ(ReadBytes(file_), before);
  EXPECT_EQ(ReadBytes(program_ / "SysFrm.pr0"), sys_before);
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(file_).parent_path()), fs::directory_iterator()), 1);
  EXPECT_NE(FormatJson(result_).find("\"form\": 1"), std::string::npos);
}

// One pass leaves the lines that read later lines behind (the deduction
// and the tax are computed before the filing status); the passes go on
// until one changes nothing, and stop at the limit otherwise.
TEST_F(RecalcTest, PassesRepeatUntilNothingChanges) {
  TaxDataSession session(console::Edition::kVep, dos_, program_.string());
  std::string error;
  ASSERT_TRUE(session.Open(&error)) << error;
  calc::RecordingMessages quiet;
  calc::MsgU messages(quiet, session.runtime());
  calc::RegisterFormUnits(session.fields(), messages);
  ScratchDir scratch;
  const std::string copy = JoinPath(scratch.path(), "12345678.1PR");
  WriteBytes(copy, ReadBytes(file_));
  ASSERT_TRUE(session.OpenFile(copy, taxdata::kReturnMode, &error)) << error;
  taxdata::FieldAccess& f = session.fields();

  bool settled = true;
  EXPECT_EQ(RecalcUntilSettled(f, 1, &settled), 1);
  EXPECT_FALSE(settled);
  EXPECT_EQ(f.Get_Long(1, 1, 117), 2);
  EXPECT_EQ(f.Get_Long(1, 1, 67), 0);  // computed while the status was still 0
  const int passes = RecalcUntilSettled(f, kMaxRecalcPasses, &settled);
  EXPECT_TRUE(settled);
  EXPECT_GE(passes, 2);
  EXPECT_LT(passes, kMaxRecalcPasses);
  EXPECT_EQ(f.Get_Long(1, 1, 67), 5450);
  EXPECT_EQ(f.Get_Long(1, 1, 82), 4571);
  // Settled values stay: one more pass changes nothing.
  EXPECT_EQ(RecalcUntilSettled(f, kMaxRecalcPasses, &settled), 1);
  EXPECT_TRUE(settled);
  ASSERT_TRUE(session.CloseFile(copy, taxdata::kReturnMode, &error)) << error;
}

TEST_F(RecalcTest, SystemFormsFile) {
  bool ok = false;
  std::string error;
  auto v = Run((program_ / "SysFrm.pr0").string(), &ok, &error);
  ASSERT_TRUE(ok) << error;
  EXPECT_TRUE(result_.system_forms);
  EXPECT_EQ((v[{8, 1, 39}].amount), 1);
  EXPECT_EQ((v[{8, 1, 10}].text), "1B45");
  EXPECT_EQ(v.count({1, 1, 117}), 0u);
}

TEST_F(RecalcTest, BadCustomCodeReportsTheStop) {
  TaxFileBuilder sys(VepDictionary(), 1);
  sys.SetHeader(CurrentHeader());
  sys.SetMark(8, 1, 8, 'X');
  sys.SetAmount(8, 1, 39, 6);
  sys.SetText(8, 1, 10, "1b 2d-00");
  WriteBytes(program_ / "SysFrm.pr0", sys.Save());
  bool ok = true;
  std::string error;
  Run(file_, &ok, &error);
  EXPECT_FALSE(ok);
  EXPECT_NE(error.find("Compressed text too big in MsgU!"), std::string::npos) << error;
}

TEST_F(RecalcTest, RefusesWhatItCannotCalculate) {
  std::string error;
  bool ok = true;
  // A ZUB installation: no form calculations.
  const fs::path zub = fs::path(root_.path()) / "zub";
  fs::create_directories(zub);
  ASSERT_EQ(WriteFiles(dos_, zub.string(), ZubProgramFiles(), &error), 0) << error;
  const GeneratedReturn r = ZubReturn(1, 0);
  WriteBytes(zub / r.name, r.bytes);
  ScratchDir scratch;
  DumpResult out;
  EXPECT_FALSE(RecalcTaxFile(dos_, zub.string(), (zub / r.name).string(), scratch.path(), &out, &error));
  EXPECT_NE(error.find("ZUB"), std::string::npos) << error;
  Run(file_ + ".missing", &ok, &error);
  EXPECT_FALSE(ok);
  WriteBytes(file_, {1, 2, 3});
  Run(file_, &ok, &error);
  EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace tools
