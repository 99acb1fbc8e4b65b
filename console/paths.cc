#include "console/paths.h"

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

std::string TrimControl(std::string_view s) {
  // Without the cast, letters from 80h up would be negative where char is signed, and would be
  // trimmed.
  auto control = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  std::size_t from = 0, to = s.size();
  while (from < to && control(s[from])) ++from;
  while (to > from && control(s[to - 1])) --to;
  return std::string(s.substr(from, to - from));
}

}  // namespace console
