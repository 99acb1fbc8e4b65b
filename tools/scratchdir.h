// A private scratch directory for the tools: created empty with access for
// the owner only under $TMPDIR (or /tmp), removed with everything in it
// when the object goes. The tools' one direct use of the host file system,
// beside host/ which offers no directory creation.
#pragma once
#include <string>

namespace tools {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  bool ok() const { return !path_.empty(); }
  // Host path of the directory; empty when it could not be created.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace tools
