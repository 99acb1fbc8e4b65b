// The status line of screen row 24 and its progress indicator: an
// 80-character line, its attribute set (status group of the active table)
// and a visible flag (false at start-up, and no program sets it).
#pragma once
#include <string>

#include "console/attributes.h"
#include "console/video.h"

namespace console {

constexpr int kProgressCalculating = 0;  // "Calculating"
constexpr int kProgressDone = 1;         // "    Done   "
constexpr int kProgressBlank = 2;        // eleven blanks

class StatusLine {
 public:
  StatusLine(Video& video, const Attributes& attributes);
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  // Puts the kind's text into the line at position 68 (columns 67-77) and
  // redraws the line on row 24 when it is visible.
  void ShowProgress(int kind);
  const std::string& line() const { return line_; }
  bool visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }

 private:
  Video& video_;
  const Attributes& attributes_;
  std::string line_;
  bool visible_ = false;
};

}  // namespace console
