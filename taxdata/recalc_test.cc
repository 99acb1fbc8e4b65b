/*
 * Builds small dictionaries in two layouts, one per console edition, and checks how recalculation
 * turns a form and line into a field number and which marks follow. A dictionary goes into a
 * TaxUnits, the files it provides are altered or removed where a test needs that, and the tables
 * are then loaded. After that the tests look at the marks, the pending state and what the fake
 * console recorded. The editions differ in lookup, in how an unknown field is reported and in how
 * a bad file ends initialization.
 */
#include "taxdata/recalc.h"

#include <gtest/gtest.h>

#include "testsupport/taxunits.h"

namespace taxdata {
namespace {

using testsupport::DictionaryLayout;
using testsupport::Item;

// Form 1 lines 1..4; line 4 is a member of group 2 whose base is form 2
// line 1. Field numbers: 1 = (1,1), 2 = (1,2), 3 = (1,3), 4 = (2,1).
DictionaryLayout VepDictionary() {
  DictionaryLayout s(console::Edition::kVep);
  s.form(1) = {.id = 1, .slots = 2, .items = {Item(1, 4), Item(2, 4), Item(3, 4), Item(4, 4, 2)}};
  s.form(2) = {.id = 2, .slots = 1, .items = {Item(1, 4, 32768 + 2)}};
  s.groups = {{32768 + 2, 1, 2}, {2, 4, 1}};
  s.coords = {{1, 1}, {2, 1}, {3, 1}, {1, 2}};
  // Row n - 1 holds the dependents of field n. Field 365 has no coordinate row, so marking it
  // shows that a mark does not need one.
  s.deps = {{2, 3}, {}, {}, {1, 365}};
  return s;
}

// GoogleTest builds a new fixture object per test, so marks, pauses and signal counts start
// afresh. A failed assertion in SetUp keeps the test body from running.
class VepRecalcTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(u_.Init()); }
  testsupport::TaxUnits u_{VepDictionary()};
};

TEST_F(VepRecalcTest, FieldNumbersFromTheCoordinateTable) {
  EXPECT_EQ(u_.recalc.RC_FieldIndex(1, 1), 1);
  EXPECT_EQ(u_.recalc.RC_FieldIndex(2, 1), 4);
  EXPECT_TRUE(u_.console.pauses.empty());
  EXPECT_EQ(u_.recalc.RC_FieldIndex(1, 9), 0);
  EXPECT_EQ(u_.console.pauses, std::vector<std::string>{"Field index not found in RecalcU"});
}

TEST_F(VepRecalcTest, DependentsAreMarkedNotTheFieldItself) {
  u_.recalc.RC_MarkDependents(1, 1);
  EXPECT_FALSE(u_.recalc.IsMarked(1));
  EXPECT_TRUE(u_.recalc.IsMarked(2));
  EXPECT_TRUE(u_.recalc.IsMarked(3));
  EXPECT_EQ(u_.recalc.MarkedCount(), 2);
  EXPECT_TRUE(u_.recalc.RC_Pending());
  EXPECT_EQ(u_.console.calculating, 1);
}

TEST_F(VepRecalcTest, NoDependentsSignalsAndMarksNothing) {
  u_.recalc.RC_MarkDependents(1, 2);
  EXPECT_EQ(u_.recalc.MarkedCount(), 0);
  // A known field with an empty dependent list still sets the pending state and signals once,
  // though no bit is set.
  EXPECT_TRUE(u_.recalc.RC_Pending());
  EXPECT_EQ(u_.console.calculating, 1);
}

TEST_F(VepRecalcTest, UnknownFieldShowsThePauseLineAndDoesNotSignal) {
  u_.recalc.RC_MarkDependents(3, 1);
  EXPECT_EQ(u_.console.pauses.size(), 1u);
  EXPECT_FALSE(u_.recalc.RC_Pending());
  EXPECT_EQ(u_.console.calculating, 0);
}

TEST_F(VepRecalcTest, MemberFieldsAreRedirectedToTheirBase) {
  u_.recalc.RC_MarkField(1, 4);
  EXPECT_TRUE(u_.recalc.IsMarked(4));
  u_.recalc.RC_MarkDependents(1, 4);  // the base's dependents: 1 and 365
  EXPECT_TRUE(u_.recalc.IsMarked(1));
  EXPECT_TRUE(u_.recalc.IsMarked(365));
  // Field 4 from the first call plus 1 and 365 from the second; marks accumulate across calls.
  EXPECT_EQ(u_.recalc.MarkedCount(), 3);
}

TEST_F(VepRecalcTest, MarkAllSetsAll368Bits) {
  u_.recalc.RC_MarkAll();
  // The count covers the whole bit set, not just the four fields that have coordinates.
  EXPECT_EQ(u_.recalc.MarkedCount(), 368);
  EXPECT_TRUE(u_.recalc.RC_Pending());
}

TEST(VepRecalcFiles, OverlongListIsCutToTheBuffer) {
  DictionaryLayout s = VepDictionary();
  s.deps[1].assign(150, 3);  // 150 dependents of field 2
  // Index 99 is the 100th entry and the last one kept, so field 1 must be marked; field 4 at index
  // 100 must not.
  s.deps[1][99] = 1;
  s.deps[1][100] = 4;  // beyond the 100 that fit
  testsupport::TaxUnits u(s);
  ASSERT_TRUE(u.Init());
  u.recalc.RC_MarkDependents(1, 2);
  EXPECT_TRUE(u.recalc.IsMarked(3));
  EXPECT_TRUE(u.recalc.IsMarked(1));
  EXPECT_FALSE(u.recalc.IsMarked(4));
}

