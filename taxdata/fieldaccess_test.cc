/*
 * Drives FieldAccess against real dictionary, store and recalculation objects, built by
 * testsupport::TaxUnits from small hand-made dictionaries, one for each edition. The VEP fixture
 * registers a recording handler for each form, so a test performs puts and gets and then compares
 * the recorded calls, the stored bytes and the marks. Tests that look at the open itself build
 * their own units, since OpenNew discards the calls made by opening. The ZUB tests check that the
 * same entry points mark fields but run no calculations.
 */
#include "taxdata/fieldaccess.h"

#include <gtest/gtest.h>

#include "testsupport/taxunits.h"

namespace taxdata {
namespace {

using testsupport::Bytes;
using testsupport::DictionaryLayout;
using testsupport::Item;

// Form 1: lines 1..5 amounts, 6 a 16-byte text, 7 two bytes, 8 a member of
// group 3 (base: form 2 line 1, a form of one copy), 9 a mark, 10 a real.
// Form 3 has an initial calculation of line 2; form 8 is a system form.
DictionaryLayout VepDictionary() {
  DictionaryLayout s(console::Edition::kVep);
  s.form(1) = {.id = 1,
               .slots = 3,
               .items = {Item(1, 4), Item(2, 4), Item(3, 4), Item(4, 4), Item(5, 4), Item(6, 16),
                         Item(7, 2), Item(8, 4, 3), Item(9, 1), Item(10, 6)}};
  s.form(2) = {.id = 2, .slots = 2, .max_copies = 1, .items = {Item(1, 4, 32768 + 3)}};
  s.form(3) = {.id = 3, .slots = 2, .items = {Item(1, 4), Item(2, 4)}};
  s.form(8) = {.id = 65000, .slots = 1, .items = {Item(1, 4), Item(2, 4), Item(3, 4), Item(4, 4)}};
  s.groups = {{3, 8, 1}, {32768 + 3, 1, 2}};
  // Line first, then form, as in the coordinate pairs.
  s.taxint = {{2, 3}};
  // The place in this list, counted from 1, is the field number the tests pass to IsMarked. Form 1
  // takes 1 to 10, so adding or reordering entries shifts the numbers used below.
  for (uint16_t l = 1; l <= 10; ++l) s.coords.push_back({l, 1});
  s.coords.push_back({1, 2});  // field 11
  s.coords.push_back({1, 3});  // 12
  s.coords.push_back({2, 3});  // 13
  for (uint16_t l = 1; l <= 4; ++l) s.coords.push_back({l, 8});
  // Indexed by field number less one, so entry 10 belongs to field 11, the base field.
  s.deps.resize(11);
  s.deps[0] = {2};    // (1,1) -> (1,2)
  s.deps[10] = {3};   // (2,1) -> (1,3)
  return s;
}

struct Call {
  int form, mode, copy, line;
  bool operator==(const Call&) const = default;
};

class VepFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(u_.Init());
    for (int f = 1; f <= 8; ++f) {
      // The form number is captured by value, as the loop variable is gone when the handler runs.
      u_.fields.RegisterFormCalc(f, [this, f](int mode, int copy, int line) {
        calls_.push_back({f, mode, copy, line});
      });
    }
  }
  std::string Return() { return u_.File("12345678.1PR"); }
  void OpenNew() {
    ASSERT_TRUE(u_.fields.Open_TD(Return(), kReturnMode));
    // Opening a new return already runs calculations; dropping them leaves only the calls a test
    // causes itself.
    calls_.clear();
  }
  // Reads straight from the store without resolving links, so a test sees the bytes of exactly the
  // field it names, cut to the width the store returns.
  Bytes Stored(int form, int copy, int line) {
    uint8_t buf[256] = {};
    const int w = u_.returns.TD_ReadField(form, copy, line, buf);
    return Bytes(buf, buf + w);
  }

  testsupport::TaxUnits u_{VepDictionary()};
  std::vector<Call> calls_;
};

TEST_F(VepFieldTest, LinkedFieldsLiveInTheirBaseWithTheCopyLowered) {
  OpenNew();
  u_.fields.Put_Long(1, 2, 8, 55);
  EXPECT_EQ(u_.fields.Get_Long(2, 1, 1), 55);
  // Copy 3 was never written, but it is lowered to copy 1 of form 2 just as copy 2 was in the
  // write.
  EXPECT_EQ(u_.fields.Get_Long(1, 3, 8), 55);
  EXPECT_FALSE(u_.returns.TD_CopyExists(1, 2));  // nothing written into form 1
  EXPECT_FALSE(u_.returns.TD_CopyExists(2, 2));
  // The base field itself and its dependents are marked.
  EXPECT_TRUE(u_.recalc.IsMarked(11));
  EXPECT_TRUE(u_.recalc.IsMarked(3));
  EXPECT_TRUE(u_.console.pauses.empty());
}

