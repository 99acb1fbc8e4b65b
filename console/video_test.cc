/*
 * Checks the console window unit by drawing on an in-memory screen and reading back single cells,
 * whole-buffer snapshots, cursor fields and captured output. Most cases share a fixture that
 * builds a fresh screen, runtime and Video for each test, so no window or cell carries over. The
 * window tests follow one pattern: fill the screen, take a snapshot, open windows, close them in
 * reverse order and compare with the snapshot. Halts arrive as host::ProgramExit exceptions, which
 * lets a test check the exit code and then the message.
 */
#include "console/video.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace console {
namespace {

// Four different values, none of them an adapter default, so a wrong letter or a fallback to the
// current set shows in the attribute.
constexpr AttributeSet kSet = {0x1F, 0x2E, 0x3D, 0x4C};

class VideoTest : public ::testing::Test {
 protected:
  // Runs after all members are built. Halt messages then go to the capture, where
  // captured_stdout() finds them.
  VideoTest() { runtime.CaptureOutput(true); }

  // A screen where every cell differs from its neighbours.
  void Pattern() {
    for (int y = 0; y < 25; ++y) {
      for (int x = 0; x < 80; ++x) {
        // The cast keeps the low 8 bits: cell (79, 24) gets 237 + 24 = 261, stored as 5.
        // Characters stay in the 40 codes from '0', so none is 0.
        screen.Set(x, y, static_cast<uint8_t>('0' + (x + y) % 40), static_cast<uint8_t>(x * 3 + y));
      }
    }
  }
  // Returns a copy, so a snapshot does not change with later drawing. Each cell takes two bytes,
  // character then attribute: cell (x, y) starts at 2 * (80 * y + x), the index the tests use.
  std::vector<uint8_t> Cells() const {
    return std::vector<uint8_t>(screen.data(), screen.data() + 2 * host::Screen::kCells);
  }

