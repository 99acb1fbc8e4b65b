/*
 * Exercises the string operations, mostly through tables that give the arguments and the exact
 * result expected. The loops over in-place operations work on a copy of the input, so the failure
 * message can still show the original. The cases gather around the edges: position 0, positions
 * beyond the end, maxima that cut, and the 255-character ceiling.
 */
#include "console/strings.h"

#include <gtest/gtest.h>

#include <string>

namespace console {
namespace {

// One row for the three padding functions, which share a signature and can therefore be called
// through the one pointer op.
struct PadCase {
  const char* name;
  void (*op)(std::string&, char, int);
  std::string in;
  int width;
  std::string out;
};

// Each row pads with dots. In the capped row width 300 becomes 255, so 254 dots are missing and
// 127 go on each side of the x.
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
    c.op(s, '.', c.width);
    EXPECT_EQ(s, c.out) << c.name;
  }
}

// Trimming one side must leave the same character on the other side alone, and a string of nothing
// but that character becomes empty.
TEST(StringsTest, TrimAndCase) {
  std::string s = "xxabxx";
  TrimLeftChar(s, 'x');
  EXPECT_EQ(s, "abxx");
  TrimRightChar(s, 'x');
  EXPECT_EQ(s, "ab");
  s = "xxxx";
  TrimLeftChar(s, 'x');
  EXPECT_EQ(s, "");
  // The brace is the byte right after z, so it would show a letter range that is one too wide.
  s = "abc\x84z{";
  UpperCaseText(s);
  EXPECT_EQ(s, "ABC\x84Z{");  // ASCII letters only
}

