/*
 * Checks the byte strings Terminal::Render produces and the refusals of Terminal::UnfitReason,
 * both static, so no terminal is opened. The rendering tests pass one sent vector through
 * successive calls: the first call sizes it and draws everything, and later calls send only cells
 * that differ from it. Expected escape sequences use 1-based rows and columns, while Screen::Set
 * takes 0-based ones.
 */
#include "host/terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/screen.h"

namespace host {
namespace {

// Overlapping matches count too, since the search resumes one byte after each hit.
size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

TEST(TerminalRender, FullFrameThenOnlyChangedCells) {
  Screen screen;
  std::vector<uint8_t> sent;
  // The empty sent vector forces a full frame even though full is false.
  std::string first = Terminal::Render(screen, &sent, true, false);
  EXPECT_EQ(Count(first, " "), 2000u);  // every cell the first time
  EXPECT_EQ(Terminal::Render(screen, &sent, true, false), "");  // nothing changed
  screen.Set(5, 3, 0xCD, 0x1F);
  screen.Set(6, 3, 0xCD, 0x1F);
  std::string diff = Terminal::Render(screen, &sent, true, false);
  EXPECT_NE(diff.find("\x1b[4;6H"), std::string::npos);  // 1-based row 4, column 6
  EXPECT_EQ(Count(diff, "═"), 2u);
  // Each move ends in H and each colour sequence in m, so counting H counts cursor moves.
  EXPECT_EQ(Count(diff, "H"), 2u);  // non-ASCII glyphs are placed one by one
  EXPECT_EQ(Count(diff, " "), 0u);
}

TEST(TerminalRender, ColoursSwapRedAndBlueAndBit7IsABrightBackground) {
  // For 4Eh the foreground is 14: its bright bit selects base 90 and colour 6 swaps to 3, giving
  // 93. Background 4 swaps to 1, giving 41.
  const struct {
    uint8_t attr;
    const char* sgr;
  } cases[] = {
      {0x1F, "\x1b[0;97;44m"},   // bright white on blue
      {0x9F, "\x1b[0;97;104m"},  // bright white on bright blue
      {0xE0, "\x1b[0;30;103m"},  // black on yellow (bright brown)
      {0x04, "\x1b[0;31;40m"},   // red
      {0x01, "\x1b[0;34;40m"},   // blue
      {0x06, "\x1b[0;33;40m"},   // brown
      {0x4E, "\x1b[0;93;41m"},   // yellow on red
      {0x07, "\x1b[0;37;40m"},
  };
  for (const auto& c : cases) {
    Screen screen;
    std::vector<uint8_t> sent;
    // Brings sent up to date, so the next call emits a single cell. Its attribute is still written
    // out, even for 07h, because each call starts with the colour state unknown.
    Terminal::Render(screen, &sent, true, false);
    screen.Set(0, 0, 'x', c.attr);
    std::string out = Terminal::Render(screen, &sent, true, false);
    EXPECT_NE(out.find(std::string(c.sgr) + "x"), std::string::npos) << std::hex << int(c.attr);
  }
}

TEST(TerminalRender, MonochromeUsesBoldUnderlineAndReverse) {
  // 09h gets both bold and underline: the underline test masks out the bright bit.
  const struct {
    uint8_t attr;
    const char* sgr;
  } cases[] = {
      {0x07, "\x1b[0mx"}, {0x0F, "\x1b[0;1mx"}, {0x01, "\x1b[0;4mx"},
      {0x70, "\x1b[0;7mx"}, {0x09, "\x1b[0;1;4mx"},
  };
  for (const auto& c : cases) {
    Screen screen;
    std::vector<uint8_t> sent;
    Terminal::Render(screen, &sent, false, false);
    screen.Set(0, 0, 'x', c.attr);
    std::string out = Terminal::Render(screen, &sent, false, false);
    EXPECT_NE(out.find(c.sgr), std::string::npos) << std::hex << int(c.attr) << " " << out;
  }
}

TEST(TerminalRender, ControlBytesReachTheTerminalAsGlyphsOnly) {
  Screen screen;
  std::vector<uint8_t> sent;
  Terminal::Render(screen, &sent, true, false);
  const char bytes[] = {0x07, 0x08, 0x0A, 0x0D, 0x1B, 0x7F, 0x00};
  for (int i = 0; i < 7; ++i) screen.Set(i, 24, static_cast<uint8_t>(bytes[i]), 0x07);
  std::string out = Terminal::Render(screen, &sent, true, false);
  std::string without_escapes;
  for (size_t i = 0; i < out.size(); ++i) {
    // The [ after the escape byte lies in the range of final bytes, so it is excluded or the skip
    // would stop there. The loop's own increment then passes the real final byte.
    if (out[i] == '\x1b') {  // skip our own CSI sequences
      while (i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7E && out[i] != '[')) ++i;
      continue;
    }
    without_escapes.push_back(out[i]);
  }
  for (char c : without_escapes) EXPECT_GE(static_cast<uint8_t>(c), 0x20);
  EXPECT_NE(out.find("•"), std::string::npos);
  EXPECT_NE(out.find("⌂"), std::string::npos);
}

}  // namespace
}  // namespace host

