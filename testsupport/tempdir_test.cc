/*
 * Checks the life of a TempDir in the real file system, once when creation works and once when it
 * is made to fail.
 */
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace testsupport {
namespace {

namespace fs = std::filesystem;

TEST(TempDir, FreshPrivateRemovedWithItsFilesAndTheWorkingDirectoryRestored) {
  const fs::path before = fs::current_path();
  std::string path;
  {
    // The shared prefix shows that uniqueness comes from the generated part of the name.
    TempDir kept("zv_tempdir");
    TempDir entered("zv_tempdir", TempDir::Cwd::kEnter);
    ASSERT_TRUE(kept.ok() && entered.ok());
    EXPECT_NE(kept.path(), entered.path());
    EXPECT_EQ(fs::current_path(), fs::path(entered.path()));
    EXPECT_TRUE(fs::is_empty(kept.path()));
    EXPECT_EQ(fs::status(kept.path()).permissions() & fs::perms::all, fs::perms::owner_all);
    // Copied out because the object is gone when the path is checked.
    path = kept.path();
    fs::create_directories(kept.File("a/b"));
    std::ofstream(kept.File("a/b/c")) << "x";
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(fs::current_path(), before);
}

TEST(TempDir, OneThatCannotBeCreatedRemovesNothing) {
  const char* old = ::getenv("TMPDIR");
  // A copy is needed, since setenv may invalidate the pointer from getenv.
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", "/nonexistent/zv", 1);
  {
    TempDir none("zv_tempdir", TempDir::Cwd::kEnter);
    EXPECT_FALSE(none.ok());
    EXPECT_EQ(none.path(), "");
  }
  if (old) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  // The failed object must not have moved or deleted the working directory.
  EXPECT_TRUE(fs::exists(fs::current_path()));
}

}  // namespace
}  // namespace testsupport
