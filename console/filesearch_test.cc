/*
 * Checks the existence test and the program search on real files, with a FaultDos that supplies
 * the program's own path and PATH and logs what was asked of it. The results show what was found;
 * the log of probed names and the call counters show what was never tried, which a result alone
 * cannot prove. The last test leaves PATH to the real process environment.
 */
#include "console/filesearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "testsupport/faultdos.h"
#include "testsupport/tempdir.h"

namespace console {
namespace {

using testsupport::FaultDos;
using testsupport::TempCwd;
namespace fs = std::filesystem;

class FileSearchTest : public ::testing::Test {
 protected:
  // own/transfer is never created, since the search uses only its directory part. The empty PATH
  // keeps programs installed on the host from being found.
  FileSearchTest() {
    fs::create_directories(cwd_.File("own"));
    dos_.SetOwnProgramPath(cwd_.File("own/transfer"));
    dos_.SetEnv("PATH", "");
  }
  void Program(const fs::path& p) { testsupport::WriteScript(p, "exit 0\n"); }
  // FindOnPath returns the candidate as it was spelled, such as own/Zub2Asc for a file named
  // own/zub2asc. Resolving it gives the name on disk, which the tests can compare.
  std::string Resolved(const std::string& dos_path) {
    std::string hp;
    EXPECT_EQ(dos_.Resolve(dos_path, &hp), 0);
    return hp;
  }

