// DOS names and paths as text. See dosname.h.
#include "host/dosname.h"

#include <algorithm>

#include "host/codepage.h"

namespace host {

namespace {

// National upper case of 81h..A7h (index c - 81h).
constexpr unsigned char kNationalUpper[0xA7 - 0x81 + 1] = {
    0x9A, 0x90, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49, 0x49,  // 81-8D
    0x8E, 0x8F, 0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59, 0x99, 0x9A,  // 8E-9A
    0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5, 0x41, 0x4F,  // 9B-A7
};

// 8.3 field form of a pattern or a name: 11 characters, blank-padded; "*"
// fills the rest of its field with "?".
std::string FcbForm(std::string_view s, bool pattern) {
  std::string out(11, ' ');
  // Only the first dot splits the fields. Without one, substr(0, npos) takes the whole text and
  // the extension stays blank.
  size_t dot = s.find('.');
  std::string_view name = s.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  auto fill = [&](std::string_view part, size_t at, size_t width) {
    for (size_t i = 0; i < part.size() && i < width; ++i) {
      if (pattern && part[i] == '*') {
        for (size_t k = i; k < width; ++k) out[at + k] = '?';
        return;
      }
      out[at + i] = AsciiUpper(part[i]);
    }
  };
  fill(name, 0, 8);
  fill(ext, 8, 3);
  return out;
}

bool ValidDosChar(unsigned char c) {
  if (c >= 0x80) return true;  // code page 437 letters and signs
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // Blank and "." are not in this set, so IsValidDosName rejects a second dot: "A.B.C" has the
  // extension "B.C", whose "." fails here.
  return std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

bool DosWildcardMatch(std::string_view pattern, std::string_view name) {
  std::string p = FcbForm(pattern, true);
  std::string n = FcbForm(name, false);
  for (size_t i = 0; i < 11; ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

bool IsValidDosName(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  // Tells "A." (dot, nothing after it) from "A", which has an empty extension too but is valid.
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (char c : base)
    if (!ValidDosChar(static_cast<unsigned char>(c))) return false;
  for (char c : ext)
    if (!ValidDosChar(static_cast<unsigned char>(c))) return false;
  return true;
}

char DosUpCase(char c) {
  // Where char is signed, 84h is negative and would miss the range test, so the comparison and the
  // table index use the unsigned value.
  auto u = static_cast<unsigned char>(c);
  if (u >= 0x81 && u <= 0xA7) return static_cast<char>(kNationalUpper[u - 0x81]);
  return AsciiUpper(c);
}

std::string NationalUpper(std::string_view cp437) {
  std::string out(cp437);
  for (char& c : out) c = DosUpCase(c);
  return out;
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsDosSeparator(char c) { return c == '\\' || c == '/'; }

char SplitDrive(std::string_view* path) {
  // Whatever stands before the colon counts as the drive; the caller decides which drives it
  // accepts.
  if (path->size() >= 2 && (*path)[1] == ':') {
    char d = AsciiUpper((*path)[0]);
    // Advances the caller's view, so "c:\x" leaves "\x".
    path->remove_prefix(2);
    return d;
  }
  return 0;
}

bool SplitLast(std::string_view path, std::string_view* dir_text, std::string_view* last) {
  size_t cut = path.find_last_of("\\/");
  size_t start = cut == std::string_view::npos ? 0 : cut + 1;
  // A drive without a separator still ends the directory text: "C:NAME" splits into "C:" and
  // "NAME". With a separator, the drive already lies before the cut.
  if (cut == std::string_view::npos && path.size() >= 2 && path[1] == ':') start = 2;
  *dir_text = path.substr(0, start);
  *last = path.substr(start);
  // Both outputs are set even when the result is false.
  return !last->empty() && *last != "." && *last != "..";
}

std::string HostComponent(std::string_view dos) {
  return IsAscii(dos) ? std::string(dos) : Cp437ToUtf8(dos);
}

std::string JoinHostPath(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  // Keeps the root from doubling its slash: "/" and "tmp" give "/tmp".
  if (base.back() == '/') return base + name;
  return base + "/" + name;
}

// The pointer may refer to the buffer of dir, so it is valid only while that string lives
// unchanged.
const char* HostDirArg(const std::string& dir) { return dir.empty() ? "." : dir.c_str(); }

bool IsBelow(const std::string& path, const std::string& dir) {
  if (dir.empty()) return path.empty() || path[0] != '/';
  // The root already ends in the slash that the test below looks for after the prefix, so "/tmp"
  // would fail there.
  if (dir == "/") return true;
  // The prefix must end at a component boundary: "/tmp" covers "/tmp/x" but not "/tmpx".
  return path.compare(0, dir.size(), dir) == 0 && (path.size() == dir.size() || path[dir.size()] == '/');
}

}  // namespace host
