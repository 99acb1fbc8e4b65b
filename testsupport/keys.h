// Keys for tests: host::ScriptedKeys that can keep a copy of the screen
// each time the program reads a key (what a box showed while it waited),
// run a test's action when a given key is read (to look at the screen or
// type ahead then), and, once the script is used up, answer every wait
// with Enter instead of stopping the program.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/keys.h"
#include "host/screen.h"

namespace testsupport {

// The 80 x 25 cells of the screen at one moment.
class ScreenShot {
 public:
  explicit ScreenShot(const host::Screen& screen);

  uint8_t Char(int x, int y) const { return cells_[2 * (y * host::Screen::kCols + x)]; }
  uint8_t Attr(int x, int y) const { return cells_[2 * (y * host::Screen::kCols + x) + 1]; }
  // n characters from (x, y) on.
  std::string Text(int x, int y, int n) const;
  // Row y as the screen's RowText gives it.
  std::string Row(int y) const { return Text(0, y, host::Screen::kCols); }
  // Every row, each ended by "\n".
  std::string Rows() const;
  // Row y without the blanks and the frame characters of a box around it.
  std::string Line(int y) const;
  // The rows that hold more than blanks and frame, as Line gives them, top
  // to bottom: the lines of the box shown.
  std::vector<std::string> BoxLines() const;

 private:
  std::array<uint8_t, 2 * host::Screen::kCells> cells_;
};

class TestKeys : public host::ScriptedKeys {
 public:
  TestKeys() = default;
  // Keeps a ScreenShot of `screen` at every ReadKey.
  explicit TestKeys(const host::Screen& screen) : screen_(&screen) {}

  // Runs `action` once, just after the key `word` is read.
  void OnRead(uint16_t word, std::function<void()> action) { hooks_[word] = std::move(action); }
  // When the script is used up, every wait is answered with Enter.
  void AnswerEnterWhenDone() { enter_when_done_ = true; }

  const std::vector<ScreenShot>& shots() const { return shots_; }
  const ScreenShot& shot(size_t i) const { return shots_.at(i); }
  // The screen text (ScreenShot::Rows) of every shot.
  std::vector<std::string> Screens() const;

  bool KeyPressed() override;
  host::Key ReadKey() override;
  host::Key PeekKey() override;

 private:
  static constexpr host::Key kEnter{0x1C0D, 0};
  bool Done() const { return enter_when_done_ && Remaining() == 0; }

  const host::Screen* screen_ = nullptr;
  std::vector<ScreenShot> shots_;
  std::map<uint16_t, std::function<void()>> hooks_;
  bool enter_when_done_ = false;
};

}  // namespace testsupport
