/*
 * Feeds word lists straight to ParseCommandLine and checks the split, the request, the first
 * unknown option and the conflict text. No process is started and nothing is printed by the code
 * under test. Each test declares its own ProgramInfo, whose option list decides what counts as
 * unknown.
 */
#include "host/programinfo.h"

#include <gtest/gtest.h>

namespace host {
namespace {

using Args = std::vector<std::string>;

// Options match as whole, case-sensitive words: "--keep" is declared, yet "--KEEP" and "--keep=1"
// come back as unknown, while still being listed among the options.
TEST(CommandLine, OptionsAreTakenOutWhereverTheyStand) {
  const ProgramInfo info{"Prog", "usage: Prog\n", {"--keep", "--other"}};
  struct Case {
    Args in;
    Args args, options;
    InfoRequest request;
    std::string unknown;
  } cases[] = {
      {{"a,b,c", "--keep"}, {"a,b,c"}, {"--keep"}, InfoRequest::kNone, ""},
      {{"--keep", "a,b,c", "/cm"}, {"a,b,c", "/cm"}, {"--keep"}, InfoRequest::kNone, ""},
      {{"--other", "--keep"}, {}, {"--other", "--keep"}, InfoRequest::kNone, ""},
      // The first unknown one is named; help does not hide it.
      {{"x", "--kep", "--help", "--nope"}, {"x"}, {"--kep", "--help", "--nope"}, InfoRequest::kHelp, "--kep"},
      {{"--version", "-h"}, {}, {"--version", "-h"}, InfoRequest::kVersion, ""},
      // A lone "--" ends the options; a single dash is an argument (but -h).
      {{"--", "--keep", "-"}, {"--keep", "-"}, {}, InfoRequest::kNone, ""},
      {{"-x", "--KEEP"}, {"-x"}, {"--KEEP"}, InfoRequest::kNone, "--KEEP"},
      {{"--keep=1"}, {}, {"--keep=1"}, InfoRequest::kNone, "--keep=1"},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine p = ParseCommandLine(c.in, info);
    // Printed with each failed check, to tell which row of the table it came from.
    const std::string in = ::testing::PrintToString(c.in);
    EXPECT_EQ(p.line.args, c.args) << in;
    EXPECT_EQ(p.line.options, c.options) << in;
    EXPECT_EQ(p.request, c.request) << in;
    EXPECT_EQ(p.unknown, c.unknown) << in;
  }
  EXPECT_TRUE(ParseCommandLine({"a", "--keep"}, info).line.Has("--keep"));
  EXPECT_FALSE(ParseCommandLine({"a", "--keep"}, info).line.Has("--other"));
}

TEST(CommandLine, OptionsThatExcludeEachOtherAreAConflictOnlyTogether) {
  const ProgramInfo info{"Prog", "usage: Prog\n", {"--skip", "--replace", "--keep"}, {{"--skip", "--replace"}}};
  // Typed in reverse, but reported in the order the pair was declared.
  EXPECT_EQ(ParseCommandLine({"--replace", "x", "--skip"}, info).conflict, "--skip and --replace");
  // The same option twice is no conflict; the pair needs both of its members.
  EXPECT_EQ(ParseCommandLine({"--skip", "--keep", "--skip"}, info).conflict, "");
  EXPECT_EQ(ParseCommandLine({"--replace"}, info).conflict, "");
}

}  // namespace
}  // namespace host
