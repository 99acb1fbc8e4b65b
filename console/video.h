// VideoU, the text-screen unit: writes characters and attributes straight
// into the 80 x 25 cell buffer of host::Screen, draws framed and shadowed
// windows, keeps the stack of up to 20 windows with the screen contents and
// cursor they cover, writes strings with the "~A".."~D" attribute markup,
// and offers the kit's cursor operations. It owns the window stack and the
// current attribute set.
//
// Screen addressing is linear, as in video memory: cell (x, y) is cell
// 80 * y + x, so a position past column 79 runs on into the next row. Cells
// outside the 2,000 screen cells (below row 24) are neither drawn nor saved.
// Blinking is off: attribute bit 7 means a bright background.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/runtime.h"
#include "host/screen.h"

namespace console {

// Four text attributes A, B, C, D selected in strings by "~A" .. "~D".
using AttributeSet = std::array<uint8_t, 4>;

constexpr AttributeSet kColourDefaultSet = {0x1F, 0x9F, 0xE0, 0x8F};
constexpr AttributeSet kMonoDefaultSet = {0x07, 0x09, 0x70, 0x0F};

// Window styles of OpenWindow.
constexpr uint8_t kStylePlain = 0;
constexpr uint8_t kStyleFrame = 1;
constexpr uint8_t kStyleShadow = 2;
constexpr uint8_t kStyleFrameShadow = 3;

// Frame characters (code page 437).
constexpr uint8_t kFrameTopLeft = 0xD5;
constexpr uint8_t kFrameHorizontal = 0xCD;
constexpr uint8_t kFrameTopRight = 0xB8;
constexpr uint8_t kFrameVertical = 0xB3;
constexpr uint8_t kFrameBottomLeft = 0xD4;
constexpr uint8_t kFrameBottomRight = 0xBE;

class Video {
 public:
  static constexpr int kMaxWindows = 20;

  // Start-up: empty window stack, current attribute set from the adapter
  // type (screen.colour: colour or monochrome defaults).
  Video(host::Screen& screen, host::Runtime& runtime);
  Video(const Video&) = delete;
  Video& operator=(const Video&) = delete;

  // Saves the covered rectangle (interior x, y, w, h plus frame and shadow)
  // with the cursor, fills the interior with blanks in attribute (0 leaves
  // the contents), frames (style 1, 3) and shades (style 2, 3). A 21st
  // window is ignored.
  void OpenWindow(int x, int y, int w, int h, uint8_t attribute, uint8_t style);
  // Restores the newest window's rectangle, cursor shape, then position,
  // and pops it; nothing when no window is open.
  void CloseWindow();
  int WindowCount() const { return static_cast<int>(windows_.size()); }

  // Writes the marked-up string from (x, y) in the attributes of set. y > 24
  // writes "Argh! Y-Coord (y) too big in VideoU!" to standard output and
  // halts with exit code 1.
  void WriteAt(std::string_view s, int x, int y, const AttributeSet& set);
  // WriteAt with the current attribute set; y > 24 gives "Y too big in
  // VideoU!" and exit code 1.
  void WriteAtPlain(std::string_view s, int x, int y);
  // attribute 0 sets only characters; character 0 only attributes.
  void FillRect(uint8_t character, uint8_t attribute, int x, int y, int w, int h);
  // Frame on the border of the rectangle (outer size w, h >= 3).
  void DrawFrame(int x, int y, int w, int h, uint8_t attribute);
  // Darkens the shadow cells right of and below the framed box (x, y, w, h).
  void ShadeRect(int x, int y, int w, int h);
  // The shadow rule for one attribute (1Fh -> 07h, 07h -> 00h, 9Fh -> 17h).
  static uint8_t ShadeAttribute(uint8_t a);

  // Characters shown: markup pairs excluded, a final lone "~" not shown.
  static int VisibleLength(std::string_view s);
  // The characters WriteAt shows of s, markup removed (VisibleLength of s
  // characters).
  static std::string VisibleText(std::string_view s);

  const AttributeSet& current_set() const { return current_set_; }
  // Colour screen (B800h) rather than monochrome (B000h).
  bool colour() const { return screen_.colour; }

  // Kit cursor operations.
  void HiddenCursor() { screen_.cursor_shape = host::Screen::kCursorHidden; }
  void NormalCursor() { screen_.cursor_shape = host::Screen::kCursorNormal; }
  void BlockCursor() { screen_.cursor_shape = host::Screen::kCursorBlock; }
  // Cursor position, 1-based as the kit counts it.
  void GotoXY(int column, int row) {
    screen_.cursor_x = column - 1;
    screen_.cursor_y = row - 1;
  }
  int WhereX() const { return screen_.cursor_x + 1; }
  int WhereY() const { return screen_.cursor_y + 1; }

  host::Screen& screen() { return screen_; }
  host::Runtime& runtime() { return runtime_; }

 private:
  struct Window {
    std::vector<uint8_t> saved;  // w * h cells, 2 bytes each
    int x, y, w, h;
    int cursor_x, cursor_y;
    uint16_t cursor_shape;
  };
  // Sets one cell at linear cell index; ignored outside the screen.
  void PutCell(int index, uint8_t ch, uint8_t attr);
  void WriteMarked(std::string_view s, int x, int y, const AttributeSet& set);

  host::Screen& screen_;
  host::Runtime& runtime_;
  AttributeSet current_set_;
  std::vector<Window> windows_;
};

}  // namespace console