  TempCwd cwd_;
  FaultDos dos_;
  FileSearch search_{dos_};
};

TEST_F(FileSearchTest, FileExists) {
  EXPECT_FALSE(search_.FileExists(""));
  EXPECT_EQ(dos_.getattr_calls, 0);  // an empty name is not asked about
  testsupport::WriteFile(cwd_.File("TaxOpt.us0"), "x");
  EXPECT_TRUE(search_.FileExists("TAXOPT.US0"));
  EXPECT_TRUE(search_.FileExists("own"));  // a directory exists too
  EXPECT_TRUE(search_.FileExists("C:\\"));
  // Missing file, missing directory and missing drive. TaxOpt.us0 does exist in the current
  // directory, so a test that dropped the path part would wrongly succeed in the last two.
  EXPECT_FALSE(search_.FileExists("missing.us0"));
  EXPECT_FALSE(search_.FileExists("nodir\\TaxOpt.us0"));
  EXPECT_FALSE(search_.FileExists("Q:\\TaxOpt.us0"));
}

// A program planted among the data in the current directory never runs in
// place of the installed one; a name with a directory part is looked for
// there only.
TEST_F(FileSearchTest, TheCurrentDirectoryIsNotSearched) {
  // Both forms are planted because the search tries a name as given and then without ".Exe";
  // either one would be a hit if the current directory were searched.
  Program(cwd_.File("Zub2Asc.Exe"));
  Program(cwd_.File("zub2asc"));
  std::string full;
  EXPECT_FALSE(search_.FindOnPath("Zub2Asc.Exe", &full));
  EXPECT_EQ(full, "Zub2Asc.Exe");
  EXPECT_EQ(std::count(dos_.probed.begin(), dos_.probed.end(), "Zub2Asc.Exe"), 0);
  // An absolute name takes the branch for names with a directory part. The unchanged env_calls
  // shows that this branch never reads PATH.
  const std::string given = cwd_.File("Zub2Asc.Exe");
  const int env_calls = dos_.env_calls;
  EXPECT_TRUE(search_.FindOnPath(given, &full));
  EXPECT_EQ(full, given);
  EXPECT_EQ(dos_.env_calls, env_calls);
}

TEST_F(FileSearchTest, DosProgramNameFindsTheHostProgram) {
  // Only the form without extension exists: own/Zub2Asc.Exe is probed and fails, then its last 4
  // characters are cut and own/Zub2Asc matches. The hit comes before PATH is read, so env_calls
  // stays 0.
  Program(cwd_.File("own/zub2asc"));
  std::string full;
  EXPECT_TRUE(search_.FindOnPath("Zub2Asc.Exe", &full));
  EXPECT_EQ(Resolved(full), cwd_.File("own/zub2asc"));
  EXPECT_EQ(dos_.env_calls, 0);
}

TEST_F(FileSearchTest, OwnDirectoryComesBeforePath) {
  fs::create_directories(cwd_.File("path1"));
  Program(cwd_.File("own/Asc2Vep"));
  Program(cwd_.File("path1/Asc2Vep"));
  // A directory of that name in the current directory is no program.
  fs::create_directories(cwd_.File("asc2vep"));
  dos_.SetEnv("PATH", cwd_.File("path1"));
  std::string full;
  ASSERT_TRUE(search_.FindOnPath("Asc2Vep.Exe", &full));
  EXPECT_EQ(Resolved(full), cwd_.File("own/Asc2Vep"));
}

TEST_F(FileSearchTest, PathEntriesInOrderEmptyOnesSkipped) {
  for (const char* d : {"a", "b", "c"}) fs::create_directories(cwd_.File(d));
  testsupport::WriteFile(cwd_.File("a/zub2asc"), "not executable");
  Program(cwd_.File("b/zub2asc"));
  Program(cwd_.File("c/zub2asc"));
  std::string a = cwd_.File("a"), b = cwd_.File("b"),
              c = cwd_.File("c");
  // Read in order: empty, /nonexistent, empty, a (file not executable), b/ (hit), so c is never
  // reached. The slash after b is not doubled when the name is joined on.
  dos_.SetEnv("PATH", ":/nonexistent::" + a + ":" + b + "/:" + c + ":");
  std::string full;
  ASSERT_TRUE(search_.FindOnPath("Zub2Asc.Exe", &full));
  EXPECT_EQ(Resolved(full), b + "/zub2asc");
  // An empty entry is no candidate: the bare name was never tried, and no
  // root-relative name was made.
  EXPECT_EQ(std::count(dos_.probed.begin(), dos_.probed.end(), "Zub2Asc.Exe"), 0);
  EXPECT_EQ(std::count(dos_.probed.begin(), dos_.probed.end(), "/Zub2Asc.Exe"), 0);
}

TEST_F(FileSearchTest, NotFound) {
  // The old content must be overwritten on failure too, with the name as given.
  std::string full = "junk";
  EXPECT_FALSE(search_.FindOnPath("Zub2Asc.Exe", &full));
  EXPECT_EQ(full, "Zub2Asc.Exe");
  EXPECT_FALSE(search_.FindOnPath("", &full));
  EXPECT_EQ(full, "");
}

// Environment variables of the process itself, restored afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied into a string, because the setenv below may invalidate the pointer from getenv.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    // An unset variable differs from an empty one: it is removed again and not set to "".
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(FileSearchEnvironment, XPathIsNotPath) {
  TempCwd cwd;
  fs::create_directories(cwd.File("x"));
  fs::create_directories(cwd.File("own"));
  testsupport::WriteScript(cwd.File("x/zub2asc"), "exit 0\n");
  FaultDos dos;
  dos.SetOwnProgramPath(cwd.File("own/transfer"));
  FileSearch search(dos);
  std::string full;
  {
    // XPATH leads to the program and PATH does not, so matching only the tail of the variable name
    // would find it. The second block puts the same directory in PATH and succeeds, which proves
    // the program itself can be found.
    ScopedEnv path("PATH", "/nonexistent");
    ScopedEnv xpath("XPATH", cwd.File("x").c_str());
    EXPECT_FALSE(search.FindOnPath("Zub2Asc.Exe", &full));
  }
  {
    ScopedEnv path("PATH", cwd.File("x").c_str());
    EXPECT_TRUE(search.FindOnPath("Zub2Asc.Exe", &full));
  }
}

}  // namespace
}  // namespace console
