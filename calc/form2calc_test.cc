/*
 * Tests the form 2 rules through the CalcBench fixture: each case stores input lines, calculates
 * the line under test and compares what is stored. Fields keep their values between the cases of
 * one test, so a case has to set each input that an earlier one may have changed. TextToLong is
 * also called directly for the limits of its range.
 */
#include "calc/form2calc.h"

#include <gtest/gtest.h>

#include <cstring>

#include "calc/calc_testing.h"

namespace calc {
namespace {

class Form2 : public testing::CalcBench {
 protected:
  // Calculates 52 and 53 before 55, which reads both. T then only reads the stored text and
  // calculates nothing.
  void Names(const char* l1, const char* l2, const char* l3, const char* l4, const char* l5 = "") {
    Texts(2, {{1, l1}, {2, l2}, {3, l3}, {4, l4}, {5, l5}});
    for (int line : {52, 53, 55}) Calc(2, 1, line);
  }
  std::string T(int line) { return F().Get_Text(2, 1, line); }
};

TEST_F(Form2, NameCompositions) {
  struct Case {
    const char *l1, *l2, *l3, *l4, *l5;
    const char *l52, *l53, *l55;
  };
  const Case cases[] = {
      {"KOLT", "", "ELBA", "", "", "ELBA KOLT", "KOLT", "ELBA &  KOLT"},  // no spouse first name
      {"KOLT", "KOLT", "ELBA", "MIRA", "", "ELBA KOLT", "MIRA KOLT", "ELBA & MIRA KOLT"},
      {"KOLT", "VARN", "ELBA", "MIRA", "", "ELBA KOLT", "MIRA VARN", "ELBA KOLT & MIRA VARN"},
      {"", "", "ELBA", "", "", "ELBA", "", "ELBA"},  // no name parts but line 3: 53 empty, 55 = 52
      {"KOLT", "", "ELBA", "MIRA", "JR", "ELBA KOLT JR", "MIRA KOLT", "ELBA & MIRA KOLT JR"},
      {" KOLT ", " KOLT", "ELBA ", "MIRA", " ", "ELBA KOLT", "MIRA KOLT", "ELBA & MIRA KOLT"},
      {"KOLT", "kolt", "ELBA", "MIRA", "", "ELBA KOLT", "MIRA kolt", "ELBA KOLT & MIRA kolt"},  // case matters
  };
  for (const Case& c : cases) {
    Names(c.l1, c.l2, c.l3, c.l4, c.l5);
    EXPECT_EQ(T(52), c.l52) << c.l1 << "/" << c.l2;
    EXPECT_EQ(T(53), c.l53) << c.l1 << "/" << c.l2;
    EXPECT_EQ(T(55), c.l55) << c.l1 << "/" << c.l2;
  }
}

TEST_F(Form2, LongNames) {
  const std::string name(25, 'N');
  Names(name.c_str(), "VARN", name.c_str(), "MIRA", "III");
  EXPECT_EQ(T(52), name + " " + name + " III");
  EXPECT_EQ(T(55), T(52) + " & MIRA VARN");
}

TEST_F(Form2, CityStateAndZip) {
  struct Case {
    const char *city, *state, *zip, *want;
  };
  // A short code is filled with zeros on the right (123 becomes 12300), nine digits are split by a
  // hyphen and a tenth is dropped.
  const Case cases[] = {
      {"ALBANY", "NY", "123", "ALBANY NY 12300"},
      {"ALBANY", "NY", "123456789", "ALBANY NY 12345-6789"},
      {"ALBANY", "NY", "1234567890", "ALBANY NY 12345-6789"},
      {"ALBANY", "NY", "", "ALBANY NY"},
      {"", "NY", "12207", ""},  // no city: empty even with state and code
      {"  ", "NY", "12207", ""},
  };
  for (const Case& c : cases) {
    Texts(2, {{11, c.city}, {12, c.state}, {13, c.zip}});
    EXPECT_EQ(CalcText(2, 54), c.want) << c.city << "|" << c.zip;
  }
}

TEST_F(Form2, StateIsUpperCased) {
  Texts(2, {{12, "ny"}});
  EXPECT_EQ(CalcText(2, 12), "NY");
}

TEST_F(Form2, DependentsFromText) {
  const std::pair<const char*, int32_t> cases[] = {
      {"12A", 0}, {" 42", 42}, {"7", 7}, {"", 0}, {"-3", -3}, {"4 ", 0}, {"+2", 2}, {"x", 0},
  };
  for (auto [text, want] : cases) {
    // The preset 99 proves that an expected 0 was really written and is not left over.
    F().Put_Long(2, 1, 56, 99);
    // Put_Text trims, so a stored blank before the digits needs the raw bytes.
    uint8_t raw[256] = {};
    // The raw field is a length byte followed by the characters.
    raw[0] = static_cast<uint8_t>(std::strlen(text));
    std::memcpy(raw + 1, text, raw[0]);
    F().Put_Field(2, 1, 17, raw);
    EXPECT_EQ(CalcAmount(2, 56), want) << "'" << text << "'";
  }
  int32_t v = 0;
  // Eleven digits exceed the range while still being read. The two calls after it check both sides
  // of the limit: 2147483648 passes only with a minus sign.
  EXPECT_FALSE(TextToLong("99999999999", &v));
  EXPECT_TRUE(TextToLong("-2147483648", &v));
  EXPECT_EQ(v, INT32_MIN);
  EXPECT_FALSE(TextToLong("2147483648", &v));
}

TEST_F(Form2, Totals) {
  // Distinct powers of two, and ten times those on the odd lines, make a missing or doubled line
  // visible in the sum: 1 + 2 + 4 + 8 = 15.
  Amounts(2, {{22, 1}, {23, 10}, {24, 2}, {25, 20}, {26, 4}, {27, 40}, {28, 8}, {29, 80}});
  EXPECT_EQ(CalcAmount(2, 30), 15);
  EXPECT_EQ(CalcAmount(2, 31), 150);
  Amounts(2, {{37, 1000}, {38, 1}, {43, 2}, {44, 100}, {45, 10}});
  EXPECT_EQ(CalcAmount(2, 46), 1000 + 3 - 110);
  Amounts(2, {{37, INT32_MAX}, {38, 1}, {43, 0}, {44, 0}, {45, 0}});
  EXPECT_EQ(CalcAmount(2, 46), INT32_MIN);  // wraps
}

TEST_F(Form2, NamesPresent) {
  EXPECT_EQ(CalcAmount(2, 57), 0);
  Texts(2, {{4, "MIRA"}});
  EXPECT_EQ(CalcAmount(2, 57), 1);
  // Blanks do not count as a name.
  Texts(2, {{4, "  "}});
  EXPECT_EQ(CalcAmount(2, 57), 0);
}

}  // namespace
}  // namespace calc