  host::Screen screen;
  host::Runtime runtime;
  // Must stay below screen and runtime: members are built in declaration order, and Video keeps
  // references to both and reads screen.colour in its constructor.
  Video video{screen, runtime};
};

TEST_F(VideoTest, WriteAtMarkup) {
  // Read in pairs: "~B" switches the attribute, "~E" is no attribute letter and shows E, "~~"
  // shows one tilde, and "~C" is replaced by "~D" before any character is written. Six cells
  // remain, columns 5 to 10.
  video.WriteAt("a~Bb~Ec~~~C~Dd~", 5, 2, kSet);
  const struct {
    char ch;
    uint8_t attr;
  } want[] = {{'a', 0x1F}, {'b', 0x2E}, {'E', 0x2E}, {'c', 0x2E}, {'~', 0x2E}, {'d', 0x4C}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(screen.Char(5 + i, 2), want[i].ch) << i;
    EXPECT_EQ(screen.Attr(5 + i, 2), want[i].attr) << i;
  }
  EXPECT_EQ(screen.Char(11, 2), ' ');  // the final "~" writes nothing

  // The attribute starts at A on every call.
  video.WriteAt("z", 0, 0, kSet);
  EXPECT_EQ(screen.Attr(0, 0), 0x1F);
}

TEST_F(VideoTest, WriteAtRunsOnAndStopsAtScreenEnd) {
  // Cell (79, 3) is 80 * 3 + 79 = 319, so b lands in cell 320, which is column 0 of row 4.
  video.WriteAt("abc", 79, 3, kSet);
  EXPECT_EQ(screen.Char(79, 3), 'a');
  EXPECT_EQ(screen.Char(0, 4), 'b');
  EXPECT_EQ(screen.Char(1, 4), 'c');
  std::vector<uint8_t> before = Cells();
  // Starts at cell 1990, so 10 characters fit up to cell 1999 and the other 20 are dropped.
  // Columns 0 to 69 must keep their contents, which rules out wrapping within the row.
  video.WriteAt(std::string(30, 'x'), 70, 24, kSet);  // cut after column 79
  for (int x = 70; x < 80; ++x) EXPECT_EQ(screen.Char(x, 24), 'x');
  for (int x = 0; x < 70; ++x) EXPECT_EQ(screen.Char(x, 24), before[2 * (24 * 80 + x)]);
}

TEST_F(VideoTest, RowErrorStopsWithExitCodeOne) {
  try {
    video.WriteAt("x", 0, 25, kSet);
    // Reached only if WriteAt returns. FAIL records the failure and leaves the test function at
    // once.
    FAIL() << "no stop";
  } catch (const host::ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(runtime.captured_stdout(), "Argh! Y-Coord (25) too big in VideoU!\n");

  // A second runtime keeps the first message out of this capture, so the comparison sees the plain
  // message alone.
  host::Runtime plain_runtime;
  plain_runtime.CaptureOutput(true);
  Video plain(screen, plain_runtime);
  try {
    plain.WriteAtPlain("x", 0, 300);
    FAIL() << "no stop";
  } catch (const host::ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(plain_runtime.captured_stdout(), "Y too big in VideoU!\n");
}

TEST_F(VideoTest, WriteAtPlainUsesTheAdapterDefaults) {
  video.WriteAtPlain("~Aa~Bb~Cc~Dd", 0, 0);
  const uint8_t colour[] = {0x1F, 0x9F, 0xE0, 0x8F};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(screen.Attr(i, 0), colour[i]);

  host::Screen mono_screen;
  // Must come before the Video is built, because the constructor picks the default set from this
  // flag.
  mono_screen.colour = false;
  Video mono(mono_screen, runtime);
  mono.WriteAtPlain("~Aa~Bb~Cc~Dd", 0, 0);
  const uint8_t monochrome[] = {0x07, 0x09, 0x70, 0x0F};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mono_screen.Attr(i, 0), monochrome[i]);
}

TEST(VisibleLengthTest, Markup) {
  struct Case {
    const char* s;
    int n;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"~", 0},
      {"a~", 1},
      {"~~", 1},
      {"~E", 1},
      {"~Aab~B", 2},
      {"|~C Press 'Y' or 'N' ~A", 19},
      {"|~C \xFE\xFE\xFE Error \xFE\xFE\xFE ~A", 16},
  };
  // Example: in the Press string the bar counts 1, the text between the pairs with its outer
  // spaces counts 18, and "~C" and "~A" count nothing, which gives 19.
  for (const Case& c : cases) EXPECT_EQ(Video::VisibleLength(c.s), c.n) << c.s;
}

// In these cases each half of the attribute is treated alone: a value of 8 or more loses 8, a
// lower one becomes 0. So 9Fh gives 1 and 7, that is 17h, and 4Eh gives 0 and 6, that is 06h.
TEST(ShadeTest, AttributeRule) {
  struct Case {
    uint8_t in, out;
  } cases[] = {{0x1F, 0x07}, {0x07, 0x00}, {0x70, 0x00}, {0x9F, 0x17},
               {0x00, 0x00}, {0x8F, 0x07}, {0xF0, 0x70}, {0x4E, 0x06}};
  for (const Case& c : cases) {
    EXPECT_EQ(Video::ShadeAttribute(c.in), c.out) << std::hex << int(c.in);
  }
}

TEST_F(VideoTest, FramedShadowedWindowGeometry) {
  for (int y = 0; y < 25; ++y) video.FillRect('x', 0x1F, 0, y, 80, 1);
  // x, y, w and h give the interior, columns 10 to 13 and rows 5 to 6. The frame lies one cell
  // outside it, columns 9 to 14 and rows 4 to 7, and the shadow one cell further right and down.
  video.OpenWindow(10, 5, 4, 2, 0x4F, kStyleFrameShadow);
  EXPECT_EQ(screen.Char(9, 4), kFrameTopLeft);
  EXPECT_EQ(screen.Char(10, 4), kFrameHorizontal);
  EXPECT_EQ(screen.Char(14, 4), kFrameTopRight);
  EXPECT_EQ(screen.Char(9, 5), kFrameVertical);
  EXPECT_EQ(screen.Char(14, 6), kFrameVertical);
  EXPECT_EQ(screen.Char(9, 7), kFrameBottomLeft);
  EXPECT_EQ(screen.Char(14, 7), kFrameBottomRight);
  EXPECT_EQ(screen.Attr(9, 4), 0x4F);
  for (int y = 5; y <= 6; ++y) {
    for (int x = 10; x <= 13; ++x) {
      EXPECT_EQ(screen.Char(x, y), ' ');
      EXPECT_EQ(screen.Attr(x, y), 0x4F);
    }
  }
  // Shadow: column 15 rows 5..8 and row 8 columns 10..15, characters kept.
  for (int y = 5; y <= 8; ++y) {
    EXPECT_EQ(screen.Attr(15, y), 0x07) << y;
    EXPECT_EQ(screen.Char(15, y), 'x');
  }
  for (int x = 10; x <= 15; ++x) EXPECT_EQ(screen.Attr(x, 8), 0x07) << x;
  EXPECT_EQ(screen.Attr(15, 4), 0x1F);  // next to the top frame row: unshaded
  EXPECT_EQ(screen.Attr(9, 8), 0x1F);   // below the left frame column: unshaded
  EXPECT_EQ(screen.Attr(16, 6), 0x1F);
}

TEST_F(VideoTest, ZeroAttributeKeepsCoveredCells) {
  Pattern();
  std::vector<uint8_t> before = Cells();
  video.OpenWindow(20, 10, 5, 3, 0, kStyleFrame);
  for (int y = 10; y < 13; ++y) {
    for (int x = 20; x < 25; ++x) {
      EXPECT_EQ(screen.Char(x, y), before[2 * (y * 80 + x)]);
      EXPECT_EQ(screen.Attr(x, y), before[2 * (y * 80 + x) + 1]);
    }
  }
  EXPECT_EQ(screen.Char(19, 9), kFrameTopLeft);
  EXPECT_EQ(screen.Attr(19, 9), 0);  // the frame takes the given attribute
}

TEST_F(VideoTest, NestedWindowsRestoreScreenAndCursor) {
  Pattern();
  screen.cursor_x = 3;
  screen.cursor_y = 4;
  screen.cursor_shape = host::Screen::kCursorNormal;
  std::vector<uint8_t> start = Cells();

  // Covers all 2,000 cells, so closing it last must bring back the whole starting pattern.
  video.OpenWindow(0, 0, 80, 25, 0x1F, kStylePlain);
  std::vector<uint8_t> after_first = Cells();
  // GotoXY counts from 1, so this sets cursor_x and cursor_y to 9, the values expected once the
  // second window closes.
  video.GotoXY(10, 10);
  video.BlockCursor();
  video.OpenWindow(5, 5, 30, 10, 0x4F, kStyleFrameShadow);
  std::vector<uint8_t> after_second = Cells();
  video.HiddenCursor();
  video.GotoXY(1, 1);
  // Columns 80 to 89 run on into the next row and rows past 24 are dropped. Closing must also put
  // back the cells reached by running on.
  video.OpenWindow(60, 20, 30, 10, 0x70, kStyleShadow);  // runs off right and bottom
  EXPECT_EQ(video.WindowCount(), 3);

  video.CloseWindow();
  EXPECT_EQ(Cells(), after_second);
  EXPECT_EQ(screen.cursor_shape, host::Screen::kCursorHidden);
  EXPECT_EQ(video.WhereX(), 1);
  video.CloseWindow();
  EXPECT_EQ(Cells(), after_first);
  EXPECT_EQ(screen.cursor_shape, host::Screen::kCursorBlock);
  EXPECT_EQ(screen.cursor_x, 9);
  EXPECT_EQ(screen.cursor_y, 9);
  video.CloseWindow();
  EXPECT_EQ(Cells(), start);
  EXPECT_EQ(screen.cursor_shape, host::Screen::kCursorNormal);
  EXPECT_EQ(screen.cursor_x, 3);
  EXPECT_EQ(screen.cursor_y, 4);

  video.CloseWindow();  // empty stack: ignored
  EXPECT_EQ(Cells(), start);
  EXPECT_EQ(video.WindowCount(), 0);
}

TEST_F(VideoTest, TwentyFirstWindowIsIgnored) {
  Pattern();
  std::vector<uint8_t> nineteen;
  for (int i = 0; i < Video::kMaxWindows; ++i) {
    // Taken on the last pass before the 20th window opens, so it shows the screen with 19 windows.
    if (i == Video::kMaxWindows - 1) nineteen = Cells();
    // Neighbouring windows overlap and each has its own attribute, 10h to 23h, so restoring the
    // wrong one would change the cells.
    video.OpenWindow(i, i, 3, 1, 0x10 + i, kStyleFrameShadow);
  }
  std::vector<uint8_t> full = Cells();
  video.OpenWindow(40, 10, 10, 3, 0x4F, kStyleFrameShadow);
  EXPECT_EQ(video.WindowCount(), Video::kMaxWindows);
  EXPECT_EQ(Cells(), full);  // nothing drawn
  video.CloseWindow();       // removes window 20
  EXPECT_EQ(video.WindowCount(), Video::kMaxWindows - 1);
  EXPECT_EQ(Cells(), nineteen);
}

TEST_F(VideoTest, CellsBelowTheLastRowAreNeitherDrawnNorSaved) {
  Pattern();
  std::vector<uint8_t> start = Cells();
  // The frame touches row 24; the shadow row would be row 25.
  video.OpenWindow(20, 22, 30, 2, 0x1F, kStyleFrameShadow);
  EXPECT_EQ(screen.Char(19, 24), kFrameBottomLeft);
  EXPECT_EQ(screen.Char(50, 24), kFrameBottomRight);
  // Column 51 is the shadow column, right of the frame's last column 50. The expected value comes
  // from the original attribute, 51 * 3 + 24 = 177 (B1h).
  EXPECT_EQ(screen.Attr(51, 24), Video::ShadeAttribute(start[2 * (24 * 80 + 51) + 1]));
  video.CloseWindow();
  EXPECT_EQ(Cells(), start);
  // A window wholly below the screen changes nothing and restores nothing.
  video.OpenWindow(0, 30, 10, 5, 0x1F, kStyleFrameShadow);
  EXPECT_EQ(Cells(), start);
  video.CloseWindow();
  EXPECT_EQ(Cells(), start);
}

TEST_F(VideoTest, FillRectZeroValues) {
  // Gives three cells known contents; each later call then aims at one of them, and the third must
  // stay as it is.
  video.FillRect('a', 0x11, 0, 0, 3, 1);
  video.FillRect('b', 0, 0, 0, 1, 1);  // character only
  video.FillRect(0, 0x22, 1, 0, 1, 1);  // attribute only
  video.FillRect('c', 0x33, 2, 0, 1, 0);  // height 0: nothing
  EXPECT_EQ(screen.Char(0, 0), 'b');
  EXPECT_EQ(screen.Attr(0, 0), 0x11);
  EXPECT_EQ(screen.Char(1, 0), 'a');
  EXPECT_EQ(screen.Attr(1, 0), 0x22);
  EXPECT_EQ(screen.Char(2, 0), 'a');
  EXPECT_EQ(screen.Attr(2, 0), 0x11);
}

TEST_F(VideoTest, DrawFrameLeavesTheInside) {
  video.FillRect('x', 0x07, 0, 0, 10, 5);
  video.DrawFrame(1, 1, 4, 3, 0x30);
  // Six characters take in the frame and one cell on each side. The filler x also ends the hex
  // escape before it; a letter from a to f would be read as part of the escape.
  EXPECT_EQ(screen.RowText(1).substr(0, 6), std::string("x\xD5\xCD\xCD\xB8x"));
  EXPECT_EQ(screen.RowText(2).substr(0, 6), std::string("x\xB3xx\xB3x"));
  EXPECT_EQ(screen.RowText(3).substr(0, 6), std::string("x\xD4\xCD\xCD\xBEx"));
  EXPECT_EQ(screen.Attr(2, 2), 0x07);
}

}  // namespace
}  // namespace console
