// The fixture dictionaries against the converters' own tables: every line
// phase 2 extracts has the kind of its Asc field and room for its capacity,
// and every line phase 3 writes has the kind and width its value needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "calc/calcunits.h"
#include "calc/msgu.h"
#include "handover/ascfile.h"
#include "handover/mappingtable.h"
#include "host/dos.h"
#include "tools/dump.h"
#include "tools/fixture.h"
#include "tools/fixturedict.h"
#include "tools/fixtureinstall.h"
#include "tools/scratchdir.h"

namespace tools {
namespace {

ValueKind KindOf(handover::AscType t) {
  switch (t) {
    case handover::AscType::kString: return ValueKind::kText;
    case handover::AscType::kByte: return ValueKind::kMark;
    case handover::AscType::kLongint: return ValueKind::kAmount;
    case handover::AscType::kReal: return ValueKind::kReal;
  }
  return ValueKind::kAmount;
}

TEST(FitTest, ZubFormsSuitTheAscFields) {
  const FixtureDictionary& d = ZubDictionary();
  int wider = 0;
  for (const handover::AscRecordLayout& rec : handover::AscLayouts()) {
    const FixtureForm& f = d.Form(rec.form);
    ASSERT_EQ(f.items.size(), rec.fields.size()) << rec.form_name;
    for (const handover::AscField& a : rec.fields) {
      const FixtureItem& it = f.items[a.line - 1];
      SCOPED_TRACE(std::string(rec.form_name) + " line " + std::to_string(a.line));
      EXPECT_EQ(it.kind, KindOf(a.type));
      if (a.type == handover::AscType::kString) {
        EXPECT_GE(it.width, a.capacity + 1);
        wider += it.width > std::max(5, a.capacity + 1);
      } else {
        EXPECT_EQ(it.width, a.size());
      }
    }
  }
  EXPECT_GE(wider, 4);  // lines that exercise the cut
}

TEST(FitTest, VepLinesTakeTheMappedValues) {
  const FixtureDictionary& d = VepDictionary();
  ASSERT_EQ(handover::MappingTable().size(), 117u);
  for (const handover::MapEntry& e : handover::MappingTable()) {
    SCOPED_TRACE("form " + std::to_string(e.form) + " line " + std::to_string(e.line));
    int form = e.form, line = e.line, bf, bl;
    if (d.BaseField(form, line, &bf, &bl)) form = bf, line = bl;
    const FixtureItem& it = d.Item(form, line);
    switch (e.kind) {
      case handover::MapKind::kText:
        EXPECT_EQ(it.kind, ValueKind::kText);
        EXPECT_GE(it.width, handover::FindAscField(e.record, e.asc_lines[0])->size());
        break;
      case handover::MapKind::kMark:
        EXPECT_EQ(it.kind, ValueKind::kMark);
        EXPECT_EQ(it.width, 1);
        break;
      case handover::MapKind::kAmount:
        EXPECT_EQ(it.kind, ValueKind::kAmount);
        EXPECT_EQ(it.width, 4);
        break;
    }
  }
}

// The VEP installation with the real form calculations: a new return, the
// 117 mapped lines written, then every rule line of every return form
// calculated. No base field may be missing, no field outside the index,
// and the printer codes of the system forms must pass their check.
TEST(FitTest, FormRulesRunOnTheVepInstallationWithoutAPause) {
  ScratchDir root;
  ASSERT_TRUE(root.ok());
  const std::string vep = root.path() + "/vep";
  std::filesystem::create_directory(vep);
  std::string error;
  ASSERT_EQ(WriteFiles(host::HostDos(), vep, VepProgramFiles(), &error), 0) << error;
  TaxDataSession s(console::Edition::kVep, host::HostDos(), vep);
  calc::RecordingMessages messages;
  calc::MsgU msgu(messages, s.runtime());
  calc::RegisterFormUnits(s.fields(), msgu);
  ASSERT_TRUE(s.Open(&error)) << error;
  ASSERT_TRUE(s.OpenFile(vep + "/SysFrm.pr0", taxdata::kSystemFormsMode, &error)) << error;
  const std::string path = root.path() + "/12345678.1PR";
  ASSERT_TRUE(s.OpenFile(path, taxdata::kReturnMode, &error)) << error;  // runs the printer pass
  taxdata::FieldAccess& f = s.fields();
  EXPECT_EQ(f.Get_Long(1, 1, 6), 1);  // initial calculation of a new return
  int n = 0;
  for (const handover::MapEntry& e : handover::MappingTable()) {
    ++n;
    switch (e.kind) {
      case handover::MapKind::kText: f.Put_Text(e.form, 1, e.line, "KOLT" + std::to_string(n)); break;
      case handover::MapKind::kMark: f.Put_Mark(e.form, 1, e.line, n % 3 ? 'X' : ' '); break;
      case handover::MapKind::kAmount: f.Put_Long(e.form, 1, e.line, 1000 + 37 * n); break;
    }
  }
  f.Put_Mark(1, 1, 1, ' ');  // one filing status: married filing jointly
  f.Put_Mark(1, 1, 2, 'X');
  f.Put_Mark(1, 1, 3, ' ');
  f.Put_Mark(1, 1, 4, ' ');
  f.Put_Mark(1, 1, 5, ' ');
  f.Put_Long(1, 1, 8, 2);        // two dependents
  f.Put_Long(1, 1, 10, 150000);  // wages enough for a taxable income
  const FixtureDictionary& d = VepDictionary();
  for (int pass = 0; pass < 2; ++pass)
    for (int form = 1; form <= 7; ++form)
      for (int line = 1; line <= static_cast<int>(d.Form(form).items.size()); ++line) f.Run_FormCalc(1, form, 1, line);
  EXPECT_TRUE(s.console().pauses.empty()) << s.console().pauses.front();
  EXPECT_TRUE(messages.pauses.empty());
  EXPECT_TRUE(messages.boxes.empty());
  // The rules saw their inputs: links and cross-form reads.
  EXPECT_EQ(f.Get_Long(1, 1, 117), 2);
  EXPECT_EQ(f.Get_Long(6, 1, 14), 2);  // linked to form 1 line 117
  EXPECT_EQ(f.Get_Long(1, 1, 9), f.Get_Long(1, 1, 8) + f.Get_Long(1, 1, 7) + f.Get_Long(1, 1, 6));
  EXPECT_EQ(f.Get_Text(1, 1, 118), f.Get_Text(2, 1, 52));
  EXPECT_FALSE(f.Get_Text(2, 1, 55).empty());
  // Line 59 carries the adjusted gross income of line 58 forward.
  EXPECT_GT(f.Get_Long(1, 1, 58), 0);
  EXPECT_EQ(f.Get_Long(1, 1, 59), f.Get_Long(1, 1, 58));
  EXPECT_EQ(f.Get_Long(1, 1, 79), std::max(f.Get_Long(1, 1, 58) - f.Get_Long(1, 1, 78), 0));
  EXPECT_GT(f.Get_Long(1, 1, 81), 0);
  EXPECT_GT(f.Get_Long(1, 1, 82), 0);
  EXPECT_EQ(f.Get_Long(6, 1, 8), f.Get_Long(1, 1, 81));
  EXPECT_FALSE(f.Get_Real(6, 1, 13).IsZero());  // the marginal rate
  ASSERT_TRUE(s.CloseFile(path, taxdata::kReturnMode, &error)) << error;
}

// The recalculation index of the installation, read by the tax data
// units: a change of the adjusted gross income of line 58 marks the line
// whose rule reads it through the link on line 59, and so does a write to
// the linked line itself.
TEST(FitTest, AdjustedGrossIncomeMarksTheLineThatReadsItsLink) {
  for (bool through_link : {false, true}) {
    SCOPED_TRACE(through_link ? "written to line 59" : "dependents of line 58");
    ScratchDir root;
    ASSERT_TRUE(root.ok());
    const std::string vep = root.path() + "/vep";
    std::filesystem::create_directory(vep);
    std::string error;
    ASSERT_EQ(WriteFiles(host::HostDos(), vep, VepProgramFiles(), &error), 0) << error;
    TaxDataSession s(console::Edition::kVep, host::HostDos(), vep);
    ASSERT_TRUE(s.Open(&error)) << error;
    const std::string path = root.path() + "/12345678.1PR";
    ASSERT_TRUE(s.OpenFile(path, taxdata::kReturnMode, &error)) << error;
    taxdata::Recalc& rc = s.fields().recalc();
    const int f79 = rc.RC_FieldIndex(1, 79), f58 = rc.RC_FieldIndex(1, 58);
    ASSERT_NE(f79, 0);
    ASSERT_FALSE(rc.IsMarked(f79));
    if (through_link) {
      s.fields().Put_Long(1, 1, 59, 52000);
      EXPECT_TRUE(rc.IsMarked(f58));  // a member marks its base field
      EXPECT_EQ(s.fields().Get_Long(1, 1, 58), 52000);
      EXPECT_EQ(s.fields().Get_Long(1, 1, 59), 52000);
    } else {
      rc.RC_MarkDependents(1, 58);
    }
    EXPECT_TRUE(rc.IsMarked(f79));
    EXPECT_TRUE(s.console().pauses.empty()) << s.console().pauses.front();
  }
}

}  // namespace
}  // namespace tools
