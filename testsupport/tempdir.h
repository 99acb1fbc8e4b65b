// A fresh temporary directory for a test: created empty with access for
// the owner only under $TMPDIR (or /tmp), removed with everything in it
// when the object goes; with Cwd::kEnter also the working directory while
// it lives (the one before is restored). A directory that could not be
// created has an empty path, and nothing is removed for it. Also whole-file
// reads and writes for the tests' own files.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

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

  // The file `name` in the directory, written whole (replacing what was
  // there), read whole (empty when missing) and looked for.
  void Write(std::string_view name, const Bytes& bytes) const;
  Bytes Read(std::string_view name) const;
  bool Exists(std::string_view name) const;

 private:
  std::string path_;
  std::filesystem::path old_cwd_;  // empty unless entered
};

// A TempDir that is the working directory while it lives; the test fails
// when it cannot be created.
class TempCwd : public TempDir {
 public:
  explicit TempCwd(std::string_view prefix = "zv_files");
};

// A whole host file written (replacing what was there) and read (empty
// when missing), and a shell script made executable for its owner.
void WriteFile(const std::filesystem::path& path, std::string_view content);
std::string ReadFile(const std::filesystem::path& path);
// The lines of a text whose lines end in CR LF (the last one may not).
std::vector<std::string> CrLfLines(std::string_view text);
void WriteScript(const std::filesystem::path& path, std::string_view body);

}  // namespace testsupport
