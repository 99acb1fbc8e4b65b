#include "handover/leftbehind.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "taxdata/fieldtext.h"

namespace handover {
namespace {

taxdata::DecodedField Text(std::string t) {
  taxdata::DecodedField f;
  f.kind = taxdata::FieldKind::kText;
  f.text = std::move(t);
  return f;
}
taxdata::DecodedField Number(taxdata::FieldKind kind, double v) {
  taxdata::DecodedField f;
  f.kind = kind;
  f.amount = static_cast<int64_t>(v);
  f.real = v;
  return f;
}

// A VEP return's values and the printed left-behind values found in it (or
// not), by the rules of texts, amounts and marks.
TEST(VepValuesTest, TextsAndAmountsAreFoundByTheirRules) {
  VepValues vep;
  vep.Add(2, 1, 1, Text("KOLT"));
  vep.Add(2, 1, 10, Text("12 MAIN ST"));
  vep.Add(2, 1, 11, Text("SAY \"HI\"\\"));
  vep.Add(2, 1, 12, Text("X"));
  vep.Add(5, 2, 3, Text("KOLT"));  // a later place of the same text
  vep.Add(1, 1, 8, Number(taxdata::FieldKind::kAmount, 31234));
  vep.Add(1, 1, 9, Number(taxdata::FieldKind::kAmount, -15));
  vep.Add(1, 1, 12, Number(taxdata::FieldKind::kAmount, 5));
  vep.Add(3, 1, 4, Number(taxdata::FieldKind::kReal, 2500));
  vep.Add(3, 1, 5, Number(taxdata::FieldKind::kReal, 77.5));
  taxdata::DecodedField mark;
  mark.kind = taxdata::FieldKind::kMark;
  mark.text = "X";
  vep.Add(2, 1, 18, mark);
  struct Case {
    const char* printed;
    int form, copy, line;  // 0: not found
  } cases[] = {
      {"\"KOLT\"", 2, 1, 1},             // the first place it stands
      {"\"  kolt \"", 2, 1, 1},          // blanks at the ends and case aside
      {"\"12 Main St\"", 2, 1, 10},
      {"\"12 MAIN\"", 0, 0, 0},          // whole texts only
      {"\"SAY \\\"HI\\\"\\\\\"", 2, 1, 11},  // as taxdump escapes it
      {"\"X\"", 0, 0, 0},                // one character is too short
      {"\"\"", 0, 0, 0},
      {"31234", 1, 1, 8},
      {"31234.0", 1, 1, 8},              // a whole real
      {"-15", 1, 1, 9},
      {"15", 0, 0, 0},
      {"5", 0, 0, 0},                    // under 10
      {"2500", 3, 1, 4},                 // a whole real in the VEP return
      {"77.5", 0, 0, 0},                 // a real that is not whole
      {"'X'", 0, 0, 0},                  // marks never
      {"\"31234\"", 0, 0, 0},            // a text is no amount
  };
  for (const Case& c : cases) {
    FoundValue found;
    const bool ok = vep.Find(c.printed, &found);
    EXPECT_EQ(ok, c.form != 0) << c.printed;
    if (ok) {
      EXPECT_EQ((std::tuple{found.vep_form, found.vep_copy, found.vep_line}), (std::tuple{c.form, c.copy, c.line}))
          << c.printed;
    }
  }
}

// Copy 1 of 1040, A and BASIC is read; every other form and copy is not.
TEST(LeftBehindTest, OnlyTheReadFormsAndCopiesAreToReEnter) {
  std::vector<NamedValue> values = {{"W2", 1, 3, "line 3", "100"},   {"1040", 1, 4, "line 4", "31234"},
                                    {"A", 2, 2, "line 2", "\"X\""},  {"BASIC", 1, 1, "line 1", "\"AN\""},
                                    {"1040A", 1, 1, "line 1", "12"}, {"DEP", 2, 1, "line 1", "\"KOLT\""}};
  LeftBehind left = DivideLeftBehind(values);
  auto names = [](const std::vector<NamedValue>& v) {
    std::string s;
    for (const NamedValue& n : v) s += n.form_name + "/" + std::to_string(n.copy) + " ";
    return s;
  };
  EXPECT_EQ(names(left.not_carried), "W2/1 A/2 1040A/1 DEP/2 ");
  EXPECT_EQ(names(left.to_reenter), "1040/1 BASIC/1 ");
  VepValues vep;
  vep.Add(1, 1, 8, Number(taxdata::FieldKind::kAmount, 31234));
  FindInVep(vep, &left);
  EXPECT_EQ(names(left.to_reenter), "BASIC/1 ");
  ASSERT_EQ(left.also_in_vep.size(), 1u);
  EXPECT_EQ(left.also_in_vep[0].value.line, 4);
  EXPECT_EQ(left.size(), values.size());
}

}  // namespace
}  // namespace handover
