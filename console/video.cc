/*
 * Draws text, frames, shadows and windows straight into the screen's cells, two bytes each:
 * character, then attribute. A cell is addressed by one index, and an index off the screen is
 * skipped. Only the index is tested, so an x past the right edge lands in the next row. Windows
 * form a stack: opening saves the covered cells and the cursor, closing puts back those of the
 * newest one.
 */
#include "console/video.h"

#include <new>
#include <string>

namespace console {
namespace {

constexpr int kCols = host::Screen::kCols;
constexpr int kRows = host::Screen::kRows;
constexpr int kCells = host::Screen::kCells;

int CellIndex(int x, int y) { return y * kCols + x; }
bool OnScreen(int index) { return index >= 0 && index < kCells; }

}  // namespace

Video::Video(host::Screen& screen, host::Runtime& runtime)
    : screen_(screen),
      runtime_(runtime),
      current_set_(screen.colour ? kColourDefaultSet : kMonoDefaultSet) {
  windows_.reserve(kMaxWindows);
}

void Video::PutCell(int index, uint8_t ch, uint8_t attr) {
  if (!OnScreen(index)) return;
  screen_.data()[2 * index] = ch;
  screen_.data()[2 * index + 1] = attr;
}

// x, y, w and h give the interior. A frame adds a cell on every side, a shadow one column right
// and one row below: 26 x 4 at (26, 8) with both saves 29 x 7 cells from (25, 7).
void Video::OpenWindow(int x, int y, int w, int h, uint8_t attribute, uint8_t style) {
  if (WindowCount() >= kMaxWindows) return;
  int frame = (style == kStyleFrame || style == kStyleFrameShadow) ? 1 : 0;
  int shadow = (style == kStyleShadow || style == kStyleFrameShadow) ? 1 : 0;
  Window win;
  win.x = x - frame;
  win.y = y - frame;
  win.w = w + 2 * frame + shadow;
  win.h = h + 2 * frame + shadow;
  // A negative size would turn into a huge one in the unsigned product below.
  if (win.w < 0) win.w = 0;
  if (win.h < 0) win.h = 0;
  win.cursor_x = screen_.cursor_x;
  win.cursor_y = screen_.cursor_y;
  win.cursor_shape = screen_.cursor_shape;
  // Only cells on the screen are saved; the rest of the block stays unused.
  try {
    win.saved.assign(2 * static_cast<std::size_t>(win.w) * win.h, 0);
  } catch (const std::bad_alloc&) {
    runtime_.RunError(host::kHeapOverflow, "");
  }
  const uint8_t* cells = screen_.data();
  for (int r = 0; r < win.h; ++r) {
    for (int c = 0; c < win.w; ++c) {
      int index = CellIndex(win.x + c, win.y + r);
      if (!OnScreen(index)) continue;
      std::size_t k = 2 * (static_cast<std::size_t>(r) * win.w + c);
      win.saved[k] = cells[2 * index];
      win.saved[k + 1] = cells[2 * index + 1];
    }
  }
  // The block is saved before anything is drawn, and it includes frame and shadow, so closing
  // restores them too.
  windows_.push_back(std::move(win));
  const Window& e = windows_.back();
  if (attribute != 0) FillRect(' ', attribute, x, y, w, h);
  if (frame) DrawFrame(e.x, e.y, e.w - shadow, e.h - shadow, attribute);
  if (shadow) ShadeRect(e.x, e.y, e.w - 1, e.h - 1);
}

void Video::CloseWindow() {
  if (windows_.empty()) return;
  const Window& e = windows_.back();
  for (int r = 0; r < e.h; ++r) {
    for (int c = 0; c < e.w; ++c) {
      std::size_t k = 2 * (static_cast<std::size_t>(r) * e.w + c);
      // Cells off the screen were saved as zeros; PutCell skips them by the same test.
      PutCell(CellIndex(e.x + c, e.y + r), e.saved[k], e.saved[k + 1]);
    }
  }
  screen_.cursor_shape = e.cursor_shape;
  screen_.cursor_x = e.cursor_x;
  screen_.cursor_y = e.cursor_y;
  windows_.pop_back();
}

// A colour holds until the next mark: "a~Bb~~" writes "a" in set[0], then "b" and "~" in set[1].
void Video::WriteMarked(std::string_view s, int x, int y, const AttributeSet& set) {
  uint8_t attr = set[0];
  int index = CellIndex(x, y);
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<uint8_t>(s[i]);
    if (c == '~') {
      if (i + 1 == s.size()) break;
      c = static_cast<uint8_t>(s[++i]);
      if (c >= 'A' && c <= 'D') {
        attr = set[c - 'A'];
        continue;
      }
    }
    // Only the end is tested here. Before the first cell PutCell drops the character while the
    // index still advances, so the rest of the text keeps its place.
    if (index >= kCells) break;  // cut at the end of the screen
    PutCell(index++, c, attr);
  }
}

