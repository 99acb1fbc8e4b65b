/*
 * Computes tax amounts in 6-byte reals and formats short texts. Tax_FromSchedule picks a schedule
 * row by status, prices the amount in its band through the Real helpers, and leaves the final
 * whole-dollar step to Round_Dollar. The helpers widen to double, calculate, and narrow again
 * through RealOf, so a chain of calls loses precision at each step just as the 6-byte format does.
 * The text functions work on copies of their input.
 */
#include "taxdata/taxcalc.h"

#include <cmath>
#include <limits>

#include "console/strings.h"
#include "console/utility.h"

namespace taxdata {

using host::Real6;

namespace {

double D(const Real6& r) { return r.ToDouble(); }

// The range is tested before the cast because converting an out-of-range double to int32_t is
// undefined; NaN gives 0.
int32_t Saturate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// One row of the rate schedules: the three bounds and the bases at the
// second bound, the third bound and the top.
struct Schedule {
  int32_t b1, b2, b3;
  // Each base is the tax accrued where its band begins: base2 at b1, base3 at b2, top at b3. For
  // single, 18550 x 0.15 = 2782.50; adding 26350 x 0.28 gives 10160.50, and adding 48230 x 0.33
  // gives 26076.40.
  double base2, base3, top;
};

constexpr Schedule kSchedules[] = {
    {18550, 44900, 93130, 2782.50, 10160.50, 26076.40},   // 1 single
    {30950, 74850, 155320, 4642.50, 16934.50, 43489.60},  // 2, 5 joint / widow(er)
    {15475, 37425, 117895, 2321.25, 8467.25, 35022.35},   // 3 separate
    {24850, 64200, 128810, 3727.50, 14745.50, 36066.80},  // 4 head of household
};

constexpr int32_t kSurchargeCapPerExemption = 560;

}  // namespace

Real6 RealOf(double v) { return Real6::FromDouble(v); }
Real6 RealOfLong(int32_t v) { return Real6::FromDouble(static_cast<double>(v)); }
Real6 RealAdd(const Real6& a, const Real6& b) { return RealOf(D(a) + D(b)); }
Real6 RealSub(const Real6& a, const Real6& b) { return RealOf(D(a) - D(b)); }
Real6 RealMul(const Real6& a, const Real6& b) { return RealOf(D(a) * D(b)); }
Real6 RealInt(const Real6& a) { return RealOf(std::trunc(D(a))); }
int32_t RealTrunc(const Real6& a) { return Saturate(std::trunc(D(a))); }
int32_t RealRound(const Real6& a) { return Saturate(std::round(D(a))); }  // half away from zero
bool RealGreater(const Real6& a, const Real6& b) { return D(a) > D(b); }

int32_t Tax_FromSchedule(const Real6& amount, int32_t status, int32_t exemptions) {
  const Real6 zero;
  if (!RealGreater(amount, zero)) return 0;
  int row = -1;
  switch (static_cast<uint16_t>(status)) {
    case 1: row = 0; break;
    case 2: case 5: row = 1; break;
    case 3: row = 2; break;
    case 4: row = 3; break;
    default: return 0;
  }
  const Schedule& s = kSchedules[row];
  const Real6 b1 = RealOfLong(s.b1), b2 = RealOfLong(s.b2), b3 = RealOfLong(s.b3);
  Real6 t;
  // An amount equal to a bound still belongs to the lower band.
  if (!RealGreater(amount, b1)) {
    t = RealMul(amount, RealOf(0.15));
  } else if (!RealGreater(amount, b2)) {
    t = RealAdd(RealMul(RealSub(amount, b1), RealOf(0.28)), RealOf(s.base2));
  } else if (!RealGreater(amount, b3)) {
    t = RealAdd(RealMul(RealSub(amount, b2), RealOf(0.33)), RealOf(s.base3));
  } else {
    const Real6 above = RealSub(amount, b3);
    // The surcharge is rounded to whole dollars before the cap applies: 100000 single lies 6870
    // above b3, so 343.5 becomes 344, under the 560 of one exemption. 64 bits keep the cap's
    // product from overflowing.
    int64_t surcharge = RealRound(RealMul(above, RealOf(0.05)));
    const int64_t cap = static_cast<int64_t>(exemptions) * kSurchargeCapPerExemption;
    if (cap < surcharge) surcharge = cap;
    t = RealAdd(RealAdd(RealMul(above, RealOf(0.28)), RealOf(s.top)),
                RealOf(static_cast<double>(surcharge)));
  }
  return Round_Dollar(t);
}

Real6 Tax_TableAmount(int32_t a) {
  if (a >= 50000) return RealOfLong(a);
  if (a < 5) return RealOfLong(2);
  if (a < 15) return RealOfLong(10);
  if (a < 25) return RealOfLong(20);
  // r is the position within the hundred: 2537 gives base 2500 and r 37, so 2537.5, while 3049
  // gives r 49 and 3025.
  const int32_t base = (a / 100) * 100;
  const int32_t r = a - base;
  double v = 0;
  if (a < 3000) {
    v = base + (r < 25 ? 12.5 : r < 50 ? 37.5 : r < 75 ? 62.5 : 87.5);
  } else {
    v = base + (r < 50 ? 25.0 : 75.0);
  }
  return RealOf(v);
}

int32_t Round_Dollar(const Real6& value) {
  const Real6 whole = RealInt(value);
  const int32_t t = RealTrunc(value);
  // A negative value has no positive fraction, so it is only truncated: -3.7 gives -3.
  if (RealGreater(RealSub(value, whole), RealOf(0.495))) return t + 1;
  return t;
}

std::string Format_Zip(std::string_view s) {
  std::string z = console::TrimSpaces(s);
  const size_t n = z.size();
  if (n == 0 || n == 5) return z;
  if (n < 5) {
    console::PadRight(z, '0', 5);
    return z;
  }
  if (n >= 10) z.resize(9);
  console::InsertText("-", z, 6, console::kMaxText);
  return z;
}

std::string Pad_Right(std::string_view s, char c, int n) {
  std::string r(s);
  console::PadRight(r, c, n);
  return r;
}

std::string Upper_Text(std::string_view s) {
  std::string r(s);
  console::UpperCaseText(r);
  return r;
}

}  // namespace taxdata
