/*
 * Checks that the status line's text changes even while it is hidden, whereas the screen changes
 * only once it is visible.
 */
#include "console/progress.h"

#include <gtest/gtest.h>

namespace console {
namespace {

TEST(StatusLineTest, ProgressUpdatesTheLineAndDrawsOnlyWhenVisible) {
  host::Screen screen;
  host::Runtime runtime;
  Video video(screen, runtime);
  Attributes attributes(Edition::kZub, true);
  StatusLine status(video, attributes);
  ASSERT_EQ(status.line(), std::string(80, ' '));
  EXPECT_FALSE(status.visible());

  // The marker sits in the first progress column, so drawing while hidden would overwrite it.
  screen.Set(67, 24, '#', 0x07);
  status.ShowProgress(kProgressCalculating);
  EXPECT_EQ(status.line().substr(67, 11), "Calculating");
  EXPECT_EQ(status.line().size(), 80u);
  EXPECT_EQ(screen.Char(67, 24), '#');  // invisible: nothing drawn

  status.SetVisible(true);
  status.ShowProgress(kProgressDone);
  EXPECT_EQ(screen.RowText(24).substr(67, 11), "    Done   ");
  // Column 0 lies outside the progress text, so this also shows that the whole line is drawn.
  EXPECT_EQ(screen.Attr(0, 24), 0x5F);  // status group of the active table
  status.ShowProgress(kProgressBlank);
  EXPECT_EQ(status.line(), std::string(80, ' '));
  status.ShowProgress(7);  // unknown kind: unchanged
  EXPECT_EQ(status.line(), std::string(80, ' '));
}

}  // namespace
}  // namespace console
