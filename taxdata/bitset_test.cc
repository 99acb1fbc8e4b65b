/*
 * Checks the bit set at its edges: storage size and creation limit, numbers out of range, bit 0,
 * searches across empty bytes, spare bits of the last byte, and sets without storage. A seeded
 * random test then compares the four searches with a plain bit-by-bit scan. The tests build their
 * own sets, so none depends on another.
 */
#include "taxdata/bitset.h"

#include <gtest/gtest.h>

#include "testsupport/seeded.h"

namespace taxdata {
namespace {

TEST(BitSetTest, CreateSizesAndLimit) {
  struct Case {
    int32_t maximum;
    bool ok;
    // Bits 0..maximum take (maximum + 8) / 8 bytes: 100 gives 108 / 8 = 13, and 65534 gives 65542
    // / 8 = 8192. Maximum 0 succeeds yet has no storage.
    size_t bytes;
  } cases[] = {{100, true, 13}, {0, true, 0}, {65534, true, 8192}, {65535, false, 0},
               {100000, false, 0}, {-5, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maximum);
    BitSet s;
    EXPECT_EQ(s.Create(c.maximum), c.ok);
    EXPECT_EQ(s.StorageSize(), c.bytes);
    if (c.bytes > 0) {
      EXPECT_EQ(s.CountMarked(), 0);
    }
  }
}

TEST(BitSetTest, MarksOutsideTheRangeAreIgnored) {
  BitSet s;
  ASSERT_TRUE(s.Create(100));
  s.MarkBit(101);
  s.MarkBit(-1);
  EXPECT_EQ(s.CountMarked(), 0);
  EXPECT_FALSE(s.TestBit(101));
  EXPECT_FALSE(s.TestBit(-1));
  s.MarkBit(100);
  EXPECT_TRUE(s.TestBit(100));
  s.UnmarkBit(100);
  EXPECT_FALSE(s.TestBit(100));
}

TEST(BitSetTest, BitZeroIsOutsideSearchesAndCount) {
  BitSet s;
  ASSERT_TRUE(s.Create(50));
  s.MarkBit(0);
  EXPECT_TRUE(s.TestBit(0));
  EXPECT_EQ(s.NextMarkedAfter(0), -1);
  EXPECT_EQ(s.PrevMarkedBefore(10), -1);
  EXPECT_EQ(s.CountMarked(), 0);
}

TEST(BitSetTest, SearchesSkipWholeBytes) {
  BitSet s;
  ASSERT_TRUE(s.Create(1000));
  s.MarkBit(5);
  // Bit 5 lies in byte 0 and bit 700 in byte 87, so a search between them crosses 86 empty bytes.
  s.MarkBit(700);
  EXPECT_EQ(s.NextMarkedAfter(5), 700);
  EXPECT_EQ(s.NextMarkedAfter(-20), 5);
  EXPECT_EQ(s.NextMarkedAfter(700), -1);
  EXPECT_EQ(s.NextMarkedAfter(1000), -1);
  EXPECT_EQ(s.PrevMarkedBefore(700), 5);
  EXPECT_EQ(s.PrevMarkedBefore(5), -1);
  EXPECT_EQ(s.PrevMarkedBefore(5000), 700);  // counts as maximum + 1
  EXPECT_EQ(s.PrevMarkedBefore(1), -1);
  EXPECT_EQ(s.CountMarked(), 2);
  EXPECT_EQ(s.NextUnmarkedAfter(4), 6);
  EXPECT_EQ(s.PrevUnmarkedBefore(6), 4);
}

TEST(BitSetTest, SetAllAndClearAll) {
  BitSet s;
  ASSERT_TRUE(s.Create(77));
  // 77 needs 10 bytes, which hold bits 0..79. Bits 78 and 79 must stay invisible to the searches
  // and the count.
  s.SetAll();
  EXPECT_EQ(s.NextUnmarkedAfter(10), -1);
  EXPECT_EQ(s.PrevUnmarkedBefore(77), -1);
  EXPECT_EQ(s.CountMarked(), 77);  // bits 1..77, bits past the maximum do not count
  EXPECT_EQ(s.NextMarkedAfter(76), 77);
  s.ClearAll();
  EXPECT_EQ(s.NextUnmarkedAfter(10), 11);
  EXPECT_EQ(s.NextUnmarkedAfter(76), 77);
  EXPECT_EQ(s.PrevUnmarkedBefore(78), 77);
  EXPECT_EQ(s.NextMarkedAfter(0), -1);
}

TEST(BitSetTest, SearchAgreesWithTestingEveryBit) {
  BitSet s;
  ASSERT_TRUE(s.Create(300));
  testsupport::SeededRandom rnd(12345);
  for (int i = 0; i < 120; ++i) s.MarkBit(static_cast<int32_t>(rnd.Below(301)));
  // The starts run past both ends, so negative starts and starts above the maximum are compared
  // too.
  for (int32_t start = -2; start <= 302; ++start) {
    int32_t want_next = -1, want_prev = -1, want_next_u = -1, want_prev_u = -1;
    // The expected values stop at bit 1 and bit 300, since bit 0 is never a search result.
    for (int32_t n = std::max(start + 1, 1); n <= 300; ++n) {
      if (s.TestBit(n) && want_next < 0) want_next = n;
      if (!s.TestBit(n) && want_next_u < 0) want_next_u = n;
    }
    for (int32_t n = std::min(start - 1, 300); n >= 1; --n) {
      if (s.TestBit(n) && want_prev < 0) want_prev = n;
      if (!s.TestBit(n) && want_prev_u < 0) want_prev_u = n;
    }
    if (start >= 300) want_next = want_next_u = -1;
    ASSERT_EQ(s.NextMarkedAfter(start), want_next) << start;
    ASSERT_EQ(s.NextUnmarkedAfter(start), want_next_u) << start;
    ASSERT_EQ(s.PrevMarkedBefore(start), want_prev) << start;
    ASSERT_EQ(s.PrevUnmarkedBefore(start), want_prev_u) << start;
  }
}

TEST(BitSetTest, SetWithoutStorageDoesNothing) {
  BitSet s;
  EXPECT_FALSE(s.Create(70000));
  s.SetAll();
  s.MarkBit(3);
  EXPECT_FALSE(s.TestBit(3));
  EXPECT_EQ(s.NextMarkedAfter(0), -1);
  EXPECT_EQ(s.NextUnmarkedAfter(0), -1);
  EXPECT_EQ(s.PrevUnmarkedBefore(10), -1);
  EXPECT_EQ(s.CountMarked(), 0);
  BitSet empty;
  // Success here does not imply storage, unlike the failed creation above.
  ASSERT_TRUE(empty.Create(0));
  EXPECT_FALSE(empty.HasStorage());
  empty.MarkBit(0);
  EXPECT_FALSE(empty.TestBit(0));
}

}  // namespace
}  // namespace taxdata