TEST_F(VepFieldTest, UnlinkedWritesMarkOnlyTheirDependents) {
  OpenNew();
  const int before = u_.console.calculating;
  u_.fields.Put_Long(1, 1, 1, 9);
  EXPECT_TRUE(u_.recalc.IsMarked(2));
  // The written field is not marked itself; only field 2, listed as its dependent, is.
  EXPECT_FALSE(u_.recalc.IsMarked(1));
  EXPECT_GT(u_.console.calculating, before);
}

TEST_F(VepFieldTest, GetLongWithCopyZeroSumsTheCopies) {
  OpenNew();
  u_.fields.Put_Long(1, 2, 1, 7);
  EXPECT_EQ(u_.fields.Get_Long(1, 0, 1), 7);  // absent copies read as 0
  u_.fields.Put_Long(1, 1, 1, 5);
  u_.fields.Put_Long(1, 3, 1, -1);
  // 5 + 7 - 1 over the three copies.
  EXPECT_EQ(u_.fields.Get_Long(1, 0, 1), 11);
  // A base form of one copy: every surplus copy number counts it again.
  u_.fields.Put_Long(2, 1, 1, 4);
  // Copies 1, 2 and 3 of the member all read copy 1 of form 2, so the 4 counts three times.
  EXPECT_EQ(u_.fields.Get_Long(1, 0, 8), 12);
}

