// Test helper for the screen units: a scripted key source that records a
// copy of the screen each time a key is read, so that a test can check what
// a box looked like while it waited.
#pragma once
#include <string>
#include <vector>

#include "host/keys.h"
#include "host/screen.h"

namespace console {

class SnapshotKeys : public host::ScriptedKeys {
 public:
  explicit SnapshotKeys(const host::Screen& screen) : screen_(screen) {}

  host::Key ReadKey() override {
    std::vector<uint8_t> cells(screen_.data(), screen_.data() + 2 * host::Screen::kCells);
    snapshots.push_back(std::move(cells));
    return host::ScriptedKeys::ReadKey();
  }

  // Character and attribute of a cell in snapshot i.
  uint8_t Char(size_t i, int x, int y) const { return snapshots.at(i)[2 * (y * 80 + x)]; }
  uint8_t Attr(size_t i, int x, int y) const { return snapshots.at(i)[2 * (y * 80 + x) + 1]; }
  std::string Text(size_t i, int x, int y, int n) const {
    std::string s;
    for (int k = 0; k < n; ++k) s.push_back(static_cast<char>(Char(i, x + k, y)));
    return s;
  }

  std::vector<std::vector<uint8_t>> snapshots;

 private:
  const host::Screen& screen_;
};

}  // namespace console
