/*
 * Checks the string functions with tables where many rows share one call, and with single calls
 * for the limits. The in-place functions work on a copy of the row's input, so the input is still
 * there for the failure text. Most edge rows sit at the 255 limit, at position 0 or beyond the end
 * of the string.
 */
#include "console/strings.h"

#include <gtest/gtest.h>

#include <string>

namespace console {
namespace {

// The three padding functions share one signature, so a pointer lets one table drive them all.
struct PadCase {
  const char* name;
  void (*op)(std::string&, char, int);
  std::string in;
  int width;
  std::string out;
};

TEST(StringsTest, Padding) {
  const PadCase cases[] = {
      {"centre two in seven", CentreText, "ab", 7, "..ab..."},
      {"centre odd gap", CentreText, "abc", 6, ".abc.."},
      {"centre not shorter", CentreText, "abcdef", 4, "abcdef"},
      {"centre empty", CentreText, "", 3, "..."},
      {"centre capped at 255", CentreText, "x", 300, std::string(127, '.') + "x" + std::string(127, '.')},
      {"right align", RightAlignText, "ab", 5, "...ab"},
      {"right align equal", RightAlignText, "abc", 3, "abc"},
      {"pad right", PadRight, "ab", 4, "ab.."},
      {"pad right negative width", PadRight, "ab", -3, "ab"},
  };
  for (const PadCase& c : cases) {
    std::string s = c.in;
    // The fill is a dot so that padding shows. Width 300 is clamped to 255: "x" misses 254, 127 on
    // each side. Width -3 is clamped to 0 and adds nothing.
    c.op(s, '.', c.width);
    EXPECT_EQ(s, c.out) << c.name;
  }
}

TEST(StringsTest, TrimAndCase) {
  std::string s = "abxx";
  TrimRightChar(s, 'x');
  EXPECT_EQ(s, "ab");
  // 84h is a small letter in code page 437 and must stay, unlike in UpCaseChar, which maps it to
  // 8Eh.
  s = "abc\x84z{";
  UpperCaseText(s);
  EXPECT_EQ(s, "ABC\x84Z{");  // ASCII letters only
}

TEST(StringsTest, InsertTextAtTheLimit) {
  std::string s(250, 's');
  // The head keeps 249 characters, which leaves room for 6 of the 10 digits; the old 250th
  // character is dropped.
  InsertText("0123456789", s, 250, 255);
  ASSERT_EQ(s.size(), 255u);
  EXPECT_EQ(s, std::string(249, 's') + "012345");

  struct Case {
    std::string t, s;
    int position, maximum;
    std::string out;
  } cases[] = {
      {"XY", "abc", 1, 255, "XYabc"},
      {"XY", "abc", 0, 255, "XYabc"},       // position 0 counts as 1
      {"XY", "abc", 3, 255, "abXYc"},
      {"XY", "abc", 9, 255, "abcXY"},       // beyond the end appends
      {"XY", "abc", 2, 4, "aXYb"},          // the end of s goes first
      {"XYZ", "abc", 2, 3, "aXY"},          // then the end of t
      {"XY", "abcdef", 5, 3, "abc"},        // nothing of t fits
  };
  for (const Case& c : cases) {
    std::string v = c.s;
    InsertText(c.t, v, c.position, c.maximum);
    EXPECT_EQ(v, c.out) << c.t << " into " << c.s << " at " << c.position;
  }
}

// Position 5 in "ab" first pads two blanks. In the row of 80 blanks, 67 stay in front, 11 letters
// replace blanks and 2 stay behind, so the length is unchanged.
TEST(StringsTest, Overwrite) {
  struct Case {
    std::string s, t;
    int position;
    std::string out;
  } cases[] = {
      {"abcdef", "XY", 3, "abXYef"},
      {"abc", "XY", 3, "abXY"},
      {"ab", "XY", 5, "ab  XY"},
      {"abcdef", "XY", 0, "XYcdef"},
      {std::string(80, ' '), "Calculating", 68, std::string(67, ' ') + "Calculating  "},
  };
  for (const Case& c : cases) {
    std::string v = c.s;
    OverwriteText(v, c.t, c.position);
    EXPECT_EQ(v, c.out) << c.s << " / " << c.t;
  }
  std::string s(250, 'a');
  OverwriteText(s, "0123456789", 250);
  EXPECT_EQ(s, std::string(249, 'a') + "012345");
}

TEST(StringsTest, Counting) {
  EXPECT_EQ(CountChar("a\\b\\c", '\\'), 2);
  EXPECT_EQ(CountChar(std::string(266, '\\'), '\\'), 266);  // longer than a string
}

TEST(StringsTest, ReplaceChar) {
  std::string s = "a b c d";
  ReplaceChar(s, ' ', '_', 1, 2);
  EXPECT_EQ(s, "a_b_c d");
  s = "a b c d";
  // Start 3 passes over the blank at position 2, and a count larger than the number of blanks
  // simply ends with the string.
  ReplaceChar(s, ' ', '_', 3, 200);
  EXPECT_EQ(s, "a b_c_d");
}

// The double blank before "three" must not count as an empty word.
TEST(StringsTest, WordOf) {
  struct Case {
    std::string s;
    int n;
    std::string out;
  } cases[] = {
      {"one two  three", 1, "one"},
      {"one two  three", 3, "three"},
      {"   lead trail  ", 1, "lead"},
      {"   lead trail  ", 2, "trail"},
      {"one two", 3, ""},
      {"one", 0, ""},
      {"", 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WordOf(c.s, c.n), c.out) << c.s << " " << c.n;
}

TEST(StringsTest, CentreCopy) {
  EXPECT_EQ(CentreCopy("ab", 7), "  ab   ");
  // A width smaller than the text does not cut it.
  EXPECT_EQ(CentreCopy("abcdef", 3), "abcdef");
}

}  // namespace
}  // namespace console
