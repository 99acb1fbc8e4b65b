#include "console/utility.h"

#include <gtest/gtest.h>

namespace console {
namespace {

TEST(UtilityTest, TrimSpaces) {
  EXPECT_EQ(TrimSpaces("  a b  "), "a b");
  EXPECT_EQ(TrimSpaces("   "), "");
  EXPECT_EQ(TrimSpaces("\ta "), "\ta");  // blanks only
  ErrorSound();                          // silent, and callable
}

}  // namespace
}  // namespace console
