#include "testsupport/tempdir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>

namespace testsupport {

TempDir::TempDir(std::string_view prefix, Cwd cwd) {
  const char* tmp = ::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, which gives a pattern such as /tmp/zv_test_XXXXXX.
  std::string pattern = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  pattern += "/" + std::string(prefix) + "_XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable buffer with its own
  // terminator.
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
  // Step out before deleting; the error_code overloads report failures without throwing from the
  // destructor.
  if (!old_cwd_.empty()) std::filesystem::current_path(old_cwd_, ec);
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(std::string_view name) const { return path_ + "/" + std::string(name); }

void TempDir::Write(std::string_view name, const Bytes& bytes) const {
  WriteFile(File(name), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Bytes TempDir::Read(std::string_view name) const {
  const std::string s = ReadFile(File(name));
  return Bytes(s.begin(), s.end());
}

bool TempDir::Exists(std::string_view name) const { return std::filesystem::exists(File(name)); }

TempCwd::TempCwd(std::string_view prefix) : TempDir(prefix, Cwd::kEnter) {
  // A fatal assertion contains a return and cannot be used in a constructor.
  if (!ok()) ADD_FAILURE() << "no temporary directory (mkdtemp)";
}

void WriteFile(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> CrLfLines(std::string_view text) {
  std::vector<std::string> out;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    out.emplace_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return out;
}

void WriteScript(const std::filesystem::path& path, std::string_view body) {
  WriteFile(path, "#!/bin/sh\n" + std::string(body));
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

}  // namespace testsupport
