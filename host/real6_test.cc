#include "host/real6.h"

#include <gtest/gtest.h>

#include <cmath>

#include "testsupport/seeded.h"

namespace host {
namespace {

Real6 Bytes(std::array<uint8_t, 6> b) { return Real6::FromBytes(b.data()); }

// The constants of the form calculations, with their stored bytes.
TEST(Real6, ConstantsOfTheFormRules) {
  const struct {
    double v;
    std::array<uint8_t, 6> b;
  } cases[] = {
      {15.0, {0x84, 0x00, 0x00, 0x00, 0x00, 0x70}},
      {28.0, {0x85, 0x00, 0x00, 0x00, 0x00, 0x60}},
      {33.0, {0x86, 0x00, 0x00, 0x00, 0x00, 0x04}},
      {0.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      // 0.1, 0.25, 0.21 as exponent and mantissa words CD7Dh CCCCh 4CCCh,
      // 007Fh 0000h 0000h, A47Eh 3D70h 570Ah (low word first).
      {0.1, {0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}},
      {0.25, {0x7F, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {0.21, {0x7E, 0xA4, 0x70, 0x3D, 0x0A, 0x57}},
      {1.0, {0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {-1.0, {0x81, 0x00, 0x00, 0x00, 0x00, 0x80}},
      {-15.0, {0x84, 0x00, 0x00, 0x00, 0x00, 0xF0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Real6::FromDouble(c.v).bytes(), c.b) << c.v;
    Real6 r = Bytes(c.b);
    if (c.v == 15.0 || c.v == 28.0 || c.v == 33.0 || c.v == 0.25 || c.v == 1.0 || c.v == -1.0 ||
        c.v == 0.0 || c.v == -15.0) {
      EXPECT_EQ(r.ToDouble(), c.v);  // exact
    } else {
      EXPECT_NEAR(r.ToDouble(), c.v, std::ldexp(std::fabs(c.v), -39));
    }
  }
}

TEST(Real6, EveryStoredValueRoundTrips) {
  testsupport::SeededRandom rng(42);
  for (int i = 0; i < 100000; ++i) {
    std::array<uint8_t, 6> b;
    const uint64_t bits = uint64_t{rng.Next()} << 24 | rng.Next();  // the 48 bits of the 6 bytes
    for (int j = 0; j < 6; ++j) b[j] = static_cast<uint8_t>(bits >> (8 * j));
    if (b[0] == 0) continue;  // zero has one stored form only
    Real6 r = Bytes(b);
    ASSERT_EQ(Real6::FromDouble(r.ToDouble()).bytes(), b) << i;
  }
  // The extremes.
  for (std::array<uint8_t, 6> b : {std::array<uint8_t, 6>{0x01, 0, 0, 0, 0, 0},
                                   std::array<uint8_t, 6>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
                                   std::array<uint8_t, 6>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}) {
    EXPECT_EQ(Real6::FromDouble(Bytes(b).ToDouble()).bytes(), b);
  }
}

TEST(Real6, RoundsToNearestOnTheFraction) {
  double one = 1.0, ulp = std::ldexp(1.0, -39);
  EXPECT_EQ(Real6::FromDouble(one + ulp * 0.49).ToDouble(), one);
  EXPECT_EQ(Real6::FromDouble(one + ulp * 0.51).ToDouble(), one + ulp);
  EXPECT_EQ(Real6::FromDouble(one + ulp * 0.5).ToDouble(), one);              // tie to even
  EXPECT_EQ(Real6::FromDouble(one + ulp * 1.5).ToDouble(), one + 2 * ulp);    // tie to even
  // Rounding up across a power of two moves the exponent.
  EXPECT_EQ(Real6::FromDouble(2.0 - ulp / 4).bytes(),
            (std::array<uint8_t, 6>{0x82, 0, 0, 0, 0, 0}));
}

TEST(Real6, ZeroSignAndRangeLimits) {
  EXPECT_TRUE(Real6::FromDouble(-0.0).IsZero());
  EXPECT_TRUE(Real6::FromDouble(std::nan("")).IsZero());
  // A zero exponent is zero whatever the other bytes hold.
  EXPECT_EQ(Bytes({0x00, 0x12, 0x34, 0x56, 0x78, 0x9A}).ToDouble(), 0.0);
  double smallest = std::ldexp(1.0, -128);
  EXPECT_EQ(Real6::FromDouble(smallest).ToDouble(), smallest);
  EXPECT_TRUE(Real6::FromDouble(smallest / 4).IsZero());
  EXPECT_EQ(Real6::FromDouble(smallest * 0.75).ToDouble(), smallest);
  // Beyond the largest magnitude: saturates, keeping the sign.
  std::array<uint8_t, 6> max_pos{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  std::array<uint8_t, 6> max_neg{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(Real6::FromDouble(1e300).bytes(), max_pos);
  EXPECT_EQ(Real6::FromDouble(-INFINITY).bytes(), max_neg);
  uint8_t out[6];
  Real6::FromDouble(28.0).ToBytes(out);
  EXPECT_EQ(Real6::FromBytes(out), Real6::FromDouble(28.0));
}

}  // namespace
}  // namespace host
