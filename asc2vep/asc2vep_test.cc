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
      // Program and source get a backslash; the target is taken as received.
      {"C:\\OLD,C:\\DATA,C:\\NEW", "C:\\OLD\\", "C:\\DATA\\", "C:\\NEW"},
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
      {"P\\,S\\,T\\,U", "P\\", "S\\", "T\\,U"},
      // Blanks stay: phase 1 trims, phase 3 takes what it gets.
      {" P , S , T ", " P \\", " S \\", " T "},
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
  EXPECT_EQ(d.target, std::string(251, 'T'));
}

TEST(ReturnNamesTest, FirstUsOfTheLineBecomesAsOrPr) {
  struct Case {
    const char* target;
    const char* line;
    const char* asc;
    const char* ret;
  };
  const Case cases[] = {
      {"C:\\VEP\\", "12345678.9US", "C:\\VEP\\12345678.9AS", "C:\\VEP\\12345678.9PR"},
      {"C:\\VEP\\", "12345678.9us", "C:\\VEP\\12345678.9AS", "C:\\VEP\\12345678.9PR"},
      // Only the first occurrence: phase 3 looks for another file than phase 2 wrote.
      {"", "GUS00001.1US", "GAS00001.1US", "GPR00001.1US"},
      {"", "USER0001.3US", "ASER0001.3US", "PRER0001.3US"},
      // Trimmed after the replacement; a short name is taken as it is.
      {"D:\\", "  1234.5US  ", "D:\\1234.5AS", "D:\\1234.5PR"},
      // A target without a backslash runs into the name.
      {"C:\\VEP", "12345678.9US", "C:\\VEP12345678.9AS", "C:\\VEP12345678.9PR"},
      {"C:\\VEP\\", "", "C:\\VEP\\", "C:\\VEP\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(AscPathOf(c.target, c.line), c.asc);
    EXPECT_EQ(ReturnPathOf(c.target, c.line), c.ret);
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
