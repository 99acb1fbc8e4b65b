/*
 * Builds a prefix under TMPDIR and asks for a temporary directory; a failure leaves the path
 * empty, so the destructor removes nothing.
 */
#include "tools/scratchdir.h"

namespace tools {

ScratchDir::ScratchDir() : ScratchDir(host::HostDos()) {}

ScratchDir::ScratchDir(host::Dos& dos) : dos_(dos) {
  std::string base = dos_.GetEnv("TMPDIR");
  if (base.empty()) base = "/tmp";
  if (base.back() != '/') base += '/';
  if (dos_.MakeTempDirectory(base + "taxtool-", &path_) != 0) path_.clear();  // mode 0700
}

ScratchDir::~ScratchDir() {
  if (!path_.empty()) dos_.RemoveTree(path_);
}

}  // namespace tools
