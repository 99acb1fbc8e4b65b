/*
 * Runs the reserve at and just above each edition's limit with a faked free block size, then once
 * with the default supplier. A stop is seen as a ProgramExit exception together with the captured
 * message.
 */
#include "console/memreserve.h"

#include <gtest/gtest.h>

namespace console {
namespace {

TEST(MemoryReserveTest, ReservesOrStops) {
  struct Case {
    Edition edition;
    std::size_t largest;
    bool stops;
    int blocks;
    std::size_t block_size;
  } cases[] = {
      {Edition::kZub, 15072, true, 0, 0},
      {Edition::kZub, 0, true, 0, 0},
      {Edition::kZub, 15073, false, 1, 15072},
      {Edition::kVep, 19124, true, 0, 0},
      {Edition::kVep, 19125, false, 2, 9562},
  };
  // A fresh runtime for each case keeps captured output from one case out of the next.
  for (const Case& c : cases) {
    host::Runtime runtime;
    runtime.CaptureOutput(true);
    auto largest = [&c] { return c.largest; };
    if (c.stops) {
      try {
        MemoryReserve reserve(runtime, c.edition, largest);
        // Reached only when the constructor returns, that is, when the expected halt did not
        // happen.
        ADD_FAILURE() << "no stop at " << c.largest;
      } catch (const host::ProgramExit& e) {
        EXPECT_EQ(e.code, 1);
      }
      EXPECT_EQ(runtime.captured_stdout(), "Out of Memory!\n");
    } else {
      MemoryReserve reserve(runtime, c.edition, largest);
      ASSERT_EQ(reserve.block_count(), c.blocks);
      for (int i = 0; i < c.blocks; ++i) EXPECT_EQ(reserve.block_size(i), c.block_size);
      EXPECT_EQ(runtime.captured_stdout(), "");
    }
  }
  host::Runtime runtime;
  MemoryReserve plenty(runtime, Edition::kVep);  // no limit on this host
  EXPECT_EQ(plenty.block_count(), 2);
}

}  // namespace
}  // namespace console
