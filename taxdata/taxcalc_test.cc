/*
 * Pins the tax functions to worked figures, chiefly at the edges where a band, table row or
 * rounding result changes. Inputs pass through RealOf first, so the expectations hold for values
 * already rounded to the 6-byte format. The text helpers are checked by input length and by
 * characters they must leave alone.
 */
#include "taxdata/taxcalc.h"

#include <gtest/gtest.h>

namespace taxdata {
namespace {

using host::Real6;

struct TaxCase {
  double amount;
  int32_t status, exemptions, tax;
};

TEST(TaxFromSchedule, WorkedCases) {
  // The bounds are tested with their own value and, for single, one dollar above, to show that
  // neighbouring bands meet without a jump. At 193130 the 5 % surcharge would be 5000, so one
  // exemption's cap of 560 decides.
  const TaxCase cases[] = {
      {18550, 1, 1, 2783},    // 2782.50 rounds up
      {18551, 1, 1, 2783},    // 2782.78
      {100000, 1, 1, 28344},  // 26076.40 + 6870 x 0.28 + 344 (343.5 rounds up)
      {100000, 1, 0, 28000},  // no exemptions: no surcharge
      {100000, 1, 3, 28344},  // the surcharge lies below its cap
      {0, 1, 1, 0},
      {-500, 2, 1, 0},
      {1000, 1, 0, 150},
      {44900, 1, 0, 10161},   // 10160.50 at the second bound
      {44901, 1, 0, 10161},   // 10160.83
      {93130, 1, 0, 26076},   // 26076.40 at the third bound
      {30950, 2, 0, 4643},    // 4642.50
      {30950, 5, 0, 4643},    // widow(er) as joint
      {15475, 3, 0, 2321},    // 2321.25
      {24850, 4, 0, 3728},    // 3727.50
      {155320 + 1000, 2, 1, 43820},  // 43489.60 + 280 + surcharge 50
      {93130 + 100000, 1, 1, 26076 + 28000 + 560},  // surcharge capped at 560
      {30950, 2 + 65536, 0, 4643},  // only the low 16 bits of the status count
  };
  for (const TaxCase& c : cases) {
    EXPECT_EQ(Tax_FromSchedule(RealOf(c.amount), c.status, c.exemptions), c.tax)
        << c.amount << " status " << c.status << " exemptions " << c.exemptions;
  }
}

TEST(TaxFromSchedule, UnknownStatusGivesNoTax) {
  // -1 and 65535 share the low 16 bits 0xFFFF, which match no status; the amounts reach from the
  // lowest band to far above the top bound.
  for (int32_t status : {0, 6, 7, -1, 65535})
    for (double x : {1.0, 18550.0, 100000.0, 1e6}) EXPECT_EQ(Tax_FromSchedule(RealOf(x), status, 4), 0);
}

TEST(TaxTableAmount, RowMiddles) {
  // Pairs such as 4 and 5, 14 and 15, 24 and 25, or 2999 and 3000 straddle a change of row or row
  // width. The expected values are whole or half dollars, which binary reals hold exactly, so
  // plain equality works.
  const std::pair<int32_t, double> cases[] = {
      {2512, 2512.5}, {2537, 2537.5}, {3049, 3025},   {3050, 3075},   {49999, 49975},
      {50000, 50000}, {0, 2},         {-40, 2},       {4, 2},         {5, 10},
      {14, 10},       {15, 20},       {24, 20},       {25, 37.5},     {2599, 2587.5},
      {2575, 2587.5}, {2999, 2987.5}, {3000, 3025},   {123456, 123456},
  };
  for (auto [a, want] : cases) EXPECT_EQ(Tax_TableAmount(a).ToDouble(), want) << a;
}

TEST(RoundDollar, Thresholds) {
  // 10.495 and 10.4951 sit on either side of the threshold; the negative inputs show that the
  // extra dollar is not applied below zero.
  const std::pair<double, int32_t> cases[] = {
      {10.495, 10}, {10.4951, 11}, {10.5, 11}, {-3.7, -3}, {0, 0},
      {2782.5, 2783}, {2782.49, 2782}, {7, 7}, {0.496, 1}, {-0.9, 0},
  };
  for (auto [x, want] : cases) EXPECT_EQ(Round_Dollar(RealOf(x)), want) << x;
}

TEST(RealArithmetic, ConstantsAndRounding) {
  EXPECT_EQ(RealRound(RealOf(2.5)), 3);
  EXPECT_EQ(RealRound(RealOf(-2.5)), -3);
  EXPECT_EQ(RealRound(RealOf(343.5)), 344);
  EXPECT_EQ(RealTrunc(RealOf(-3.7)), -3);
  // 1e12 does not fit in 32 bits and must stop at the largest value instead of wrapping.
  EXPECT_EQ(RealRound(RealOf(1e12)), 2147483647);
}

TEST(FormatZip, Lengths) {
  // Blanks are removed before the length is judged, so " 62701 " counts as five characters and "
  // " as none.
  const std::pair<const char*, const char*> cases[] = {
      {"123", "12300"},         {"123456789", "12345-6789"}, {"1234567890", "12345-6789"},
      {"", ""},                 {"   ", ""},                 {"12345", "12345"},
      {" 62701 ", "62701"},     {"1", "10000"},              {"123456", "12345-6"},
      {"12345678901234", "12345-6789"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(Format_Zip(in), want) << in;
}

TEST(TextFormats, PadAndUpper) {
  EXPECT_EQ(Pad_Right("AB", '*', 5), "AB***");
  EXPECT_EQ(Pad_Right("ABCDEF", '*', 5), "ABCDEF");
  EXPECT_EQ(Pad_Right("", '0', 0), "");
  // The byte 0x84 lies outside a to z and must come through unchanged.
  EXPECT_EQ(Upper_Text("ny 12a-\x84"), "NY 12A-\x84");
}

}  // namespace
}  // namespace taxdata
