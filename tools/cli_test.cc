// The two programs as a user calls them (ZV_BIN names the build's bin/).
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/fixturereturns.h"
#include "tools/scratchdir.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

// The code stays -1 when the shell could not be started or the command was ended by a signal; the
// tests expect 0, 1 or 2, so such a run cannot pass for a good one.
struct Outcome {
  int code = -1;
  std::string out;
};

// Runs a shell command line, capturing standard output (and standard error
// when `with_stderr`).
Outcome Shell(const std::string& cmd, bool with_stderr = false) {
  Outcome r;
  FILE* p = popen((cmd + (with_stderr ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // Called once the loop has met end of file: pclose waits for the command and returns its wait
  // status, which must be unpacked (exit code 2 arrives as 512 on Linux).
  const int st = pclose(p);
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

class CliTest : public ::testing::Test {
 protected:
  // Without ZV_BIN a test is skipped, not failed, and its body does not run. The scratch directory
  // is checked here because Dir() builds on dir_.path() without a check of its own.
  void SetUp() override {
    const char* bin = std::getenv("ZV_BIN");
    if (bin == nullptr) GTEST_SKIP() << "ZV_BIN not set";
    bin_ = bin;
    ASSERT_TRUE(dir_.ok());
  }
  // The single quotes keep a build path with spaces one word for the shell.
  std::string Tool(const std::string& name) const { return "'" + bin_ + "/" + name + "'"; }
  // Creates the directory as well as naming it. A repeated call finds it there and returns the
  // same path, so one command line may use Dir("a") twice.
  std::string Dir(const std::string& sub) const {
    const std::string d = dir_.path() + "/" + sub;
    fs::create_directories(d);
    return d;
  }
  // Binary mode, since the results are compared byte for byte. A file that cannot be opened reads
  // as empty, which is why the tests also count the directory entries.
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string bin_;
  ScratchDir dir_;
};

TEST_F(CliTest, UsageAndErrors) {
  struct Case {
    std::string args;
    int code;
    std::string says;
  };
  // Building this table already creates the directory "a" through Dir(). The long seed has 23
  // digits, more than 64 bits can hold (at most 20 digits).
  const Case fixture_cases[] = {
      {"--help", 0, "usage: taxfixture"},
      {"", 2, "usage"},
      {"bogus " + Dir("a"), 2, "unknown kind"},
      {"zub " + Dir("a") + "/plain.txt/sub", 2, "cannot create directory"},
      {"returns " + Dir("a") + " --count", 2, "--count needs a value"},
      {"returns " + Dir("a") + " --count -3", 2, "whole number"},
      {"returns " + Dir("a") + " --seed 99999999999999999999999", 2, "whole number"},
      {"vep " + Dir("a") + " extra", 2, "unexpected argument"},
      {"returns " + Dir("a") + " --damaged", 2, "--damaged needs a value"},
      {"returns " + Dir("a") + " --damaged some", 2, "whole number"},
  };
  // Has to be written before the loop: the "zub" case asks for a directory below this file, which
  // cannot be made. The temporary stream closes at the end of the statement, so the text is on
  // disk by then.
  std::ofstream(Dir("a") + "/plain.txt") << "a file, not a directory";
  for (const Case& c : fixture_cases) {
    const Outcome r = Shell(Tool("taxfixture") + " " + c.args, true);
    EXPECT_EQ(r.code, c.code) << c.args;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
  }
  // Usage errors exit with 2, a dump that fails with 1. X.1US is not created here: the dictionary
  // is looked for before the return is read, so the missing dictionary is what gets reported.
  const Case dump_cases[] = {
      {"--help", 0, "usage: taxdump"},
      {"", 2, "usage"},
      {Dir("a"), 2, "usage"},
      {Dir("a") + " x --yaml", 2, "unknown option"},
      {Dir("a") + " " + Dir("a") + "/X.1US", 1, "no form dictionary"},
  };
  for (const Case& c : dump_cases) {
    const Outcome r = Shell(Tool("taxdump") + " " + c.args, true);
    EXPECT_EQ(r.code, c.code) << c.args;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
  }
}

TEST_F(CliTest, GeneratedReturnsRoundTripThroughTaxdump) {
  const std::string zub = Dir("zub"), a = Dir("a"), b = Dir("b");
  ASSERT_EQ(Shell(Tool("taxfixture") + " zub " + zub).code, 0);
  ASSERT_EQ(Shell(Tool("taxfixture") + " returns " + a + " --count 6 --seed 77").code, 0);
  // The options come in the other order than for the first directory, so the comparison below also
  // shows that their order does not matter.
  ASSERT_EQ(Shell(Tool("taxfixture") + " returns " + b + " --seed 77 --count 6").code, 0);
  int n = 0;
  for (const auto& e : fs::directory_iterator(a)) {
    ++n;
    const std::string name = e.path().filename().string();
    EXPECT_EQ(Slurp(a + "/" + name), Slurp(b + "/" + name)) << name;  // same seed, same bytes
  }
  EXPECT_EQ(n, 6);
  for (int i = 0; i < 6; ++i) {
    ReturnSummary s;
    // The expected values are computed in this process from the same seed and index that the
    // program was given.
    ZubReturnContent(77, i, &s);
    const std::string file = a + "/" + ZubReturn(77, i).name;
    const Outcome table = Shell(Tool("taxdump") + " " + zub + " " + file);
    ASSERT_EQ(table.code, 0) << file;
    EXPECT_NE(table.out.find("\"" + s.last_name + "\""), std::string::npos);
    EXPECT_NE(table.out.find("Form 47 \"BASIC\" (id 1047)"), std::string::npos);
    const Outcome json = Shell(Tool("taxdump") + " " + zub + " " + file + " --json");
    ASSERT_EQ(json.code, 0);
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // prefix test.
    EXPECT_EQ(json.out.rfind("{\"header\": {\"publisher\": ", 0), 0u);
    if (s.wages != 0) {
      // The closing comma is part of the search, so wages of 120 are not found in a value of 1205.
      EXPECT_NE(json.out.find("{\"line\": 105, \"id\": 205, \"width\": 4, \"value\": " +
                              std::to_string(s.wages) + ","),
                std::string::npos);
    }
  }
  // Nothing was left beside the returns.
  n = 0;
  // A stray file adds 100 instead of 1, so six returns and one leftover give 106 and cannot add up
  // to 6.
  for (const auto& e : fs::directory_iterator(a)) n += e.path().extension() == ".1US" ? 1 : 100;
  EXPECT_EQ(n, 6);
  // With values that the transfer drops: the same names, the library's bytes.
  const std::string c = Dir("c");
  ASSERT_EQ(Shell(Tool("taxfixture") + " returns " + c + " --count 2 --seed 77 --extras").code, 0);
  for (int i = 0; i < 2; ++i) {
    const GeneratedReturn g = ZubReturnWithExtras(77, i, nullptr);
    EXPECT_EQ(g.name, ZubReturn(77, i).name);
    const std::string bytes = Slurp(c + "/" + g.name);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), g.bytes);
    EXPECT_EQ(Shell(Tool("taxdump") + " " + zub + " " + c + "/" + g.name).code, 0);
  }
}

// K damaged returns follow the N sound ones under the next names of the
// seed, one of each kind in turn, each what its kind says of the sound
// return of its index; the help names the kinds.
TEST_F(CliTest, DamagedReturnsFollowTheSoundOnesOneKindEachInTurn) {
  const std::string help = Shell(Tool("taxfixture") + " --help").out;
  for (const char* kind : {"cut", "empty", "count0", "garbage"})
    EXPECT_NE(help.find(kind), std::string::npos) << kind;
  const std::string d = Dir("d");
  ASSERT_EQ(Shell(Tool("taxfixture") + " returns " + d + " --count 2 --damaged 5 --seed 3").code, 0);
  int n = 0;
  for (const auto& e : fs::directory_iterator(d)) n += e.path().extension() == ".1US" ? 1 : 100;
  EXPECT_EQ(n, 7);
  // Entry 0 belongs to return index 2, the first after the two sound ones. Four kinds serve five
  // damaged returns, so the last, index 6, starts over with kCut.
  const DamageKind kinds[] = {DamageKind::kCut, DamageKind::kEmpty, DamageKind::kCountZero,
                              DamageKind::kGarbage, DamageKind::kCut};
  for (int i = 0; i < 7; ++i) {
    // For a damaged index this gives both the file name to look under and the sound bytes from
    // which the expected damage is worked out.
    const GeneratedReturn sound = ZubReturn(3, i);
    const std::string bytes = Slurp(d + "/" + sound.name);
    const std::vector<uint8_t> got(bytes.begin(), bytes.end());
    if (i < 2) {
      EXPECT_EQ(got, sound.bytes) << sound.name;
      continue;
    }
    const DamageKind kind = kinds[i - 2];
    SCOPED_TRACE(sound.name + " " + DamageKindName(kind));
    EXPECT_EQ(NthDamageKind(static_cast<uint64_t>(i - 2)), kind);
    EXPECT_EQ(got, DamagedZubReturn(3, i, kind).bytes);
    switch (kind) {
      case DamageKind::kCut:
        // The division rounds down: 701 bytes would be cut to the first 350.
        EXPECT_EQ(got, std::vector<uint8_t>(sound.bytes.begin(), sound.bytes.begin() + sound.bytes.size() / 2));
        break;
      case DamageKind::kEmpty: EXPECT_TRUE(got.empty()); break;
      case DamageKind::kCountZero: {
        std::vector<uint8_t> want = sound.bytes;
        // If the count at offsets 256 and 257 were zero already, clearing it would change nothing
        // and the comparison would prove nothing.
        ASSERT_NE(want[256] | want[257], 0);  // the sound return has forms
        want[256] = want[257] = 0;
        EXPECT_EQ(got, want);
        break;
      }
      case DamageKind::kGarbage:
        // Equal size is required first, because the ranges below take 256 bytes from both vectors.
        ASSERT_EQ(got.size(), sound.bytes.size());
        EXPECT_NE(std::vector<uint8_t>(got.begin(), got.begin() + 256),
                  std::vector<uint8_t>(sound.bytes.begin(), sound.bytes.begin() + 256));
        break;
    }
  }
}

TEST_F(CliTest, MissingDirectoryIsMadeWithItsParents) {
  for (const std::string kind : {"zub", "vep", "returns"}) {
    // Built from dir_.path() and not with Dir(), which would create the directory that the program
    // is meant to make.
    const std::string dir = dir_.path() + "/new-" + kind + "/deeper/still";
    ASSERT_FALSE(fs::exists(dir));
    ASSERT_EQ(Shell(Tool("taxfixture") + " " + kind + " " + dir).code, 0) << kind;
    EXPECT_TRUE(fs::is_directory(dir)) << kind;
    EXPECT_FALSE(fs::is_empty(dir)) << kind;
  }
}

}  // namespace
}  // namespace tools
