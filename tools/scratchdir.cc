#include "tools/scratchdir.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace tools {

ScratchDir::ScratchDir() {
  const char* env = getenv("TMPDIR");
  std::string base = env != nullptr && *env != '\0' ? env : "/tmp";
  std::string tmpl = base + "/taxtool-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) != nullptr) path_ = buf.data();  // mode 0700
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace tools
