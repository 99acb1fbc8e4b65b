/*
 * Opens a framed window and writes the title on row 2, centred in 76 columns.
 */
#include "console/titlewindow.h"

#include "console/strings.h"

namespace console {

void ShowTitleWindow(Video& video, const Attributes& attributes, std::string_view title) {
  const AttributeSet set = attributes.AttributeGroup(kGroupTitle);
  video.OpenWindow(1, 1, 77, 3, set[0], kStyleFrameShadow);
  video.WriteAt(CentreCopy(title, 76), 2, 2, set);
}

}  // namespace console
