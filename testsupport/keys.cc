/*
 * Copies the screen at each key read and turns the copies back into text a test can compare.
 * TestKeys passes keys on from the script until it is used up, then gives Enter if that was asked
 * for.
 */
#include "testsupport/keys.h"

#include <algorithm>

namespace testsupport {

ScreenShot::ScreenShot(const host::Screen& screen) {
  // A copy, so later drawing on the screen does not change the shot.
  std::copy(screen.data(), screen.data() + cells_.size(), cells_.begin());
}

std::string ScreenShot::Text(int x, int y, int n) const {
  std::string s;
  for (int k = 0; k < n; ++k) s.push_back(static_cast<char>(Char(x + k, y)));
  return s;
}

std::string ScreenShot::Rows() const {
  std::string s;
  for (int y = 0; y < host::Screen::kRows; ++y) s += Row(y) + "\n";
  return s;
}

std::string ScreenShot::Line(int y) const {
  const std::string s = Row(y);
  auto frame = [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u == ' ' || u == 0 || u == 0xB3 || u == 0xCD || u == 0xD5 || u == 0xB8 || u == 0xD4 ||
           u == 0xBE;
  };
  // Trims only from both ends; a blank or frame character between two words stays.
  size_t a = 0, b = s.size();
  while (a < b && frame(s[a])) ++a;
  while (b > a && frame(s[b - 1])) --b;
  return s.substr(a, b - a);
}

std::vector<std::string> ScreenShot::BoxLines() const {
  std::vector<std::string> out;
  for (int y = 0; y < host::Screen::kRows; ++y)
    if (std::string l = Line(y); !l.empty()) out.push_back(std::move(l));
  return out;
}

std::vector<std::string> TestKeys::Screens() const {
  std::vector<std::string> out;
  for (const ScreenShot& s : shots_) out.push_back(s.Rows());
  return out;
}

bool TestKeys::KeyPressed() { return Done() || ScriptedKeys::KeyPressed(); }

host::Key TestKeys::ReadKey() {
  // Taken before the key is fetched, so the shot is kept even when the script is empty and the
  // read throws.
  if (screen_ != nullptr) shots_.emplace_back(*screen_);
  if (Done()) return kEnter;
  const host::Key k = ScriptedKeys::ReadKey();
  if (auto it = hooks_.find(k.word); it != hooks_.end()) {
    // Moved out and erased before it runs, so the action can register a new one for the same key
    // without it being erased afterwards.
    auto action = std::move(it->second);
    hooks_.erase(it);
    action();
  }
  return k;
}

host::Key TestKeys::PeekKey() { return Done() ? kEnter : ScriptedKeys::PeekKey(); }

}  // namespace testsupport
