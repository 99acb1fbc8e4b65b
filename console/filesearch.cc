// File search. See filesearch.h.
#include "console/filesearch.h"

#include <vector>

#include "host/ascii.h"

namespace console {

namespace {

bool EndsWithExe(std::string_view name) {
  if (name.size() < 5) return false;
  std::string_view ext = name.substr(name.size() - 4);
  return ext[0] == '.' && host::AsciiEqualNoCase(ext.substr(1), "EXE") &&
         name[name.size() - 5] != '\\' && name[name.size() - 5] != '/';
}

// Directory part of a path + separator, e.g. "/opt/tax/bin/x" -> "/opt/tax/bin/".
std::string DirectoryOf(std::string_view path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::string JoinEntry(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/' && out.back() != '\\' && out.back() != ':') out += '/';
  out += name;
  return out;
}

}  // namespace

bool FileSearch::FileExists(std::string_view name) {
  if (name.empty()) return false;
  uint8_t attr = 0;
  return dos_.GetAttr(name, &attr) == host::dos_error::kOk;
}

bool FileSearch::ProgramAt(const std::string& candidate, std::string* found) {
  if (dos_.IsExecutable(candidate)) {
    *found = candidate;
    return true;
  }
  if (EndsWithExe(candidate)) {
    std::string bare = candidate.substr(0, candidate.size() - 4);
    if (dos_.IsExecutable(bare)) {
      *found = bare;
      return true;
    }
  }
  return false;
}

bool FileSearch::FindOnPath(std::string_view name, std::string* full) {
  *full = std::string(name);
  if (name.empty()) return false;
  std::string given(name);
  // A name with a directory part is looked for there only.
  if (given.find_first_of("/\\:") != std::string::npos) {
    if (ProgramAt(given, full)) return true;
    *full = given;
    return false;
  }
  // A bare name is not looked for in the current directory first, as DOS
  // did: a file planted there among the data would run instead of the
  // installed program.
  // 1. The running program's own directory.
  std::string own = dos_.OwnProgramPath();
  if (!own.empty() && ProgramAt(JoinEntry(DirectoryOf(own), given), full)) return true;
  // 2. Each non-empty entry of PATH, in order.
  std::string path = dos_.GetEnv("PATH");
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    if (end > start && ProgramAt(JoinEntry(path.substr(start, end - start), given), full))
      return true;
    start = end + 1;
  }
  *full = given;
  return false;
}

}  // namespace console
