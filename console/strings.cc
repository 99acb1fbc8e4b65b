/*
 * Edits byte strings in place under a 255-character ceiling, and searches, compares and copies
 * parts of them. Widths and maxima are clamped by Limit and most 1-based positions are turned into
 * indexes by Index, so odd arguments are bent into range instead of being reported. The padding
 * functions leave a string that is already long enough as it is, and the searching and copying
 * ones leave their source untouched.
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

// The result is a view into s and must not outlive its characters. A count that runs past the end
// is cut by substr.
std::string_view Range(std::string_view s, int start, int count) {
  std::size_t from = Index(start);
  if (from >= s.size() || count <= 0) return {};
  return s.substr(from, static_cast<std::size_t>(count));
}

}  // namespace

void UpperCaseText(std::string& s) {
  for (char& c : s) c = host::AsciiUpper(c);
}

// "ab" in width 7 lacks five characters: two go left and three right, so an odd one lands on the
// right.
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

void TrimLeftChar(std::string& s, char c) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == c) ++i;
  s.erase(0, i);
}

void TrimRightChar(std::string& s, char c) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == c) --n;
  s.resize(n);
}

// Joins head, t and tail, each cut to the room the parts before it left. Inserting "XY" into "abc"
// at 2 with maximum 4, the head "a" leaves 3, "XY" leaves 1, and the tail gives only "b": "aXYb".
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
  s = std::move(result);
}

void AppendText(std::string& s, std::string_view t, int maximum) {
  std::size_t max = Limit(maximum);
  if (s.size() < max) s.append(t.substr(0, max - s.size()));
}

void AssignText(std::string& s, std::string_view t) { s.assign(t.substr(0, kMaxText)); }

void OverwriteText(std::string& s, std::string_view t, int position) {
  std::size_t at = Index(position);
  if (at >= static_cast<std::size_t>(kMaxText)) return;
  if (s.size() < at) s.append(at - s.size(), ' ');
  // Cutting t first keeps at + t.size() within 255 for the resize and the copy below. Position 250
  // is index 249 and leaves room for 6 characters.
  t = t.substr(0, kMaxText - at);
  // Growing s may move its storage, so t must not point into s.
  if (s.size() < at + t.size()) s.resize(at + t.size(), ' ');
  std::memcpy(s.data() + at, t.data(), t.size());
  if (s.size() > static_cast<std::size_t>(kMaxText)) s.resize(kMaxText);
}

void FillText(std::string& s, char c, int count) { s.assign(Limit(count), c); }

int CountChar(std::string_view s, char c) {
  return static_cast<int>(std::count(s.begin(), s.end(), c));
}

int PosOfNth(std::string_view s, char c, int n) {
  if (n <= 0) return 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The character is tested first, so n goes down only on a match.
    if (s[i] == c && --n == 0) return static_cast<int>(i + 1);
  }
  return 0;
}

int CompareText(std::string_view s1, std::string_view s2, int start1, int start2, int count) {
  std::string_view a = Range(s1, start1, count);
  std::string_view b = Range(s2, start2, count);
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Compared as unsigned bytes, so that characters from 80h up sort after the ASCII ones
    // whatever the sign of char.
    auto x = static_cast<unsigned char>(host::AsciiLower(a[i]));
    auto y = static_cast<unsigned char>(host::AsciiLower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// count limits the replacements made, not the characters looked at.
void ReplaceChar(std::string& s, char from, char to, int start, int count) {
  for (std::size_t i = Index(start); i < s.size() && count > 0; ++i) {
    if (s[i] == from) {
      s[i] = to;
      --count;
    }
  }
}

void ReplaceText(std::string& s, std::string_view old, std::string_view new_text, int start,
                 int count, int maximum, bool case_blind) {
  // An empty pattern would match everywhere without end: nothing to replace.
  if (old.empty()) return;
  std::size_t max = Limit(maximum);
  std::size_t i = Index(start);
  while (count > 0 && i + old.size() <= s.size()) {
    std::string_view here = std::string_view(s).substr(i, old.size());
    bool match = case_blind ? host::AsciiEqualNoCase(here, old) : here == old;
    if (!match) {
      ++i;
      continue;
    }
    // Each replacement changes the length by the same amount, so when one does not fit, no later
    // one would. Turning "a" into "xyz" in "a-a-a" with maximum 9 gives lengths 7 and 9, then
    // stops before 11.
    if (s.size() - old.size() + new_text.size() > max) break;
    s.replace(i, old.size(), new_text);
    // Going on behind the inserted text keeps a new_text that contains old from being matched
    // again.
    i += new_text.size();
    --count;
  }
}

std::string WordOf(std::string_view s, int n) {
  std::size_t i = 0;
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

// The length is tested before the byte is read, so a buffer without a zero byte will do if it
// holds maximum characters.
std::string ZeroTermToText(const char* chars, int maximum) {
  std::string out;
  if (chars == nullptr) return out;
  std::size_t max = Limit(maximum);
  while (out.size() < max && chars[out.size()] != '\0') out.push_back(chars[out.size()]);
  return out;
}

void DeleteText(std::string& s, int position, int count) {
  if (position <= 0) {
    position = 1;
    // A position of 0 or less uses up one of the count: deleting 2 from position 0 removes just
    // the first character.
    --count;
  }
  std::size_t at = static_cast<std::size_t>(position - 1);
  if (count <= 0 || at >= s.size()) return;
  s.erase(at, static_cast<std::size_t>(count));
}

std::string CopyText(std::string_view s, int position, int count) {
  return std::string(Range(s, position, count));
}

std::string CentreCopy(std::string_view s, int width) {
  std::string out(s.substr(0, kMaxText));
  CentreText(out, ' ', width);
  return out;
}

}  // namespace console
