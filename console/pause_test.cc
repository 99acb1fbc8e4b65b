/*
 * Drives the pause device on a memory screen with scripted keys. The screen recorded when a key is
 * read shows the open box, and the cells compared before and after show that closing it restores
 * what lay beneath.
 */
#include "console/pause.h"

#include <gtest/gtest.h>

#include "testsupport/keys.h"

namespace console {
namespace {

class PauseTest : public ::testing::Test {
 protected:
  std::vector<uint8_t> Cells() const {
    return std::vector<uint8_t>(screen.data(), screen.data() + 2 * host::Screen::kCells);
  }
  host::Screen screen;
  host::Runtime runtime;
  testsupport::TestKeys keys{screen};
  Video video{screen, runtime};
  Keyboard keyboard{keys};
  PauseDevice pause{video, keyboard};
};

TEST_F(PauseTest, LineEndShowsTheBoxAndWaitsForOneKey) {
  // Dots everywhere make any cell that the box fails to restore visible in the comparison.
  for (int y = 0; y < 25; ++y) video.FillRect('.', 0x07, 0, y, 80, 1);
  std::vector<uint8_t> before = Cells();
  keys.TypeAhead(0x1E61);  // typed before the line: never answers the box
  keys.PushText("k");

  pause.Write("0123456789");
  EXPECT_TRUE(keys.shots().empty());  // no line end yet
  EXPECT_EQ(pause.buffer(), "0123456789");
  pause.Write("\r\n");

  ASSERT_EQ(keys.shots().size(), 1u);
  // Both keys are gone: the one typed ahead was discarded before the box opened, the pushed one
  // answered it.
  EXPECT_EQ(keys.Remaining(), 0u);
  // n = 12: interior columns 32..45, rows 11..15; frame one outside.
  EXPECT_EQ(keys.shot(0).Char(31, 10), kFrameTopLeft);
  EXPECT_EQ(keys.shot(0).Char(46, 10), kFrameTopRight);
  EXPECT_EQ(keys.shot(0).Char(31, 16), kFrameBottomLeft);
  EXPECT_EQ(keys.shot(0).Attr(32, 11), 0x1F);
  EXPECT_EQ(keys.shot(0).Attr(45, 15), 0x1F);
  EXPECT_EQ(keys.shot(0).Char(30, 12), '.');
  EXPECT_EQ(keys.shot(0).Text(36, 10, 7), " Pause ");
  EXPECT_EQ(keys.shot(0).Attr(37, 10), 0xE0);  // attribute C of the colour set
  EXPECT_EQ(keys.shot(0).Text(33, 13, 12), " 0123456789 ");
  EXPECT_EQ(keys.shot(0).Attr(34, 13), 0x1F);

  EXPECT_EQ(Cells(), before);  // closed again
  EXPECT_EQ(video.WindowCount(), 0);
  EXPECT_EQ(pause.buffer(), "");
}

TEST_F(PauseTest, WriteLineAndKeysWithoutCharacter) {
  // F1 has no character, only scan code 3Bh in the high byte. The read must take both at once,
  // leaving "x" for the second box.
  keys.Push(0x3B00);  // F1 answers; its scan code must not answer the next box
  keys.PushText("x");
  pause.WriteLine("About to create X.1US");
  pause.WriteLine("Field index not found in RecalcU");
  ASSERT_EQ(keys.shots().size(), 2u);
  // 32 characters plus CR and LF; the text then starts at column 39 - 16 = 23.
  int n = 32 + 2;
  EXPECT_EQ(keys.shot(1).Text(39 - (n - 2) / 2, 13, 32), "Field index not found in RecalcU");
  EXPECT_EQ(keys.Remaining(), 0u);
}

TEST_F(PauseTest, OverlongTextIsCutButItsLineStillEnds) {
  std::vector<uint8_t> before = Cells();
  keys.PushText("k");
  pause.Write(std::string(300, 'x'));
  EXPECT_EQ(pause.buffer().size(), PauseDevice::kBufferSize);
  EXPECT_TRUE(keys.shots().empty());
  // The buffer is full, so neither CR nor LF fits; the last "x" is turned into the line feed and
  // the box still appears.
  pause.Write("\r\n");
  EXPECT_EQ(keys.shots().size(), 1u);  // shown once, then emptied
  EXPECT_EQ(pause.buffer(), "");
  EXPECT_EQ(Cells(), before);
}

}  // namespace
}  // namespace console
