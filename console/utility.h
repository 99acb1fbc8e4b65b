// The utility unit: trimming blanks and the error sound.
#pragma once
#include <string>
#include <string_view>

namespace console {

// s without leading and trailing blanks.
std::string TrimSpaces(std::string_view s);
// The error sound of sound kind 0: silent.
void ErrorSound();

}  // namespace console
