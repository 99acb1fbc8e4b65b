/*
 * Checks the utility functions with small literal inputs whose results can be counted by hand. The
 * cases sit on the edges of the contracts: 1-based results with 0 for no match, 0-based results
 * with -1, exclusive upper bounds and empty ranges. No state is shared between the tests.
 */
#include "console/utility.h"

#include <gtest/gtest.h>

#include <climits>

namespace console {
namespace {

TEST(UtilityTest, SwitchIndex) {
  // The whole argument has to match: "/cc" finds "/CC" at 2, while "/cc" and "/cc2" do not match
  // each other.
  const std::vector<std::string> args = {"EGA", "/CC", "/cc2", "/cm"};
  EXPECT_EQ(SwitchIndex("/cc", args), 2);
  EXPECT_EQ(SwitchIndex("ega", args), 1);
  EXPECT_EQ(SwitchIndex("/CM", args), 4);
  EXPECT_EQ(SwitchIndex("/ce", args), 0);
  EXPECT_EQ(SwitchIndex("/cc2", {"/cc"}), 0);
  EXPECT_EQ(SwitchIndex("/cc", {}), 0);
}

TEST(UtilityTest, TextHelpers) {
  EXPECT_EQ(TrimSpaces("  a b  "), "a b");
  EXPECT_EQ(TrimSpaces("   "), "");
  EXPECT_EQ(TrimSpaces("\ta "), "\ta");  // blanks only
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(-42), "-42");
  // INT32_MIN has no positive counterpart in 32 bits, so negating it before conversion would
  // overflow.
  EXPECT_EQ(IntToText(INT32_MIN), "-2147483648");
  EXPECT_EQ(FirstOtherThan("  ab", ' ', 0), 3);
  EXPECT_EQ(FirstOtherThan("a  b", ' ', 1), 4);
  EXPECT_EQ(FirstOtherThan("a   ", ' ', 1), 0);
  EXPECT_EQ(FirstOtherThan("abc", ' ', 3), 0);
  EXPECT_EQ(FirstOtherThan("abc", ' ', 9), 0);
}

TEST(UtilityTest, Sets) {
  CharSet digits;
  for (char c = '0'; c <= '9'; ++c) digits.set(static_cast<unsigned char>(c));
  // 0xFF is the last bit of the set; as a signed char it would be a negative index.
  digits.set(0xFF);
  EXPECT_TRUE(InSet(digits, '5'));
  EXPECT_TRUE(InSet(digits, 0xFF));
  EXPECT_FALSE(InSet(digits, 'a'));
  EXPECT_EQ(CountInSet("a1b22\xFF", digits), 4);
}

TEST(UtilityTest, TableSearches) {
  const uint8_t bytes[] = {5, 7, 9, 7};
  EXPECT_EQ(FindByte(7, bytes, 0, 4), 1);
  EXPECT_EQ(FindByte(7, bytes, 2, 4), 3);
  // The 7 at index 3 is outside, because to is exclusive.
  EXPECT_EQ(FindByte(7, bytes, 2, 3), -1);
  EXPECT_EQ(FindByte(5, bytes, 2, 2), -1);
  EXPECT_EQ(FindByte(5, bytes, 3, 1), -1);
  const uint16_t words[] = {100, 0xFFFF, 3};
  EXPECT_EQ(FindWord(0xFFFF, words, 0, 3), 1);
  EXPECT_EQ(FindWord(3, words, 0, 2), -1);
  const int32_t longs[] = {-1, 70000, -70000};
  EXPECT_EQ(FindLong(-70000, longs, 0, 3), 2);
  EXPECT_EQ(FindLong(70000, longs, 2, 3), -1);
}

TEST(UtilityTest, MoveAndBump) {
  uint8_t src[] = {1, 2, 3};
  uint8_t dst[] = {0, 0, 0, 9};
  MoveBytes(src, dst, 3);
  EXPECT_EQ(dst[2], 3);
  EXPECT_EQ(dst[3], 9);
  uint16_t w[] = {1, 5, 6, 2, 0};
  // The limit is inclusive: 5 becomes 6, while the 6 already there stays.
  BumpUpTo(w, 5, 0, 4);
  EXPECT_EQ(w[0], 2);
  EXPECT_EQ(w[1], 6);
  EXPECT_EQ(w[2], 6);
  EXPECT_EQ(w[3], 3);
  EXPECT_EQ(w[4], 0);  // beyond `to`
  ErrorSound();        // silent, and callable
}

}  // namespace
}  // namespace console
