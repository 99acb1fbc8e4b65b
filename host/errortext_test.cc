#include "host/errortext.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(ErrorText, EachWordingOfACodeAndWhatACodeWithoutOneGives) {
  struct Case {
    int code;
    const char* run_time;
    const char* box;
    const char* brief;
  };
  const Case cases[] = {
      {2, "File not found", "FILE NOT FOUND", "file not found"},
      {101, "Disk write error", "DISK WRITE", "disk full"},
      {104, "File not open for input", "FILE NOT OPEN FOR INPUT", "I/O error"},
      {150, "Disk is write-protected", "DISK WRITE-PROTECTED", "read-only file system"},
      {151, "Unknown error", "INVALID DRIVE NUMBER", "I/O error"},
      {203, "Heap overflow error", "???", "I/O error"},
      {7, "Unknown error", "???", "I/O error"},
      {0, "Unknown error", "???", "I/O error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorText(c.code, ErrorWording::kRunTime), c.run_time) << c.code;
    EXPECT_EQ(ErrorText(c.code, ErrorWording::kBox), c.box) << c.code;
    EXPECT_EQ(ErrorText(c.code, ErrorWording::kBrief), c.brief) << c.code;
  }
}

}  // namespace
}  // namespace host
