// The path and character-case unit: national upper-casing of one character,
// DOS path pieces (file name, directory, trailing backslash, extension) and
// a byte-pattern search. Paths are system strings (code page 437, <= 255).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// a-z to A-Z, and the national letters 81h-A7h by the code page table.
char UpCaseChar(char c);
// path + "\" unless path is empty or ends in ":" or "\".
std::string AppendBackslash(std::string_view path);
// Characters after the last ":" or "\" (the whole path without one), at most 64.
std::string FileNamePart(std::string_view path);
// The directory of a path: "" without delimiter; "\" for "\X"; "C:\" for
// "C:\X"; "C:" for "C:X"; "C:\A" for "C:\A\B".
std::string DirectoryPart(std::string_view path);
// s without leading and trailing characters <= blank.
std::string TrimControl(std::string_view s);
// True if name has a "." after its last "\"; position (1-based) of the last ".".
bool HasExtension(std::string_view name, int& position);
// name with its extension replaced, or "." + extension appended.
std::string ForceExtension(std::string_view name, std::string_view extension);
// 0-based offset of the first occurrence of the pattern in the first
// buffer_length bytes; -1 if none or if pattern_length is 0.
int SearchBytes(const uint8_t* buffer, int buffer_length, const uint8_t* pattern,
                int pattern_length);

}  // namespace console
