/*
 * Drives TestKeys over a screen that changes between two reads, then past the end of the script,
 * first without and then with automatic Enter.
 */
#include "testsupport/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/runtime.h"
#include "host/screen.h"

namespace testsupport {
namespace {

void Put(host::Screen& s, int x, int y, const std::string& text, uint8_t attr = 0x07) {
  for (size_t i = 0; i < text.size(); ++i) s.Set(x + static_cast<int>(i), y, static_cast<uint8_t>(text[i]), attr);
}

TEST(TestKeys, ShotsAtEachReadAndActionsOnAKey) {
  host::Screen screen;
  TestKeys keys(screen);
  keys.Push(0x1C0D);
  keys.Push(0x011B);
  int runs = 0;
  keys.OnRead(0x011B, [&] { ++runs; });
  Put(screen, 3, 2, "\xB3 first \xB3", 0x1F);
  EXPECT_EQ(keys.ReadKey().word, 0x1C0D);
  // Padded to nine characters to cover the whole first text, frame included; shot 0 must still
  // show the old one.
  Put(screen, 3, 2, "second   ");
  EXPECT_EQ(keys.ReadKey().word, 0x011B);
  EXPECT_EQ(runs, 1);

  ASSERT_EQ(keys.shots().size(), 2u);
  const ScreenShot& first = keys.shot(0);
  EXPECT_EQ(first.Text(3, 2, 9), "\xB3 first \xB3");
  EXPECT_EQ(first.Attr(4, 2), 0x1F);
  EXPECT_EQ(first.Line(2), "first");  // without blanks and frame
  EXPECT_EQ(first.BoxLines(), std::vector<std::string>{"first"});
  EXPECT_EQ(keys.shot(1).Line(2), "second");
  const std::string rows = keys.Screens()[1];
  // 25 rows of 80 characters, each with a line end.
  EXPECT_EQ(rows.size(), 25u * 81u);
  // Row 2 starts at 2 * 81 = 162; three blanks come before the text at column 3.
  EXPECT_EQ(rows.substr(2 * 81, 12), "   second   ");

  // Out of keys the program stops, unless every wait is answered.
  EXPECT_THROW(keys.ReadKey(), host::ProgramExit);
  // The same empty script now answers with Enter, and KeyPressed reports a key waiting.
  keys.AnswerEnterWhenDone();
  EXPECT_TRUE(keys.KeyPressed());
  EXPECT_EQ(keys.PeekKey().word, 0x1C0D);
  EXPECT_EQ(keys.ReadKey().word, 0x1C0D);
}

}  // namespace
}  // namespace testsupport
