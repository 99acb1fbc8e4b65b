// The title window every phase opens at the top of its screen: a framed
// window with a shadow over columns 1..77 of rows 1..3, the title centred
// on row 2 in the title colours. Owns that geometry.
#pragma once
#include <string_view>

#include "console/attributes.h"
#include "console/video.h"

namespace console {

void ShowTitleWindow(Video& video, const Attributes& attributes, std::string_view title);

}  // namespace console