namespace host {
namespace {

TEST(TerminalRender, NothingIsSentBeyondAShrunkenTerminal) {
  Screen screen;
  for (int y = 0; y < Screen::kRows; ++y) {
    for (int x = 0; x < Screen::kCols; ++x) screen.Set(x, y, 'a' + (x % 26), 0x1F);
  }
  std::vector<uint8_t> sent;
  // Cells cut off by the 60 x 20 limit are not recorded in sent, so they still count as changed
  // when the size grows. Row 1 then resumes at column 61, while row 25 is sent from column 1.
  std::string out = Terminal::Render(screen, &sent, true, true, 60, 20);
  EXPECT_EQ(out.find("\x1b[21;"), std::string::npos);
  EXPECT_EQ(out.find(";61H"), std::string::npos);
  EXPECT_NE(out.find("\x1b[20;1H"), std::string::npos);
  // Grown back: the cells not shown yet are sent.
  std::string rest = Terminal::Render(screen, &sent, true, false, 80, 25);
  EXPECT_NE(rest.find("\x1b[25;1H"), std::string::npos);
  EXPECT_EQ(rest.find("\x1b[1;1H"), std::string::npos);
}

TEST(TerminalFit, RefusesTerminalsThatCannotPlaceTheCursor) {
  struct Case {
    const char* term;
    bool have_terminfo, cursor_addressing;
    const char* reason;  // a piece of the reason, or "" when fit
  };
  // Without a terminfo entry the cursor_addressing flag is ignored, which is why the unknown type
  // passes while lpr, which has an entry, is refused.
  const Case cases[] = {
      {nullptr, false, false, "TERM is not set"},
      {"", false, false, "TERM is not set"},
      {"dumb", true, false, "(TERM=dumb) cannot place the cursor"},
      {"dumb", false, false, "(TERM=dumb) cannot place the cursor"},  // no terminfo entry for it
      {"lpr", true, false, "(TERM=lpr) cannot place the cursor"},
      {"xterm-256color", true, true, ""},
      {"no-such-terminal", false, false, ""},  // unknown: driven with xterm's sequences
  };
  for (const Case& c : cases) {
    const std::string why = Terminal::UnfitReason(c.term, c.have_terminfo, c.cursor_addressing);
    SCOPED_TRACE(c.term == nullptr ? "(unset)" : c.term);
    // An empty reason would be found in any string, so the fit cases need an exact comparison.
    if (c.reason[0] == '\0') {
      EXPECT_EQ(why, "");
    } else {
      EXPECT_NE(why.find(c.reason), std::string::npos) << why;
      EXPECT_NE(why.find("standard input"), std::string::npos) << why;  // how to run without one
      EXPECT_EQ(why.find('\n'), std::string::npos);                     // one line
    }
  }
}

}  // namespace
}  // namespace host
