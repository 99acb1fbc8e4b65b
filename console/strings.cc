/*
 * Pads, trims, edits and searches strings that are treated as at most 255 characters long. Widths
 * and maxima are first clamped to 0..255 and positions turned into indexes from 0, so negative
 * arguments never reach the unsigned arithmetic. The padding functions leave a string alone when
 * it is already wide enough.
 */
#include "console/strings.h"

#include <algorithm>
#include <cstring>

#include "host/ascii.h"

namespace console {
namespace {

// A width or maximum as a length a system string can take.
std::size_t Limit(int n) { return static_cast<std::size_t>(std::clamp(n, 0, kMaxText)); }

// A 1-based position (0 counts as 1) as a 0-based index.
std::size_t Index(int position) { return position <= 1 ? 0 : static_cast<std::size_t>(position - 1); }

}  // namespace

void UpperCaseText(std::string& s) {
  for (char& c : s) c = host::AsciiUpper(c);
}

// An odd gap puts the extra character on the right: "ab" in 7 misses 5, so 2 go left and 3 right.
void CentreText(std::string& s, char fill, int width) {
  std::size_t w = Limit(width);
  if (s.size() >= w) return;
  std::size_t missing = w - s.size();
  std::size_t left = missing / 2;
  s.insert(0, left, fill);
  s.append(missing - left, fill);
}

void RightAlignText(std::string& s, char fill, int width) {
  std::size_t w = Limit(width);
  if (s.size() < w) s.insert(0, w - s.size(), fill);
}

void PadRight(std::string& s, char fill, int width) {
  std::size_t w = Limit(width);
  if (s.size() < w) s.append(w - s.size(), fill);
}

void TrimRightChar(std::string& s, char c) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == c) --n;
  s.resize(n);
}

// Room is given to the head, then t, then the tail. "XY" into "abc" at 2 with maximum 4: head "a"
// leaves 3, "XY" leaves 1, the tail gives "b", result "aXYb".
void InsertText(std::string_view t, std::string& s, int position, int maximum) {
  std::size_t max = Limit(maximum);
  std::size_t at = std::min(Index(position), s.size());
  std::string head = s.substr(0, std::min(at, max));
  std::string_view tail = std::string_view(s).substr(at);
  std::size_t room = max - head.size();
  std::string_view t_kept = t.substr(0, room);
  room -= t_kept.size();
  std::string result = head;
  result.append(t_kept);
  result.append(tail.substr(0, room));
  // Assigned last, because tail still points into s.
  s = std::move(result);
}

void OverwriteText(std::string& s, std::string_view t, int position) {
  std::size_t at = Index(position);
  // Also keeps kMaxText - at below from wrapping around.
  if (at >= static_cast<std::size_t>(kMaxText)) return;
  if (s.size() < at) s.append(at - s.size(), ' ');
  t = t.substr(0, kMaxText - at);
  if (s.size() < at + t.size()) s.resize(at + t.size(), ' ');
  std::memcpy(s.data() + at, t.data(), t.size());
  if (s.size() > static_cast<std::size_t>(kMaxText)) s.resize(kMaxText);
}

int CountChar(std::string_view s, char c) {
  return static_cast<int>(std::count(s.begin(), s.end(), c));
}

// Only a replacement uses up count; other characters are passed over freely.
void ReplaceChar(std::string& s, char from, char to, int start, int count) {
  for (std::size_t i = Index(start); i < s.size() && count > 0; ++i) {
    if (s[i] == from) {
      s[i] = to;
      --count;
    }
  }
}

std::string WordOf(std::string_view s, int n) {
  std::size_t i = 0;
  // With n of 0 or less the loop never runs and the result is empty.
  for (int word = 1; n > 0; ++word) {
    while (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size()) return {};
    std::size_t end = s.find(' ', i);
    if (end == std::string_view::npos) end = s.size();
    if (word == n) return std::string(s.substr(i, end - i));
    i = end;
  }
  return {};
}

std::string CentreCopy(std::string_view s, int width) {
  std::string out(s.substr(0, kMaxText));
  CentreText(out, ' ', width);
  return out;
}

}  // namespace console
