#include "host/dosname.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace host {
namespace {

struct WildcardCase {
  const char* pattern;
  const char* name;
  bool match;
};

TEST(DosWildcardMatch, FieldByFieldOnPaddedNames) {
  const WildcardCase cases[] = {
      {"*.?US", "12345678.1US", true},
      {"*.?US", "ABC.2us", true},
      {"*.?US", "ABC.US", false},     // "?" takes the U, then "U" meets "S"
      {"*.?US", "ABC.1USX", true},    // the extension is cut to three
      {"*.?US", "ABC", false},
      {"*", "ABC", true},             // "*" alone: no extension only
      {"*", "ABC.TXT", false},
      {"*.*", "ABC", true},
      {"*.*", "ABC.TXT", true},
      {"????????.???", "A.B", true},  // "?" matches the padding
      {"?", "A", true},
      {"?", "AB", false},
      {"A*B", "AXXXX", true},         // what follows "*" in a field is ignored
      {"A*.TXT", "ABCDEFGH.TXT", true},
      {"A*.TXT", "BA.TXT", false},
      {"abc.txt", "ABC.TXT", true},   // case-blind
      {"ABC.TXT", "abc.txt", true},
      {"ABC.T?T", "ABC.TXT", true},
      {"ABC.T?T", "ABC.TX", false},
      {"ABC.", "ABC", true},          // an empty extension is blank
      {"*.", "ABC", true},
      {"*.", "ABC.X", false},
      {"ABCDEFGHIJ", "ABCDEFGH", true},  // a pattern field is cut to 8
  };
  for (const auto& c : cases)
    EXPECT_EQ(DosWildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST(IsValidDosName, EightDotThree) {
  const std::pair<const char*, bool> cases[] = {
      {"A", true},          {"ABCDEFGH.XYZ", true}, {"12345678.1US", true},
      {"ABCDEFGHI", false}, {"A.ABCD", false},      {".HIDDEN", false},
      {"A.", false},        {"A.B.C", false},       {"LONG NAME.1US", false},
      {"", false},          {"A+B", false},         {"A_B-C~1.$$$", true},
      {"A\x84.TXT", true},  // code page 437 letters are allowed
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(IsValidDosName(name), valid) << name;
}

// The line editor's upper case of code page 437 text: ASCII letters and
// the national letters 81h..A7h by the country table, nothing else.
TEST(DosUpCase, CountryTable) {
  const std::pair<char, char> cases[] = {
      {'a', 'A'},       {'z', 'Z'},       {'A', 'A'},       {'1', '1'},       {'~', '~'},
      {'\x84', '\x8E'}, {'\x81', '\x9A'}, {'\x8A', 'E'},    {'\xA4', '\xA5'}, {'\xA7', 'O'},
      {'\x80', '\x80'}, {'\xA8', '\xA8'}, {'\xE1', '\xE1'},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(DosUpCase(in), out) << static_cast<int>(in);
  EXPECT_EQ(NationalUpper("z\x81rich.1us"), "Z\x9ARICH.1US");
}

// Where a path's last component starts, and when only a walk of every
// component can resolve it.
TEST(SplitLast, DirectoryTextAndLastComponent) {
  struct Case {
    const char* path;
    const char* dir;
    const char* last;
    bool plain;
  } const cases[] = {
      {"NAME.1US", "", "NAME.1US", true},
      {"C:NAME", "C:", "NAME", true},
      {"C:\\DATA\\NAME", "C:\\DATA\\", "NAME", true},
      {"/tmp/x/", "/tmp/x/", "", false},
      {"data\\..", "data\\", "..", false},
      {".", "", ".", false},
      {"a/b\\c", "a/b\\", "c", true},
  };
  for (const auto& c : cases) {
    std::string_view dir, last;
    EXPECT_EQ(SplitLast(c.path, &dir, &last), c.plain) << c.path;
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(last, c.last) << c.path;
  }
  std::string_view p = "c:\\x";
  EXPECT_EQ(SplitDrive(&p), 'C');
  EXPECT_EQ(p, "\\x");
  p = "x";
  EXPECT_EQ(SplitDrive(&p), 0);
}

}  // namespace
}  // namespace host
