/*
 * Takes DOS paths apart and rebuilds them by their characters alone, without asking the disk, and
 * searches byte buffers. The functions share no state; ForceExtension depends on HasExtension to
 * find where an extension begins.
 */
#include "console/paths.h"

#include <algorithm>

#include "host/dos.h"

namespace console {
namespace {

bool IsDelimiter(char c) { return c == ':' || c == '\\'; }

}  // namespace

// One table for the whole system: the host's file names fold the same way.
char UpCaseChar(char c) { return host::DosUpCase(c); }

std::string AppendBackslash(std::string_view path) {
  std::string out(path);
  // A path already at 255 characters is returned without the backslash, to keep the system string
  // limit.
  if (!out.empty() && !IsDelimiter(out.back()) && out.size() < 255) out.push_back('\\');
  return out;
}

std::string FileNamePart(std::string_view path) {
  std::size_t last = path.find_last_of(":\\");
  std::string_view name = last == std::string_view::npos ? path : path.substr(last + 1);
  return std::string(name.substr(0, 64));
}

std::string DirectoryPart(std::string_view path) {
  std::size_t last = path.find_last_of(":\\");
  if (last == std::string_view::npos) return {};
  if (last == 0) return std::string(path.substr(0, 1));
  // At a root or drive the delimiter belongs to the directory: "C:\X" has last = 2 after a colon
  // and gives "C:\", while "C:\A\B" has last = 4 and gives "C:\A". last is at least 1 here, so
  // last - 1 is valid.
  if (path[last] == ':' || path[last - 1] == ':') return std::string(path.substr(0, last + 1));
  return std::string(path.substr(0, last));
}

std::string TrimControl(std::string_view s) {
  // Without the cast, letters from 80h up would be negative where char is signed, and would be
  // trimmed.
  auto control = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  std::size_t from = 0, to = s.size();
  while (from < to && control(s[from])) ++from;
  while (to > from && control(s[to - 1])) --to;
  return std::string(s.substr(from, to - from));
}

bool HasExtension(std::string_view name, int& position) {
  std::size_t dot = name.rfind('.');
  // Being 1-based, this is also the length of the name up to and including the dot, which
  // ForceExtension uses.
  position = dot == std::string_view::npos ? 0 : static_cast<int>(dot + 1);
  if (dot == std::string_view::npos) return false;
  std::size_t slash = name.rfind('\\');
  return slash == std::string_view::npos || dot > slash;
}

std::string ForceExtension(std::string_view name, std::string_view extension) {
  int dot = 0;
  std::string out;
  if (HasExtension(name, dot)) {
    out.assign(name.substr(0, static_cast<std::size_t>(dot)));
  } else {
    out.assign(name);
    out.push_back('.');
  }
  out.append(extension);
  if (out.size() > 255) out.resize(255);
  return out;
}

int SearchBytes(const uint8_t* buffer, int buffer_length, const uint8_t* pattern,
                int pattern_length) {
  if (pattern_length <= 0 || buffer_length < pattern_length) return -1;
  const uint8_t* end = buffer + buffer_length;
  const uint8_t* hit = std::search(buffer, end, pattern, pattern + pattern_length);
  return hit == end ? -1 : static_cast<int>(hit - buffer);
}

}  // namespace console
