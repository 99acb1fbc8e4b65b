/*
 * Writes progress texts into a stored 80-character line and draws that line only while it is
 * visible.
 */
#include "console/progress.h"

#include "console/strings.h"

namespace console {

StatusLine::StatusLine(Video& video, const Attributes& attributes)
    : video_(video), attributes_(attributes), line_(80, ' ') {}

void StatusLine::ShowProgress(int kind) {
  // All three are eleven characters long, so each one fully covers the text before it.
  static constexpr const char* kTexts[] = {"Calculating", "    Done   ", "           "};
  if (kind < 0 || kind > 2) return;
  OverwriteText(line_, kTexts[kind], 68);
  if (visible_) video_.WriteAt(line_, 0, 24, attributes_.AttributeGroup(kGroupStatusLine));
}

}  // namespace console