TEST(VepRecalcFiles, MissingFilesFailInit) {
  for (const char* name : {"COORD.pr0", "INDEX.pr0", "LIST.pr0"}) {
    SCOPED_TRACE(name);
    testsupport::TaxUnits u(VepDictionary());
    std::filesystem::remove(u.File(name));
    // Starting just the block store lets the test check the result of Init_RC itself.
    ASSERT_TRUE(u.store.BS_Init(BlockStore::kBlockBuffers));
    EXPECT_FALSE(u.recalc.Init_RC(0));
  }
}

// ZUB: keys are TaxOfs[form] + line.
DictionaryLayout ZubDictionary() {
  DictionaryLayout s(console::Edition::kZub);
  s.form(2) = {.id = 2, .slots = 1, .items = {Item(1, 4), Item(2, 4), Item(3, 4, 5)}};
  s.form(9) = {.id = 9, .slots = 1, .items = {Item(1, 4, 32768 + 5)}};
  s.groups = {{32768 + 5, 1, 9}};
  s.zub_offsets[1] = 100;  // form 2
  s.zub_offsets[8] = 200;  // form 9
  s.zub_keys = {101, 102, 103, 201};
  return s;
}

TEST(ZubRecalcTest, FieldNumbersFromTheOffsets) {
  testsupport::TaxUnits u(ZubDictionary());
  ASSERT_TRUE(u.Init());
  EXPECT_EQ(u.recalc.FieldCount(), 4);
  EXPECT_EQ(u.recalc.RC_FieldIndex(2, 2), 2);
  EXPECT_EQ(u.recalc.RC_FieldIndex(9, 1), 4);
  // 100 + 7 = 107 is not among the keys, which gives 0.
  EXPECT_EQ(u.recalc.RC_FieldIndex(2, 7), 0);
  EXPECT_EQ(u.recalc.RC_FieldIndex(200, 1), 0);
  EXPECT_TRUE(u.console.pauses.empty());  // no message in this edition
}

TEST(ZubRecalcTest, MarksAndTheIndicatorFlag) {
  testsupport::TaxUnits u(ZubDictionary());
  ASSERT_TRUE(u.Init());
  // With the indicator off, marking still sets the pending state but the console gets no signal.
  u.console.indicator = false;
  u.recalc.RC_MarkField(2, 3);  // member: its base (9, 1)
  EXPECT_TRUE(u.recalc.IsMarked(4));
  EXPECT_TRUE(u.recalc.RC_Pending());
  EXPECT_EQ(u.console.calculating, 0);
  u.console.indicator = true;
  u.recalc.RC_MarkForm(2);  // lines 1..3 without redirection
  EXPECT_TRUE(u.recalc.IsMarked(1));
  EXPECT_TRUE(u.recalc.IsMarked(2));
  EXPECT_TRUE(u.recalc.IsMarked(3));
  EXPECT_EQ(u.console.calculating, 1);
  u.recalc.RC_MarkDependents(2, 1);  // not in this edition
  EXPECT_EQ(u.console.calculating, 1);
  u.recalc.RC_MarkAll();
  // Here the total is the number of keys, unlike the fixed 368 of the other edition.
  EXPECT_EQ(u.recalc.MarkedCount(), 4);
}

TEST(ZubRecalcTest, OffsetFileOfTheWrongSizeEndsTheProgram) {
  // 211 and 213 lie one byte either side of 212; 0 is a file that exists but is empty.
  for (size_t size : {0, 211, 213}) {
    SCOPED_TRACE(size);
    testsupport::TaxUnits u(ZubDictionary());
    u.dir.Write("TaxOfs.us0", testsupport::Bytes(size, 0));
    ASSERT_TRUE(u.store.BS_Init(BlockStore::kBlockBuffers));
    try {
      u.recalc.Init_RC(0);
      // Reached only if Init_RC returns; FAIL then leaves the test, so later sizes are not tried.
      FAIL() << "no stop";
    } catch (const host::ProgramExit& e) {
      EXPECT_EQ(e.code, 1);
    }
    EXPECT_EQ(u.runtime.captured_stdout(), "Offset file is wrong size in RecalcU!\n");
  }
}

TEST(ZubRecalcTest, MissingOffsetFileIsARunTimeError) {
  testsupport::TaxUnits u(ZubDictionary());
  std::filesystem::remove(u.File("TaxOfs.us0"));
  ASSERT_TRUE(u.store.BS_Init(BlockStore::kBlockBuffers));
  try {
    u.recalc.Init_RC(0);
    FAIL() << "no stop";
  } catch (const host::ProgramExit& e) {
    // A missing file ends with code 2, which tells it apart from the wrong size's code 1.
    EXPECT_EQ(e.code, 2);
  }
}

TEST(ZubRecalcTest, OtherMissingFilesFailInit) {
  for (const char* name : {"TaxCrd.us0", "TaxIndx.us0", "TaxList.us0"}) {
    SCOPED_TRACE(name);
    testsupport::TaxUnits u(ZubDictionary());
    std::filesystem::remove(u.File(name));
    ASSERT_TRUE(u.store.BS_Init(BlockStore::kBlockBuffers));
    // Unlike the offset file, these make Init_RC return false and leave the program running.
    EXPECT_FALSE(u.recalc.Init_RC(0));
  }
}

}  // namespace
}  // namespace taxdata
