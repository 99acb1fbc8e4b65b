#include "asc2vep/asc2vep.h"

#include <gtest/gtest.h>

#include <string>

namespace asc2vep {
namespace {

TEST(TransferParameterTest, SplitsAtTheFirstTwoCommas) {
  struct Case {
    const char* parameter;
    const char* program;
    const char* source;
    const char* target;
  };
  const Case cases[] = {
      {"C:\\OLD\\,C:\\OLD\\DATA\\,D:\\NEW\\", "C:\\OLD\\", "C:\\OLD\\DATA\\", "D:\\NEW\\"},
      {"", "", "", ""},
      // Every part gets a backslash; the target names what phase 2 wrote into.
      {"C:\\OLD,C:\\DATA,C:\\NEW", "C:\\OLD\\", "C:\\DATA\\", "C:\\NEW\\"},
      {"A:,B:,C:", "A:", "B:", "C:"},
      // No commas, or one: all three (or source and target) empty.
      {"C:\\OLD\\", "", "", ""},
      {"C:\\OLD\\,C:\\DATA\\", "C:\\OLD\\", "", ""},
      // Empty parts mean the current directory.
      {",,", "", "", ""},
      {",C:\\DATA\\,C:\\NEW\\", "", "C:\\DATA\\", "C:\\NEW\\"},
      // An empty source does not lose the target that phase 2 wrote into.
      {"C:\\OLD\\,,C:\\NEW\\", "C:\\OLD\\", "", "C:\\NEW\\"},
      // The comma count is not tested: the target is all after the second.
      {"P\\,S\\,T\\,U", "P\\", "S\\", "T\\,U\\"},
      // The target is trimmed as phase 2 trims it.
      {" P , S , T ", " P \\", " S \\", "T\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameter);
    const Phase3Directories d = ParseTransferParameter(c.parameter);
    EXPECT_EQ(d.program, c.program);
    EXPECT_EQ(d.source, c.source);
    EXPECT_EQ(d.target, c.target);
  }
}

TEST(TransferParameterTest, LongParameterIsCutTo255Characters) {
  const std::string target(300, 'T');
  const Phase3Directories d = ParseTransferParameter("P,S," + target);
  EXPECT_EQ(d.target, std::string(251, 'T') + "\\");
}

TEST(ReturnNamesTest, TheLastTwoCharactersBecomeAsOrPr) {
  struct Case {
    const char* target;
    const char* name;
    const char* asc;
    const char* ret;
  };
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
