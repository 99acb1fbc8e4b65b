#include "host/ascii.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(Ascii, OnlyTheAsciiLettersChangeCase) {
  // The neighbours of both letter ranges, a code page 437 letter (84h) and
  // its capital (8Eh), NUL and DEL stay as they are.
  const std::string others = std::string("@[`{09 \x7F\x84\x8E") + '\0';
  EXPECT_EQ(AsciiUpper(others), others);
  EXPECT_EQ(AsciiLower(others), others);
  EXPECT_EQ(AsciiUpper("azAZ.1us"), "AZAZ.1US");
  EXPECT_EQ(AsciiLower("azAZ.1US"), "azaz.1us");
  static_assert(AsciiUpper('q') == 'Q' && AsciiLower('Q') == 'q' && AsciiUpper('\x84') == '\x84');
}

TEST(Ascii, EqualNoCase) {
  struct Case {
    std::string_view a, b;
    bool equal;
  } cases[] = {
      {"Transfer.SSN", "TRANSFER.ssn", true}, {"", "", true},     {"a", "ab", false},
      {"@", "`", false},                      {"[", "{", false},  {"\x84", "\x8E", false},
  };
  for (const Case& c : cases) EXPECT_EQ(AsciiEqualNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace host
