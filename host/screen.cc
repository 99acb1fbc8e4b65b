/*
 * Fills the cell buffer with plain blanks and reads rows back as text; a row outside 0 to 24 reads
 * as an empty string.
 */
#include "host/screen.h"

#include "host/codepage.h"

namespace host {

Screen::Screen() {
  for (int i = 0; i < kCells; ++i) {
    cells_[2 * i] = ' ';
    cells_[2 * i + 1] = kPlainAttribute;
  }
}

std::string Screen::RowText(int y) const {
  std::string s;
  if (y < 0 || y >= kRows) return s;
  s.reserve(kCols);
  for (int x = 0; x < kCols; ++x) s.push_back(static_cast<char>(Char(x, y)));
  return s;
}

std::string Screen::RowUtf8(int y) const { return Cp437ToUtf8(RowText(y)); }

}  // namespace host