void Video::WriteAt(std::string_view s, int x, int y, const AttributeSet& set) {
  if (y > kRows - 1) {
    runtime_.WriteLine("Argh! Y-Coord (" + std::to_string(y) + ") too big in VideoU!");
    runtime_.Halt(1);
  }
  WriteMarked(s, x, y, set);
}

void Video::WriteAtPlain(std::string_view s, int x, int y) {
  if (y > kRows - 1) {
    runtime_.WriteLine("Y too big in VideoU!");
    runtime_.Halt(1);
  }
  WriteMarked(s, x, y, current_set_);
}

// Zero means "leave as it is": attribute 0 writes only characters, character 0 only recolours.
// Attribute is tested first, so with both 0 the character is written.
void Video::FillRect(uint8_t character, uint8_t attribute, int x, int y, int w, int h) {
  uint8_t* cells = screen_.data();
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      int index = CellIndex(x + c, y + r);
      if (!OnScreen(index)) continue;
      if (attribute == 0) {
        cells[2 * index] = character;
      } else if (character == 0) {
        cells[2 * index + 1] = attribute;
      } else {
        cells[2 * index] = character;
        cells[2 * index + 1] = attribute;
      }
    }
  }
}

void Video::DrawFrame(int x, int y, int w, int h, uint8_t attribute) {
  // Below 2 x 2 the corners would fall on each other.
  if (w < 2 || h < 2) return;
  int bottom = y + h - 1;
  PutCell(CellIndex(x, y), kFrameTopLeft, attribute);
  PutCell(CellIndex(x, bottom), kFrameBottomLeft, attribute);
  for (int c = 1; c < w - 1; ++c) {
    PutCell(CellIndex(x + c, y), kFrameHorizontal, attribute);
    PutCell(CellIndex(x + c, bottom), kFrameHorizontal, attribute);
  }
  PutCell(CellIndex(x + w - 1, y), kFrameTopRight, attribute);
  PutCell(CellIndex(x + w - 1, bottom), kFrameBottomRight, attribute);
  for (int r = y + 1; r < bottom; ++r) {
    PutCell(CellIndex(x, r), kFrameVertical, attribute);
    PutCell(CellIndex(x + w - 1, r), kFrameVertical, attribute);
  }
}

// Drops the background, then the bright bit: 1Fh becomes 0Fh, then 07h. From 80h up only the top
// bit goes first, so 9Eh becomes 1Eh, then 16h. A dark colour such as 17h ends as 0.
uint8_t Video::ShadeAttribute(uint8_t a) {
  a = a >= 0x80 ? (a & 0x7F) : (a & 0x0F);
  return a >= 0x08 ? (a & 0xF7) : 0;
}

// The shadow lies outside the rectangle, shifted by one cell. The bottom loop stops before the
// corner, which the first loop has done: shading twice would turn 1Fh into 07h and then 0.
void Video::ShadeRect(int x, int y, int w, int h) {
  uint8_t* cells = screen_.data();
  auto shade = [&](int index) {
    if (OnScreen(index)) cells[2 * index + 1] = ShadeAttribute(cells[2 * index + 1]);
  };
  for (int r = y + 1; r <= y + h; ++r) shade(CellIndex(x + w, r));
  for (int c = x + 1; c <= x + w - 1; ++c) shade(CellIndex(c, y + h));
}

// Must follow the same mark rules as WriteMarked, or lengths taken from it would not match the
// drawn text: "~Bab~~" counts 3.
std::string Video::VisibleText(std::string_view s) {
  // What WriteAt writes: "~A".."~D" show nothing, "~" with any other
  // character shows that character, a final "~" shows nothing.
  std::string shown;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '~') {
      if (i + 1 == s.size()) break;
      char d = s[++i];
      if (d >= 'A' && d <= 'D') continue;
      shown.push_back(d);
      continue;
    }
    shown.push_back(s[i]);
  }
  return shown;
}

int Video::VisibleLength(std::string_view s) { return static_cast<int>(VisibleText(s).size()); }

}  // namespace console
