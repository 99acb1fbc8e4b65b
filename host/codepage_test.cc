#include "host/codepage.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(Cp437, GlyphsOfTheClassicScreen) {
  const struct {
    uint8_t c;
    char32_t u;
  } cases[] = {
      {0x00, U' '},    {0x01, U'☺'}, {0x07, U'•'}, {0x0D, U'♪'}, {0x1B, U'←'}, {0x1F, U'▼'},
      {0x20, U' '},    {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'}, {0x84, U'ä'}, {0x9E, U'₧'},
      {0xB1, U'▒'},    {0xB3, U'│'}, {0xB8, U'╕'}, {0xBE, U'╛'}, {0xCD, U'═'}, {0xD4, U'╘'},
      {0xD5, U'╒'},    {0xDB, U'█'}, {0xE1, U'ß'}, {0xE6, U'µ'}, {0xFE, U'■'}, {0xFF, 0x00A0},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUnicode(c.c), c.u) << std::hex << int(c.c);
}

TEST(Cp437, EveryByteFromTheGlyphsBackAndNoGlyphTwice) {
  for (int c = 1; c < 256; ++c) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(c))), c) << std::hex << c;
  }
  EXPECT_EQ(UnicodeToCp437(U'β'), 0xE1);  // typed look-alike
  EXPECT_EQ(UnicodeToCp437(U'€'), 0);
  EXPECT_EQ(UnicodeToCp437(0x1F600), 0);
  EXPECT_EQ(UnicodeToCp437(0x0A), 0);  // control characters are not glyphs
}

TEST(Cp437, Utf8Conversions) {
  EXPECT_EQ(Cp437ToUtf8("\xD5\xCD\xB8"), "╒═╕");
  EXPECT_EQ(Cp437ToUtf8(std::string_view("\x00\x01", 2)), " ☺");
  // Host text keeps control characters and ASCII as they are.
  EXPECT_EQ(Cp437TextToUtf8("a\tb\x84\xFE"), "a\tbä■");
}

TEST(Utf8, DecodeOneCharacter) {
  const struct {
    std::string s;
    int len;
    char32_t u;
  } cases[] = {
      {"a", 1, U'a'},           {"\xc3\xa4", 2, U'ä'},     {"\xe2\x95\x90x", 3, U'═'},
      {"\xf0\x9f\x98\x80", 4, 0x1F600},
      {"\xc3", 0, 0},           {"\xe2\x95", 0, 0},        // cut off: more may come
      {"\x80", -1, 0},          {"\xc0\x80", -1, 0},       // continuation, overlong
      {"\xed\xa0\x80", -1, 0},  {"\xc3x", -1, 0},          // surrogate, bad follow byte
      {"\xff", -1, 0},
  };
  for (const auto& c : cases) {
    char32_t u = 0;
    EXPECT_EQ(DecodeUtf8(c.s, &u), c.len) << c.s;
    if (c.len > 0) {
      EXPECT_EQ(u, c.u) << c.s;
    }
  }
  std::string out;
  for (char32_t u : {U'a', U'ä', U'═', char32_t{0x1F600}}) AppendUtf8(&out, u);
  EXPECT_EQ(out, "aä═\xf0\x9f\x98\x80");
}

TEST(Utf8, HostTextInCodePage437) {
  const struct {
    std::string utf8;
    bool ok;
    std::string cp437;
  } cases[] = {
      {"RETURN.1US", true, "RETURN.1US"},
      {"M\xc3\xbcller \xe2\x95\x90", true, "M\x81ller \xCD"},  // Müller ═
      {"", true, ""},
      {"price \xe2\x82\xac", false, ""},      // no glyph for the euro sign
      {"\xc3", false, ""},                     // cut off
      {"\xe0\x82\x81", false, ""},           // overlong form of a glyph's code point
      {"\xc3\xa4\xff", false, ""},           // not UTF-8
      {"\xe2\x98\xba", false, ""},           // a glyph below 80h is no character of a name
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(HostToCp437(c.utf8, &out), c.ok) << c.utf8;
    if (c.ok) {
      EXPECT_EQ(out, c.cp437) << c.utf8;
    }
  }
}

}  // namespace
}  // namespace host
