// The path and character-case unit: national upper-casing of one character,
// DOS path pieces (file name, trailing backslash) and trimming control
// characters. Paths are system strings (code page 437, <= 255).
#pragma once
#include <string>
#include <string_view>

namespace console {

// a-z to A-Z, and the national letters 81h-A7h by the code page table.
char UpCaseChar(char c);
// path + "\" unless path is empty or ends in ":" or "\".
std::string AppendBackslash(std::string_view path);
// Characters after the last ":" or "\" (the whole path without one), at most 64.
std::string FileNamePart(std::string_view path);
// s without leading and trailing characters <= blank.
std::string TrimControl(std::string_view s);

}  // namespace console
