/*
 * Checks the two rules about list names that need no running program: how a name becomes the paths
 * of its Asc file and VEP return, and which names are refused for carrying a drive or directory.
 */
#include "asc2vep/asc2vep.h"

#include <gtest/gtest.h>

#include <string>

namespace asc2vep {
namespace {

TEST(ReturnNamesTest, TheLastTwoCharactersBecomeAsOrPr) {
  struct Case {
    const char* target;
    const char* name;
    const char* asc;
    const char* ret;
  };
  // In GUS00001.1US the pair occurs twice; changing the first one would give GAS00001.1US, a file
  // phase 2 never wrote.
  const Case cases[] = {
      {"C:\\VEP\\", "12345678.9US", "C:\\VEP\\12345678.9AS", "C:\\VEP\\12345678.9PR"},
      // The file phase 2 wrote, whatever the base holds.
      {"", "GUS00001.1US", "GUS00001.1AS", "GUS00001.1PR"},
      {"", "USER0001.3US", "USER0001.3AS", "USER0001.3PR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AscPathOf(c.target, c.name), c.asc);
    EXPECT_EQ(ReturnPathOf(c.target, c.name), c.ret);
  }
}

// Blanks around a name do not make it a path, and an empty name counts as bare.
TEST(ReturnNamesTest, OnlyBareNamesAreTransferred) {
  EXPECT_FALSE(HasDirectoryPart("12345678.9US"));
  EXPECT_FALSE(HasDirectoryPart(" 12345678.9US "));
  EXPECT_FALSE(HasDirectoryPart(""));
  EXPECT_TRUE(HasDirectoryPart("..\\12345678.9US"));
  EXPECT_TRUE(HasDirectoryPart("../12345678.9US"));
  EXPECT_TRUE(HasDirectoryPart("C:12345678.9US"));
  EXPECT_TRUE(HasDirectoryPart("\\TMP\\12345678.9US"));
  EXPECT_EQ(SkippedLineMessage(" ..\\X.1US "), "Skipped ..\\X.1US: not a bare file name");
}

}  // namespace
}  // namespace asc2vep
