/*
 * Draws a titled box with a bar and shades its cells as steps arrive. Open puts a new window on
 * the Video's stack and Close takes off the newest, so a window opened on top must be closed
 * first. Open keeps the last step; Step(0) on a new box sets it back.
 */
#include "console/progressbox.h"

#include <string>

#include "console/strings.h"
#include "host/display.h"

namespace console {

ProgressBox::ProgressBox(Video& video, const Attributes& attributes, Fill fill, host::Display* display)
    : video_(video), attributes_(attributes), fill_(fill), display_(display) {}

void ProgressBox::Open(std::string_view title) {
  const AttributeSet set = attributes_.AttributeGroup(kGroupProgress);
  titled_ = !title.empty();
  video_.OpenWindow(kLeft, kTop, kWidth, kHeight, set[0], kStyleFrameShadow);
  video_.WriteAt(CentreCopy(title, kTitleWidth), kTitleColumn, kTop, set);  // a longer one is not cut
  const std::string rule(kCells, '\xC4');
  video_.WriteAt("\xDA" + rule + "\xBF", kBarColumn, kBarRow - 1, set);
  video_.WriteAt("\xB3" + std::string(kCells, ' ') + "\xB3", kBarColumn, kBarRow, set);
  video_.WriteAt("\xC0" + rule + "\xD9", kBarColumn, kBarRow + 1, set);
}

void ProgressBox::Step(int step) {
  const AttributeSet set = attributes_.AttributeGroup(kGroupProgress);
  const std::string cell(1, static_cast<char>(kCellChar));
  // With kFromLastStep, step 8 after step 5 shades cells 5 to 8; step 3 after step 10 leaves the
  // loop without a pass.
  const int first = fill_ == Fill::kCell ? step : last_step_;
  for (int i = first; i <= step; ++i) video_.WriteAt(cell, kBarColumn + 1 + i, kBarRow, set);
  last_step_ = step;
  if (display_ != nullptr && titled_) display_->MaybeFlush();
}

void ProgressBox::Close() {
  titled_ = false;
  video_.CloseWindow();
}

}  // namespace console
