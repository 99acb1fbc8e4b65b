/*
 * Collects small helpers for trimming, argument lookup, character sets, buffer searches and byte
 * moves. SwitchIndex and FirstOtherThan return 1-based positions with 0 for none, while the Find
 * functions, which share FindIn, return 0-based indexes with -1 for none.
 */
#include "console/utility.h"

#include "host/ascii.h"

namespace console {
namespace {

// Looks at from (a negative one counts as 0) up to but not including to; the caller vouches that
// the buffer reaches that far.
template <typename T, typename V>
int FindIn(V value, const T* buffer, int from, int to) {
  if (buffer == nullptr) return -1;
  for (int i = from < 0 ? 0 : from; i < to; ++i) {
    if (buffer[i] == static_cast<T>(value)) return i;
  }
  return -1;
}

}  // namespace

std::string TrimSpaces(std::string_view s) {
  std::size_t from = s.find_first_not_of(' ');
  if (from == std::string_view::npos) return {};
  std::size_t to = s.find_last_not_of(' ');
  return std::string(s.substr(from, to - from + 1));
}

int SwitchIndex(std::string_view sw, const std::vector<std::string>& args) {
  std::string wanted = host::AsciiUpper(sw);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (host::AsciiUpper(args[i]) == wanted) return static_cast<int>(i + 1);
  }
  return 0;
}

bool InSet(const CharSet& set, uint8_t c) { return set.test(c); }

int CountInSet(std::string_view s, const CharSet& set) {
  int n = 0;
  for (char c : s) n += set.test(static_cast<unsigned char>(c)) ? 1 : 0;
  return n;
}

// position is 0-based but the result 1-based, so passing a result back in goes on after the
// character found: "aab" without "a" from 0 gives 3.
int FirstOtherThan(std::string_view s, char c, int position) {
  for (std::size_t i = position < 0 ? 0 : static_cast<std::size_t>(position); i < s.size(); ++i) {
    if (s[i] != c) return static_cast<int>(i + 1);
  }
  return 0;
}

std::string IntToText(int32_t value) { return std::to_string(value); }

int FindByte(uint8_t value, const uint8_t* buffer, int from, int to) {
  return FindIn(value, buffer, from, to);
}

int FindWord(uint16_t value, const uint16_t* buffer, int from, int to) {
  return FindIn(value, buffer, from, to);
}

int FindLong(int32_t value, const int32_t* buffer, int from, int to) {
  return FindIn(value, buffer, from, to);
}

void MoveBytes(const void* source, void* destination, std::size_t count) {
  auto* from = static_cast<const uint8_t*>(source);
  auto* to = static_cast<uint8_t*>(destination);
  // Copies upwards byte by byte, so a destination one byte above the source repeats the first byte
  // throughout.
  for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
}

// With limit 3, the values 2, 3, 4 become 3, 4, 4.
void BumpUpTo(uint16_t* buffer, uint16_t limit, int from, int to) {
  if (buffer == nullptr) return;
  for (int i = from < 0 ? 0 : from; i < to; ++i) {
    if (buffer[i] <= limit) ++buffer[i];
  }
}

void ErrorSound() {}

}  // namespace console
