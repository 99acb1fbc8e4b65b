// The 80 x 25 text screen as cells of (code page 437 character, attribute):
// the stand-in for video memory and the single source of truth for what is
// shown. Tests read it; a Display back end shows it on a terminal.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

class Screen {
 public:
  static constexpr int kCols = 80;
  static constexpr int kRows = 25;
  static constexpr int kCells = kCols * kRows;
  // Cursor shapes (start scan line << 8 | end scan line); start 20h hides it.
  static constexpr uint16_t kCursorHidden = 0x2000;
  static constexpr uint16_t kCursorNormal = 0x0607;
  static constexpr uint16_t kCursorBlock = 0x0507;
  // The attribute of a plain cell: light grey on black.
  static constexpr uint8_t kPlainAttribute = 0x07;

  Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Raw buffer: 2 bytes a cell, character then attribute, row r at 160*r.
  uint8_t* data() { return cells_.data(); }
  const uint8_t* data() const { return cells_.data(); }

  uint8_t Char(int x, int y) const { return cells_[Index(x, y)]; }
  uint8_t Attr(int x, int y) const { return cells_[Index(x, y) + 1]; }
  void Set(int x, int y, uint8_t ch, uint8_t attr) {
    cells_[Index(x, y)] = ch;
    cells_[Index(x, y) + 1] = attr;
  }
  static bool Inside(int x, int y) { return x >= 0 && x < kCols && y >= 0 && y < kRows; }

  // Characters of one row (code page 437 bytes), and as UTF-8 for tests.
  std::string RowText(int y) const;
  std::string RowUtf8(int y) const;

  // Cursor: 0-based column and row, and its shape.
  int cursor_x = 0;
  int cursor_y = 0;
  uint16_t cursor_shape = kCursorNormal;
  // Colour screen (the B800h case) or monochrome (B000h).
  bool colour = true;

 private:
  static int Index(int x, int y) { return 2 * (y * kCols + x); }
  std::array<uint8_t, 2 * kCells> cells_;
};

}  // namespace host
