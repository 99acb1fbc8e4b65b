// A fresh temporary directory for a test: created empty with access for
// the owner only under $TMPDIR (or /tmp), removed with everything in it
// when the object goes; with Cwd::kEnter also the working directory while
// it lives (the one before is restored). A directory that could not be
// created has an empty path, and nothing is removed for it.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

class TempDir {
 public:
  enum class Cwd { kKeep, kEnter };

  explicit TempDir(std::string_view prefix = "zv_test", Cwd cwd = Cwd::kKeep);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string File(std::string_view name) const;

 private:
  std::string path_;
  std::filesystem::path old_cwd_;  // empty unless entered
};

}  // namespace testsupport
