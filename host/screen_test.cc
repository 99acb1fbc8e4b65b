/*
 * Checks a new screen's blank cells, then writes both ends of the last row to pin the cell order,
 * the buffer offset 3840 and the bounds.
 */
#include "host/screen.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(Screen, StartsBlankAndRowsReadBack) {
  Screen s;
  EXPECT_EQ(s.RowText(0), std::string(80, ' '));
  EXPECT_EQ(s.Attr(79, 24), 0x07);
  s.Set(0, 24, 0xC9, 0x1F);
  s.Set(79, 24, 0xBB, 0x1F);
  EXPECT_EQ(s.data()[2 * (24 * 80)], 0xC9);  // row r at 160 * r
  EXPECT_EQ(s.RowUtf8(24), "╔" + std::string(78, ' ') + "╗");
  EXPECT_EQ(s.RowText(25), "");
  EXPECT_FALSE(Screen::Inside(80, 0));
  EXPECT_FALSE(Screen::Inside(0, 25));
}

}  // namespace
}  // namespace host