TEST_F(VepFieldTest, PutTextTrimsAndZeroFills) {
  OpenNew();
  u_.fields.Put_Text(1, 1, 6, "  abc  ");
  Bytes want = {3, 'a', 'b', 'c'};
  want.resize(16, 0);
  EXPECT_EQ(Stored(1, 1, 6), want);
  EXPECT_EQ(u_.fields.Get_Text(1, 1, 6), "abc");
  EXPECT_EQ(u_.fields.Get_Text(1, 0, 6), "abc");  // copy 0 reads copy 1
  // A text longer than the line holds is cut to width - 1 characters.
  u_.fields.Put_Text(1, 2, 6, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(Stored(1, 2, 6)[0], 15);
  EXPECT_EQ(u_.fields.Get_Text(1, 2, 6), "ABCDEFGHIJKLMNO");
  // Only blanks trim to an empty text: the length byte is 0 and the other 15 bytes are zero.
  u_.fields.Put_Text(1, 3, 6, "     ");
  EXPECT_EQ(Stored(1, 3, 6), Bytes(16, 0));
}

TEST_F(VepFieldTest, NarrowLinesKeepTheLowBytes) {
  OpenNew();
  u_.fields.Put_Long(1, 1, 7, 1234);
  // 1234 is 4 * 256 + 210, stored low byte first.
  EXPECT_EQ(Stored(1, 1, 7), (Bytes{210, 4}));
  EXPECT_EQ(u_.fields.Get_Long(1, 1, 7), 1234);
  u_.fields.Put_Mark(1, 1, 9, 'X');
  EXPECT_EQ(u_.fields.Get_Mark(1, 1, 9), 'X');
  EXPECT_EQ(u_.fields.Get_Mark(1, 0, 9), 'X');
  const host::Real6 r = host::Real6::FromDouble(15.0);
  u_.fields.Put_Real(1, 1, 10, r);
  // 15 is 1.875 * 2^3. The first byte is the exponent plus 129, 132 or 0x84, and the last holds
  // the fraction .875 in its low seven bits, 0x70, with the sign bit clear.
  EXPECT_EQ(Stored(1, 1, 10), (Bytes{0x84, 0, 0, 0, 0, 0x70}));
  EXPECT_EQ(u_.fields.Get_Real(1, 1, 10), r);
}

TEST_F(VepFieldTest, SumsOverLines) {
  OpenNew();
  for (int l = 1; l <= 5; ++l) u_.fields.Put_Long(1, 1, l, l);
  EXPECT_EQ(u_.fields.Sum_Lines(1, 1, 1, 5), 15);
  EXPECT_EQ(u_.fields.Sum_Lines(1, 1, 5, 1), 0);
  // The range is narrowed to 1..65535. The unwritten lines and those without a descriptor add 0,
  // so only 1 + 2 + 3 + 4 + 5 remains.
  EXPECT_EQ(u_.fields.Sum_Lines(1, 1, -100000, 100000), 15 + 1234 * 0);
  struct Case {
    int first, last, step;
    int32_t want;
  } cases[] = {{5, 3, 2, 5}, {1, 5, 2, 9}, {2, 5, 3, 7}, {1, 5, 0, 1}, {1, 5, -1, 1}, {4, 4, 1, 4},
               {1, 2000000000, 1000000000, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(u_.fields.Sum_LineStep(1, 1, c.first, c.last, c.step), c.want)
        << c.first << ".." << c.last << " step " << c.step;
  }
}

TEST_F(VepFieldTest, NewCopyOfAnInitialCalculationFormRunsItOnce) {
  OpenNew();
  u_.fields.Put_Long(3, 2, 1, 10);
  EXPECT_EQ(calls_, (std::vector<Call>{{3, 1, 2, 2}}));
  u_.fields.Put_Long(3, 2, 1, 11);
  u_.fields.Put_Long(3, 2, 2, 12);
  EXPECT_EQ(calls_.size(), 1u);
  u_.fields.Put_Long(1, 1, 1, 3);  // form 1 has no initial calculations
  EXPECT_EQ(calls_.size(), 1u);
}

TEST(VepFieldOpen, NewReturnRunsInitialCalculationsOfEveryReturnForm) {
  testsupport::TaxUnits u(VepDictionary());
  ASSERT_TRUE(u.Init());
  std::vector<Call> calls;
  for (int f = 1; f <= 8; ++f) {
    u.fields.RegisterFormCalc(f, [&calls, f](int mode, int copy, int line) {
      calls.push_back({f, mode, copy, line});
    });
  }
  const std::string ret = u.File("R.1PR");
  ASSERT_TRUE(u.fields.Open_TD(ret, kReturnMode));
  // The system form's lines 1..Form_Lines - 1, then the new return's
  // initial calculations.
  EXPECT_EQ(calls, (std::vector<Call>{{8, 1, 1, 1}, {8, 1, 1, 2}, {8, 1, 1, 3}, {3, 1, 1, 2}}));
  EXPECT_TRUE(u.returns.TD_CopyExists(3, 1));
  u.fields.Put_Long(3, 1, 1, 5);
  ReturnStore::Stamp_Header(u.returns.Header(), false);
  ASSERT_TRUE(u.fields.Close_TD(ret, kReturnMode));
  calls.clear();
  ASSERT_TRUE(u.fields.Open_TD(ret, kReturnMode));
  // The file now exists, so the first-copy set-up of form 3 is skipped, while the system form runs
  // again as on each open of a return.
  EXPECT_EQ(calls, (std::vector<Call>{{8, 1, 1, 1}, {8, 1, 1, 2}, {8, 1, 1, 3}}));
  EXPECT_EQ(u.fields.Get_Long(3, 1, 1), 5);
  // A new system-forms file initialises the system forms only.
  calls.clear();
  ASSERT_TRUE(u.fields.Open_TD(u.File("SysFrm.pr0"), kSystemFormsMode));
  EXPECT_TRUE(calls.empty());  // form 8 has no initial calculation
}

TEST_F(VepFieldTest, CalculationsNeverRecurseWithoutEnd) {
  OpenNew();
  int runs = 0;
  // Starts its own calculation again, and a chain through ever new lines.
  u_.fields.RegisterFormCalc(3, [&](int mode, int copy, int line) {
    ++runs;
    u_.fields.Init_CopyLines(3, copy);
    u_.fields.Run_FormCalc(mode, 3, copy, line + 1);
  });
  u_.fields.Put_Long(3, 2, 1, 1);  // a new copy: its initial calculation
  EXPECT_GT(runs, 1);
  EXPECT_LE(runs, FieldAccess::kMaxCalcDepth);
}

TEST_F(VepFieldTest, BadAddressesDoNothing) {
  OpenNew();
  // 0, 9 and -1 lie outside the eight forms; form 4 is a valid number but has no items.
  for (int form : {0, 4, 9, -1}) {
    for (int copy : {0, 4, -2, 1}) {
      for (int line : {0, 11, 70000}) {
        SCOPED_TRACE(std::to_string(form) + "," + std::to_string(copy) + "," + std::to_string(line));
        u_.fields.Put_Long(form, copy, line, 1);
        u_.fields.Put_Text(form, copy, line, "x");
        u_.fields.Put_Mark(form, copy, line, 'X');
        EXPECT_EQ(u_.fields.Get_Long(form, copy, line), 0);
        EXPECT_EQ(u_.fields.Get_Text(form, copy, line), "");
        EXPECT_EQ(u_.fields.Sum_Lines(form, copy, line, line + 2), 0);
      }
    }
  }
  u_.fields.Put_Long(1, 0, 1, 5);  // copy 0 addresses no copy
  // Form 1 has three copy slots, so copy 4 is refused like copy 0.
  u_.fields.Put_Long(1, 4, 1, 5);
  EXPECT_EQ(u_.fields.Get_Long(1, 0, 1), 0);
  EXPECT_FALSE(u_.returns.TD_CopyExists(1, 1));
}

TEST_F(VepFieldTest, RegisteringAnEmptyHandlerRemovesTheCalculation) {
  OpenNew();
  // nullptr becomes an empty handler. Form 3 keeps its entry in the initial-calculation list, so
  // the new copy is still set up but nothing is called.
  u_.fields.RegisterFormCalc(3, nullptr);
  u_.fields.Put_Long(3, 1, 1, 1);
  EXPECT_TRUE(calls_.empty());
}

// ZUB: form 2 holds a real and an amount; form 77 is marked on every open.
DictionaryLayout ZubDictionary() {
  DictionaryLayout s(console::Edition::kZub);
  s.form(2) = {.id = 2, .slots = 3, .items = {Item(1, 6), Item(2, 4)}};
  s.form(39) = {.id = 39, .slots = 1, .items = {Item(1, 4, 9)}};  // group 9 has no base
  s.form(77) = {.id = 77, .slots = 1, .items = {Item(1, 4), Item(2, 4), Item(3, 4)}};
  s.zub_offsets[76] = 50;
  s.zub_keys = {7, 51, 52, 53};
  return s;
}

TEST(ZubFieldTest, OpenMarksFormM1040AndRunsNoCalculations) {
  testsupport::TaxUnits u(ZubDictionary());
  ASSERT_TRUE(u.Init());
  int runs = 0;
  u.fields.RegisterFormCalc(2, [&](int, int, int) { ++runs; });
  ASSERT_TRUE(u.fields.Open_TD(u.File("R.1US"), kReturnMode));
  // One mark for each of the three lines of form 77.
  EXPECT_EQ(u.recalc.MarkedCount(), 3);
  EXPECT_FALSE(u.recalc.IsMarked(1));
  u.fields.Run_FormCalc(1, 2, 1, 1);
  EXPECT_EQ(runs, 0);
  ASSERT_TRUE(u.fields.Open_TD(u.File("TaxSys.us0"), kSystemFormsMode));
  // Opening the system forms adds no marks; the 3 are left from the return.
  EXPECT_EQ(u.recalc.MarkedCount(), 3);
}

TEST(ZubFieldTest, RealGetterAddsCopiesWithCopyZero) {
  testsupport::TaxUnits u(ZubDictionary());
  ASSERT_TRUE(u.Init());
  ASSERT_TRUE(u.fields.Open_TD(u.File("R.1US"), kReturnMode));
  u.fields.Put_Real(2, 1, 1, host::Real6::FromDouble(1.5));
  u.fields.Put_Real(2, 3, 1, host::Real6::FromDouble(2.25));
  // 1.5 + 0 + 2.25; copy 2 was never written and adds zero.
  EXPECT_EQ(u.fields.Get_Real(2, 0, 1).ToDouble(), 3.75);
  EXPECT_EQ(u.fields.Get_Real(2, 2, 1).ToDouble(), 0.0);
  EXPECT_EQ(u.fields.Get_Real(2, 3, 1).ToDouble(), 2.25);
}

TEST(ZubFieldTest, MissingBaseIsReportedAndTheOwnValueRead) {
  testsupport::TaxUnits u(ZubDictionary());
  ASSERT_TRUE(u.Init());
  ASSERT_TRUE(u.fields.Open_TD(u.File("R.1US"), kReturnMode));
  // Read once on purpose of the check below: each lookup of the missing base would add another
  // pause line.
  EXPECT_EQ(u.fields.Get_Long(39, 1, 1), 0);
  EXPECT_EQ(u.console.pauses, std::vector<std::string>{"Base field search failed with group # 9"});
}

}  // namespace
}  // namespace taxdata
