/*
 * Cuts blanks, and no other characters, from both ends; a string of blanks becomes empty.
 */
#include "console/utility.h"

namespace console {

std::string TrimSpaces(std::string_view s) {
  std::size_t from = s.find_first_not_of(' ');
  if (from == std::string_view::npos) return {};
  std::size_t to = s.find_last_not_of(' ');
  return std::string(s.substr(from, to - from + 1));
}

void ErrorSound() {}

}  // namespace console
