/*
 * Exercises Dictionary on small generated dictionary files. VepDictionary describes the forms and
 * groups, TaxUnits takes that layout and supplies the store, the dictionary and a recording
 * console, and Init loads the tables before a test queries them. Tests change the layout before
 * building TaxUnits, or the files in its directory before loading, to get missing entries, missing
 * files and short files.
 */
#include "taxdata/dictionary.h"

#include <gtest/gtest.h>

#include "testsupport/taxunits.h"

namespace taxdata {
namespace {

using testsupport::DictionaryLayout;
using testsupport::Item;

DictionaryLayout VepDictionary() {
  DictionaryLayout s(console::Edition::kVep);
  s.form(1) = {.id = 10, .slots = 3, .max_copies = 2, .items = {Item(100, 4), Item(101, 20), Item(102, 4, 5)}};
  s.form(2) = {.id = 64999, .slots = 1, .items = {}};  // no items: the next list follows at once
  s.form(3) = {.id = 30, .slots = 2, .items = {Item(300, 1), Item(301, 4, 32768 + 5)}};
  s.form(8) = {.id = 65000, .slots = 1, .lines = 9, .items = {Item(800, 4)}};
  // Each entry is number, line, form. Only group 5 has a base entry, 32773; 7 and 6 are plain
  // member numbers.
  s.groups = {{7, 1, 1}, {32768 + 5, 2, 3}, {6, 3, 1}};
  return s;
}

TEST(DictionaryTest, LoadsFormsAndItems) {
  testsupport::TaxUnits u(VepDictionary());
  ASSERT_TRUE(u.Init());
  EXPECT_EQ(u.dict.FormCount(), 8);
  EXPECT_EQ(u.dict.Form_Lines(1), 3);
  EXPECT_EQ(u.dict.Form_MaxCopies(1), 2);
  EXPECT_EQ(u.dict.Form(1)->copy_slots, 3);
  EXPECT_EQ(u.dict.Form_Lines(8), 9);  // from TaxInfo, not from the item list
  ASSERT_NE(u.dict.Item(1, 2), nullptr);
  EXPECT_EQ(u.dict.Item(1, 2)->line_id, 101);
  EXPECT_EQ(u.dict.Item(1, 2)->width, 20);
  EXPECT_EQ(u.dict.Form(2)->items.size(), 0u);
  ASSERT_NE(u.dict.Item(3, 1), nullptr);
  EXPECT_EQ(u.dict.Item(3, 1)->line_id, 300);
  EXPECT_EQ(u.dict.Item(8, 1)->line_id, 800);
  EXPECT_EQ(u.dict.FormById(30), 3);
  EXPECT_EQ(u.dict.FormById(31), 0);
  // Three lines at 4 bytes each plus the one width above 4 gives 32.
  EXPECT_EQ(u.dict.RecordSize(1), 4u * 3 + 20);
  // The dictionary files stay closed except TAXINFO.
  EXPECT_EQ(u.store.BS_Find(u.File("TAXDIDX.pr0")), -1);
  EXPECT_GE(u.store.BS_Find(u.File("TAXINFO.pr0")), 0);
}

TEST(DictionaryTest, VepSystemFormsFromTheId) {
  testsupport::TaxUnits u(VepDictionary());
  ASSERT_TRUE(u.Init());
  EXPECT_TRUE(u.dict.Form_IsSystem(8));   // 65000
  EXPECT_FALSE(u.dict.Form_IsSystem(2));  // 64999
  EXPECT_FALSE(u.dict.Form_IsSystem(1));
}

TEST(DictionaryTest, OutOfRangeQueriesAnswerNothing) {
  testsupport::TaxUnits u(VepDictionary());
  ASSERT_TRUE(u.Init());
  for (int f : {0, 9, -1, 70000}) {
    EXPECT_EQ(u.dict.Form_Lines(f), 0);
    EXPECT_EQ(u.dict.Form_MaxCopies(f), 0);
    EXPECT_FALSE(u.dict.Form_IsSystem(f));
    EXPECT_EQ(u.dict.Item(f, 1), nullptr);
  }
  EXPECT_EQ(u.dict.Item(1, 0), nullptr);
  EXPECT_EQ(u.dict.Item(1, 4), nullptr);
}

TEST(DictionaryTest, BaseFields) {
  testsupport::TaxUnits u(VepDictionary());
  ASSERT_TRUE(u.Init());
  // Starts at a value other than 0, so the check below proves that the failed lookup clears it.
  uint16_t g = 99;
  int bf = 0, bl = 0;
  EXPECT_FALSE(u.dict.Find_BaseField(1, 1, &g, &bf, &bl));  // unlinked
  EXPECT_EQ(g, 0);
  ASSERT_TRUE(u.dict.Find_BaseField(1, 3, &g, &bf, &bl));  // member of group 5
  EXPECT_EQ(g, 5);
  EXPECT_EQ(bf, 3);
  EXPECT_EQ(bl, 2);
  ASSERT_TRUE(u.dict.Find_BaseField(3, 2, &g, &bf, &bl));  // the base finds itself
  EXPECT_EQ(bf, 3);
  EXPECT_EQ(bl, 2);
  EXPECT_TRUE(u.console.pauses.empty());
}

TEST(DictionaryTest, MissingBaseEntryIsReportedOnEveryLookup) {
  DictionaryLayout s = VepDictionary();
  // The lookup searches for 32768 + 7 = 32775, which is not in the table; the plain 7 there must
  // not match.
  s.form(1).items[0].group = 7;  // group 7 has only a member entry
  testsupport::TaxUnits u(s);
  ASSERT_TRUE(u.Init());
  uint16_t g;
  int bf, bl;
  EXPECT_FALSE(u.dict.Find_BaseField(1, 1, &g, &bf, &bl));
  EXPECT_FALSE(u.dict.Find_BaseField(1, 1, &g, &bf, &bl));
  EXPECT_EQ(u.console.pauses,
            (std::vector<std::string>{"Base field search failed with group # 7",
                                      "Base field search failed with group # 7"}));
}

TEST(DictionaryTest, MissingFilesGiveFalse) {
  const testsupport::DictFiles n = testsupport::DictNames(console::Edition::kVep);
  // Each pass builds a new set of files and removes just one, so each of the six is in turn the
  // sole cause of the failure.
  for (const std::string& name : {n.taxinfo, n.didx, n.gpnum, n.coord, n.taxint, n.group}) {
    SCOPED_TRACE(name);
    testsupport::TaxUnits u(VepDictionary());
    std::filesystem::remove(u.File(name));
    ASSERT_TRUE(u.store.BS_Init(BlockStore::kBlockBuffers));
    ASSERT_TRUE(u.recalc.Init_RC(0));
    // The && chain stops at the first load that fails, so the last recorded error is the one for
    // the removed file.
    const bool ok = u.dict.Open_TaxInfo(u.File(n.taxinfo), 0) &&
                    u.dict.Open_GroupInfo(u.File(n.gpnum), u.File(n.coord), u.File(n.taxint),
                                          u.File(n.group), 0, 0, 0, 0) &&
                    u.dict.Open_DIO(u.File(n.didx), 0);
    EXPECT_FALSE(ok);
    ASSERT_FALSE(u.console.io_errors.empty());
    EXPECT_EQ(u.console.io_errors.back().operation, "Reset");
  }
}

TEST(DictionaryTest, ShortFilesReadAsZerosBeyondTheirEnd) {
  testsupport::TaxUnits u(VepDictionary());
  const testsupport::DictFiles n = testsupport::DictNames(console::Edition::kVep);
  testsupport::Bytes didx = u.dir.Read(n.didx);
  didx.resize(2 + 16 + 3);  // form 1's descriptor, part of form 2's
  u.dir.Write(n.didx, didx);
  // Ten bytes are far fewer than the 8 * 57 = 456 asked for; the load still succeeds, with the
  // rest as zeros.
  u.dir.Write(n.taxinfo, testsupport::Bytes(10, 0));
  ASSERT_TRUE(u.Init());
  EXPECT_EQ(u.dict.Form(1)->id, 10);
  // The item count in form 1's descriptor survives the cut, so three items are still built, all
  // from zeros past the end.
  EXPECT_EQ(u.dict.Form(1)->items.size(), 3u);
  EXPECT_EQ(u.dict.Item(1, 1)->line_id, 0);  // past the end
  EXPECT_EQ(u.dict.Form(3)->items.size(), 0u);
  EXPECT_EQ(u.dict.Form_Lines(1), 0);
}

TEST(DictionaryTest, ZubKindsNamesAndRecalcFlag) {
  DictionaryLayout s(console::Edition::kZub);
  s.form(2) = {.id = 2, .slots = 1, .items = {Item(1, 4)}};
  // Kind 3 makes this a system form in ZUB; the id 90 plays no part, while in VEP the id decides.
  s.form(90) = {.id = 90, .slots = 1, .kind = 3, .recalc_whole = 1, .items = {Item(1, 4)}};
  testsupport::TaxUnits u(s);
  ASSERT_TRUE(u.Init());
  EXPECT_EQ(u.dict.FormCount(), 106);
  EXPECT_TRUE(u.dict.Form_IsSystem(90));
  EXPECT_FALSE(u.dict.Form_IsSystem(2));
  EXPECT_TRUE(u.dict.Form_RecalcWhole(90));
  EXPECT_FALSE(u.dict.Form_RecalcWhole(2));
  EXPECT_EQ(Dictionary::FormName(1), "1");
  EXPECT_EQ(Dictionary::FormName(2), "1040");
  // Names at both ends, and in between at 39, 47 and 77, catch an entry lost from or added to the
  // table.
  EXPECT_EQ(Dictionary::FormName(39), "A");
  EXPECT_EQ(Dictionary::FormName(47), "BASIC");
  EXPECT_EQ(Dictionary::FormName(77), "M1040");
  EXPECT_EQ(Dictionary::FormName(106), "ZMATRIX");
  EXPECT_EQ(Dictionary::FormName(0), "");
  EXPECT_EQ(Dictionary::FormName(107), "");
}

}  // namespace
}  // namespace taxdata
