// A private scratch directory for the tools: created empty with access for
// the owner only under $TMPDIR (or /tmp), removed with everything in it
// when the object goes.
#pragma once
#include <string>

#include "host/dos.h"

namespace tools {

class ScratchDir {
 public:
  ScratchDir();  // on host::HostDos()
  explicit ScratchDir(host::Dos& dos);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  bool ok() const { return !path_.empty(); }
  // Host path of the directory; empty when it could not be created.
  const std::string& path() const { return path_; }

 private:
  host::Dos& dos_;
  std::string path_;
};

}  // namespace tools
