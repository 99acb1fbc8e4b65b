#include "taxdata/session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testsupport/taxunits.h"

namespace taxdata {
namespace {

TEST(DictionaryPathsTest, EachNameFollowsTheProgramDirectory) {
  const console::Edition zub = console::Edition::kZub;
  const DictionaryPaths paths = DictionaryPathsIn(zub, "C:\\ZUB\\", 255);
  EXPECT_EQ(paths[kDataIndex], "C:\\ZUB\\TAXDIDX.us0");
  EXPECT_EQ(paths[kSystemForms], "C:\\ZUB\\TaxSys.us0");
  EXPECT_EQ(RecalcFilesIn(zub, "C:\\ZUB\\", 255).offsets, "C:\\ZUB\\TaxOfs.us0");
  EXPECT_EQ(DictionaryPathsIn(zub, "")[kTaxInfo], "TAXINFO.us0");
  EXPECT_EQ(DictionaryPathsIn(console::Edition::kVep, "")[kSystemForms], "SysFrm.pr0");
  // A 54-character directory (the longest phase 1 takes, with its
  // backslash) keeps every name whole.
  const std::string dir = "C:\\" + std::string(50, 'D') + "\\";
  for (const std::string& p : DictionaryPathsIn(zub, dir, 255)) EXPECT_EQ(p.substr(0, dir.size()), dir);
  EXPECT_EQ(DictionaryPathsIn(zub, dir, 255)[kDataIndex], dir + "TAXDIDX.us0");
  // Cut as a string of the programs is.
  EXPECT_EQ(DictionaryPathsIn(zub, std::string(300, 'D'), 255)[kTaxInfo].size(), 255u);
}

// A missing file stops the chain at the step that reads it, for both
// editions; the step names the converters' failure line.
TEST(StartupTest, AMissingFileFailsItsStep) {
  struct Case {
    console::Edition edition;
    std::string file;
    StartupStep step;
    const char* line;
  };
  const console::Edition zub = console::Edition::kZub, vep = console::Edition::kVep;
  const Case cases[] = {
      {vep, "", StartupStep::kNone, ""},
      {zub, "", StartupStep::kNone, ""},
      {vep, "COORD.pr0", StartupStep::kRecalc, "Init_RC Failed)"},
      {vep, "TAXINFO.pr0", StartupStep::kTaxInfo, "Opening Form Files (TAXFINFO)"},
      {zub, "TaxIsCd.us0", StartupStep::kGroupInfo, "Opening (Group, IS and DO Info)"},
      {vep, "TaxGroup.pr0", StartupStep::kGroupInfo, "Opening (Group, IS and DO Info)"},
      {zub, "TAXDIDX.us0", StartupStep::kDataIndex, "Open_DIO Failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testsupport::TaxUnits u{testsupport::DictionaryLayout(c.edition)};
    if (!c.file.empty()) std::filesystem::remove(u.File(c.file));
    const StartupStep failed = RunStartup({u.store, u.recalc, u.dict, &u.fields},
                                          DictionaryPathsIn(c.edition, u.dir.path() + "/"),
                                          StartupStep::kBlockStore, StartupStep::kDataIndex);
    EXPECT_EQ(failed, c.step);
    EXPECT_EQ(StartupFailureLine(failed), c.line);
  }
  EXPECT_EQ(StartupFailureLine(StartupStep::kBlockStore), "Can not Initinitalize");
  EXPECT_EQ(StartupFailureLine(StartupStep::kSystemForms), "Open_TD Failed");
}

}  // namespace
}  // namespace taxdata
