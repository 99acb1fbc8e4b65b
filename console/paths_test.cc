/*
 * Checks the path and character-case functions with tables of inputs and expected results. Each
 * loop streams its input into the failure text, so a failing row can be told from the others. The
 * path table runs two functions on the same input.
 */
#include "console/paths.h"

#include <gtest/gtest.h>

#include <string>

namespace console {
namespace {

// An accented letter without a capital in the code page falls back to the plain one: 83h gives
// 41h, "A". The "{" follows "z" and checks the end of the range.
TEST(PathsTest, UpCaseCharNationalTable) {
  struct Case {
    unsigned char in, out;
  } cases[] = {
      {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'1', '1'}, {'{', '{'},
      {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0x41}, {0x84, 0x8E}, {0x85, 0x41}, {0x86, 0x8F},
      {0x87, 0x80}, {0x88, 0x45}, {0x89, 0x45}, {0x8A, 0x45}, {0x8B, 0x49}, {0x8C, 0x49},
      {0x8D, 0x49}, {0x91, 0x92}, {0x93, 0x4F}, {0x94, 0x99}, {0x95, 0x4F}, {0x96, 0x55},
      {0x97, 0x55}, {0x98, 0x59}, {0xA0, 0x41}, {0xA1, 0x49}, {0xA2, 0x4F}, {0xA3, 0x55},
      {0xA4, 0xA5}, {0xA6, 0x41}, {0xA7, 0x4F},
      // unchanged: capitals of the table, symbols, and beyond A7h
      {0x80, 0x80}, {0x8E, 0x8E}, {0x8F, 0x8F}, {0x90, 0x90}, {0x92, 0x92}, {0x99, 0x99},
      {0x9A, 0x9A}, {0x9B, 0x9B}, {0x9F, 0x9F}, {0xA5, 0xA5}, {0xA8, 0xA8}, {0xE1, 0xE1},
  };
  for (const Case& c : cases) {
    // The int cast prints the failing byte as a hex number, not as a character.
    EXPECT_EQ(static_cast<unsigned char>(UpCaseChar(static_cast<char>(c.in))), c.out)
        << std::hex << int(c.in);
  }
}

TEST(PathsTest, PathPieces) {
  struct Case {
    std::string path, backslashed, name;
  } cases[] = {
      {"", "", ""},
      {"C:", "C:", ""},
      {"C:\\", "C:\\", ""},
      {"C:\\DIR\\NAME.1US", "C:\\DIR\\NAME.1US\\", "NAME.1US"},
      {"NAME.1US", "NAME.1US\\", "NAME.1US"},
      {"C:\\X", "C:\\X\\", "X"},
      {"C:X", "C:X\\", "X"},
      {"\\X", "\\X\\", "X"},
      {"C:\\A\\B", "C:\\A\\B\\", "B"},
      {"A:B\\C", "A:B\\C\\", "C"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AppendBackslash(c.path), c.backslashed) << c.path;
    EXPECT_EQ(FileNamePart(c.path), c.name) << c.path;
  }
  EXPECT_EQ(FileNamePart("C:\\" + std::string(80, 'n')), std::string(64, 'n'));
  // A path already at the limit has no room for the backslash.
  EXPECT_EQ(AppendBackslash(std::string(255, 'd')).size(), 255u);  // never beyond 255
}

TEST(PathsTest, TrimControl) {
  EXPECT_EQ(TrimControl(" \t\r\nC:\\TAX \x1A"), "C:\\TAX");
  // Where char is signed, 84h and FFh are negative, and a plain comparison with blank would trim
  // them.
  EXPECT_EQ(TrimControl("\x84x\xFF"), "\x84x\xFF");  // bytes above blank stay
}

}  // namespace
}  // namespace console
