#include "tools/recalc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "host/dos.h"
#include "tools/fixture.h"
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

TEST_F(RecalcTest, OnePassOnAPrivateCopy) {
  const auto before = ReadBytes(file_);
  const auto sys_before = ReadBytes(program_ / "SysFrm.pr0");
  bool ok = false;
  std::string error;
  auto v = Run(file_, &ok, &error);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(result_.file, file_);
  EXPECT_FALSE(result_.system_forms);
  EXPECT_EQ((v[{1, 1, 117}].amount), 2);
  EXPECT_EQ((v[{1, 1, 7}].amount), 1);
  EXPECT_EQ((v[{1, 1, 9}].amount), 2);
  EXPECT_EQ((v[{1, 1, 48}].amount), 40000);
  EXPECT_EQ((v[{1, 1, 80}].amount), 4100);
  EXPECT_EQ((v[{2, 1, 52}].text), "ELBA KOLT");
  EXPECT_EQ(v.count({2, 1, 57}), 0u);  // the last line is outside the pass
  // Lines read before they are computed in the pass keep their old value:
  // the deduction used filing status 0.
  EXPECT_EQ(v.count({1, 1, 67}), 0u);
  // Neither the file nor the program directory changed; no work files.
  EXPECT_EQ(ReadBytes(file_), before);
  EXPECT_EQ(ReadBytes(program_ / "SysFrm.pr0"), sys_before);
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(file_).parent_path()), fs::directory_iterator()), 1);
  EXPECT_NE(FormatJson(result_).find("\"form\": 1"), std::string::npos);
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