// Position 250 keeps 249 characters and leaves room for six of the ten digits; the old last
// character is pushed out.
TEST(StringsTest, InsertTextAtTheLimit) {
  std::string s(250, 's');
  InsertText("0123456789", s, 250, 255);
  ASSERT_EQ(s.size(), 255u);
  EXPECT_EQ(s, std::string(249, 's') + "012345");

  // In the last row the part before position 5 is already longer than the maximum of 3, so it is
  // cut to "abc" itself.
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

TEST(StringsTest, AppendAssignOverwriteFill) {
  std::string s = "abc";
  AppendText(s, "defg", 5);
  EXPECT_EQ(s, "abcde");
  // The string is already at its maximum, so nothing may be added.
  AppendText(s, "x", 5);
  EXPECT_EQ(s, "abcde");
  AssignText(s, std::string(300, 'q'));
  EXPECT_EQ(s.size(), 255u);

  // The third row pads "ab" to four characters before writing at position 5. The 80-blank row is
  // the call the status line makes: 67 blanks stay in front, two behind, and the length does not
  // change.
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
  s = std::string(250, 'a');
  OverwriteText(s, "0123456789", 250);
  EXPECT_EQ(s, std::string(249, 'a') + "012345");

  FillText(s, '-', 4);
  EXPECT_EQ(s, "----");
  FillText(s, '-', 999);
  EXPECT_EQ(s.size(), 255u);
}

TEST(StringsTest, CountingAndPositions) {
  EXPECT_EQ(CountChar("a\\b\\c", '\\'), 2);
  EXPECT_EQ(CountChar(std::string(266, '\\'), '\\'), 266);  // longer than a string
  EXPECT_EQ(PosOfNth("a,b,c", ',', 1), 2);
  EXPECT_EQ(PosOfNth("a,b,c", ',', 2), 4);
  // 0 can stand for "not found" because positions start at 1.
  EXPECT_EQ(PosOfNth("a,b", ',', 2), 0);
  EXPECT_EQ(PosOfNth("a,b", ',', 0), 0);
}

// The "[" row tells folding to lower case from folding to upper case: 5Bh is below "a" (61h) but
// above "A" (41h), so the other folding would turn the result round.
TEST(StringsTest, CompareTextIsCaseBlind) {
  struct Case {
    std::string a, b;
    int start1, start2, count, result;
  } cases[] = {
      {"Hello", "hELLO", 1, 1, 5, 0},
      {"abc", "abd", 1, 1, 3, -1},
      {"abd", "abc", 1, 1, 3, 1},
      {"ab", "abc", 1, 1, 5, -1},  // prefix is smaller
      {"xxABC", "abc", 3, 1, 3, 0},
      {"abcX", "abcY", 1, 1, 3, 0},  // only count characters
      {"[", "a", 1, 1, 1, -1},       // 'a' stays 61h; "[" 5Bh is smaller
      {"\x84", "\x8E", 1, 1, 1, -1},  // national letters as they are
      {"", "", 1, 1, 3, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareText(c.a, c.b, c.start1, c.start2, c.count), c.result) << c.a << " " << c.b;
  }
}

TEST(StringsTest, ReplaceChar) {
  std::string s = "a b c d";
  ReplaceChar(s, ' ', '_', 1, 2);
  EXPECT_EQ(s, "a_b_c d");
  s = "a b c d";
  // Only two blanks follow position 3, so the scan ends with the string long before 200
  // replacements; the blank at position 2 stays.
  ReplaceChar(s, ' ', '_', 3, 200);
  EXPECT_EQ(s, "a b_c_d");
}

// In the "abab" row the first replacement gives "ababab" and the search resumes at index 4, on the
// old second "ab", which makes eight characters in all.
TEST(StringsTest, ReplaceText) {
  struct Case {
    std::string s, old_text, new_text;
    int start, count, maximum;
    bool blind;
    std::string out;
  } cases[] = {
      {"NAME.1US", "US", "PR", 1, 1, 255, true, "NAME.1PR"},
      {"name.1us", "US", "PR", 1, 1, 255, true, "name.1PR"},
      {"name.1us", "US", "PR", 1, 1, 255, false, "name.1us"},
      {"USUSUS", "us", "x", 1, 2, 255, true, "xxUS"},      // count-limited
      {"USUSUS", "US", "x", 2, 9, 255, true, "USxx"},      // from start on
      {"aaaa", "aa", "b", 1, 9, 255, false, "bb"},         // non-overlapping
      {"abab", "ab", "abab", 1, 9, 255, false, "abababab"},  // no rescan of new text
      {"a-a-a", "a", "xyz", 1, 9, 9, false, "xyz-xyz-a"},  // only what fits
      {"abc", "", "x", 1, 9, 255, false, "abc"},           // empty pattern: nothing
  };
  for (const Case& c : cases) {
    std::string v = c.s;
    ReplaceText(v, c.old_text, c.new_text, c.start, c.count, c.maximum, c.blind);
    EXPECT_EQ(v, c.out) << c.s << " " << c.old_text << "->" << c.new_text;
  }
}

// The double blank must not count as an empty word, nor leading blanks as a word. A number that is
// too high and 0 both give an empty string.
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

TEST(StringsTest, DeleteCopyCentreCopy) {
  struct Case {
    std::string s;
    int position, count;
    std::string out;
  } cases[] = {
      {"abcdef", 2, 2, "adef"},
      {"abcdef", 5, 9, "abcd"},
      {"abcdef", 0, 2, "bcdef"},  // position 0 shortens the count by one
      {"abcdef", 7, 1, "abcdef"},
      {"abcdef", 1, 0, "abcdef"},
  };
  for (const Case& c : cases) {
    std::string v = c.s;
    DeleteText(v, c.position, c.count);
    EXPECT_EQ(v, c.out) << c.s << " " << c.position << " " << c.count;
  }
  EXPECT_EQ(CopyText("abcdef", 2, 3), "bcd");
  EXPECT_EQ(CopyText("abcdef", 5, 9), "ef");
  EXPECT_EQ(CopyText("abcdef", 7, 1), "");
  // Here position 0 is simply position 1 with the full count, whereas DeleteText takes one off.
  EXPECT_EQ(CopyText("abcdef", 0, 2), "ab");
  EXPECT_EQ(CentreCopy("ab", 7), "  ab   ");
  EXPECT_EQ(CentreCopy("abcdef", 3), "abcdef");
}

// The array goes on after its zero byte, so a "c" in the result would show that the terminator was
// passed over.
TEST(StringsTest, ZeroTermToText) {
  const char chars[] = {'a', 'b', '\0', 'c'};
  EXPECT_EQ(ZeroTermToText(chars, 10), "ab");
  EXPECT_EQ(ZeroTermToText(chars, 1), "a");
  EXPECT_EQ(ZeroTermToText(nullptr, 5), "");
}

}  // namespace
}  // namespace console
