// The progress box of one return that phases 2 and 3 show while they work
// on it: a window with frame and shadow (interior at column 26, row 8,
// 26 x 4) in the progress group of the active attribute table, the title
// centred in 25 columns at (27, 8), and a bar frame of 24 characters on
// rows 9..11 from column 27 whose 22 cells lie on row 10 (cell n at column
// 28 + n). Owns the drawing of the box and the last step shown.
#pragma once
#include <cstdint>
#include <string_view>

#include "console/attributes.h"
#include "console/video.h"

namespace host {
class Display;
}

namespace console {

class ProgressBox {
 public:
  static constexpr int kLeft = 26, kTop = 8, kWidth = 26, kHeight = 4;
  static constexpr int kTitleColumn = 27, kTitleWidth = 25;
  static constexpr int kBarColumn = 27, kBarRow = 10, kCells = 22;
  static constexpr uint8_t kCellChar = 0xB1;  // "▒"

  // What a step shades: kCell the one cell of the step (phase 3);
  // kFromLastStep the cells from the last step up to the step, none when it
  // is below the last one (phase 2).
  enum class Fill { kCell, kFromLastStep };

  // display (optional) is brought up to date after each step, at most
  // every 50 ms, so that the bar is seen moving; a box opened with an empty
  // title (the one between two returns) is not sent: the terminal keeps
  // showing the last return's box until the next one's title is drawn.
  ProgressBox(Video& video, const Attributes& attributes, Fill fill, host::Display* display = nullptr);
  ProgressBox(const ProgressBox&) = delete;
  ProgressBox& operator=(const ProgressBox&) = delete;

  // Opens the box (a new window) and draws the title and an empty bar.
  void Open(std::string_view title);
  // Shades the bar for `step` (see Fill) and makes it the last step.
  void Step(int step);
  // Closes the box (the newest window), restoring what it covered.
  void Close();
  int last_step() const { return last_step_; }

 private:
  Video& video_;
  const Attributes& attributes_;
  Fill fill_;
  host::Display* display_;
  int last_step_ = 0;
  bool titled_ = false;
};

}  // namespace console
