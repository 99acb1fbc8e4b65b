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
// editions.
TEST(StartupTest, AMissingFileFailsItsStep) {
  struct Case {
    console::Edition edition;
    std::string file;
    StartupStep step;
  };
  const console::Edition zub = console::Edition::kZub, vep = console::Edition::kVep;
  const Case cases[] = {
      {vep, "", StartupStep::kNone},
      {zub, "", StartupStep::kNone},
      {vep, "COORD.pr0", StartupStep::kRecalc},
      {vep, "TAXINFO.pr0", StartupStep::kTaxInfo},
      {zub, "TaxIsCd.us0", StartupStep::kGroupInfo},
      {vep, "TaxGroup.pr0", StartupStep::kGroupInfo},
      {zub, "TAXDIDX.us0", StartupStep::kDataIndex},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testsupport::TaxUnits u{testsupport::DictionaryLayout(c.edition)};
    if (!c.file.empty()) std::filesystem::remove(u.File(c.file));
    EXPECT_EQ(u.units.Open(StartupStep::kBlockStore, StartupStep::kDataIndex), c.step);
  }
}

// Every failed step of either converter writes the step's line and ends
// the run with exit code 1.
TEST(StartupTest, EachPhasesFailedStepHasItsLineAndExitCodeOne) {
  struct Case {
    StartupStep step;
    const char* line;
  };
  const Case cases[] = {
      {StartupStep::kBlockStore, "Can not Initinitalize"},
      {StartupStep::kRecalc, "Init_RC Failed)"},
      {StartupStep::kTaxInfo, "Opening Form Files (TAXFINFO)"},
      {StartupStep::kGroupInfo, "Opening (Group, IS and DO Info)"},
      {StartupStep::kDataIndex, "Open_DIO Failed"},
      {StartupStep::kSystemForms, "Open_TD Failed"},
  };
  for (StartupPhase phase : {StartupPhase::kPhase2, StartupPhase::kPhase3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.line);
      const StartupFailure f = StartupFailureOf(phase, c.step);
      EXPECT_EQ(f.line, c.line);
      EXPECT_EQ(f.exit_code, 1);
    }
    EXPECT_TRUE(StartupFailureOf(phase, StartupStep::kNone).line.empty());
    EXPECT_EQ(StartupFailureOf(phase, StartupStep::kNone).exit_code, 0);
  }
}

// The units read the dictionary of the directory they were given; a
// directory too long keeps each name cut as a string of the programs is.
TEST(TaxDataUnitsTest, OpenReadsTheDictionaryOfItsDirectory) {
  testsupport::TaxUnits u{testsupport::DictionaryLayout(console::Edition::kVep)};
  TaxDataUnits units(console::Edition::kVep, u.dos, u.runtime, u.console, u.dir.path() + "/");
  EXPECT_EQ(units.paths()[kDataIndex], u.File("TAXDIDX.pr0"));
  EXPECT_EQ(units.recalc.files().coord, u.File("COORD.pr0"));
  EXPECT_EQ(units.Open(StartupStep::kBlockStore, StartupStep::kDataIndex), StartupStep::kNone);
  // The system forms step opens (or creates) the directory's system forms.
  EXPECT_EQ(units.Open(StartupStep::kSystemForms, StartupStep::kSystemForms), StartupStep::kNone);
  TaxDataUnits cut(console::Edition::kZub, u.dos, u.runtime, u.console, std::string(300, 'D'), 255);
  EXPECT_EQ(cut.paths()[kTaxInfo].size(), 255u);
  EXPECT_EQ(cut.recalc.files().offsets.size(), 255u);
}

}  // namespace
}  // namespace taxdata
