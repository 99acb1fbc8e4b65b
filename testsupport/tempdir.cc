#include "testsupport/tempdir.h"

#include <stdlib.h>

#include <vector>

namespace testsupport {

TempDir::TempDir(std::string_view prefix, Cwd cwd) {
  const char* tmp = ::getenv("TMPDIR");
  std::string pattern = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  pattern += "/" + std::string(prefix) + "_XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) return;
  path_ = name.data();
  if (cwd == Cwd::kEnter) {
    std::error_code ec;
    old_cwd_ = std::filesystem::current_path(ec);
    std::filesystem::current_path(path_, ec);
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!old_cwd_.empty()) std::filesystem::current_path(old_cwd_, ec);
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(std::string_view name) const { return path_ + "/" + std::string(name); }

}  // namespace testsupport
