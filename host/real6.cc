#include "host/real6.h"

#include <cmath>

namespace host {

namespace {
constexpr uint64_t kImplied = uint64_t{1} << 39;      // the implied leading bit
constexpr uint64_t kFractionMask = kImplied - 1;      // the 39 stored bits
constexpr uint64_t kMantissaMax = (uint64_t{1} << 40) - 1;
}  // namespace

Real6 Real6::FromBytes(const uint8_t* p) {
  Real6 r;
  for (int i = 0; i < 6; ++i) r.b_[i] = p[i];
  return r;
}

void Real6::ToBytes(uint8_t* p) const {
  for (int i = 0; i < 6; ++i) p[i] = b_[i];
}

double Real6::ToDouble() const {
  if (b_[0] == 0) return 0.0;
  uint64_t fraction = 0;
  for (int i = 5; i >= 1; --i) fraction = (fraction << 8) | b_[i];
  bool negative = (fraction >> 39) & 1;
  uint64_t mantissa = (fraction & kFractionMask) | kImplied;
  // value = 1.f * 2^(exponent - 129) = mantissa * 2^(exponent - 129 - 39);
  // 40 bits and exponents 2^-167 .. 2^126 are exact in a double.
  double v = std::ldexp(static_cast<double>(mantissa), static_cast<int>(b_[0]) - 129 - 39);
  return negative ? -v : v;
}

Real6 Real6::FromDouble(double v) {
  Real6 r;
  if (std::isnan(v) || v == 0.0) return r;
  bool negative = std::signbit(v);
  double a = std::fabs(v);
  int exponent = 0;
  uint64_t mantissa = 0;
  if (std::isinf(a)) {
    exponent = 255;
    mantissa = kMantissaMax;
  } else {
    int e = 0;
    double m = std::frexp(a, &e);  // a = m * 2^e, 0.5 <= m < 1
    // Round to nearest (ties to even) on the 40-bit mantissa, i.e. the
    // 39-bit stored fraction; the scaling by 2^40 is exact.
    mantissa = static_cast<uint64_t>(std::nearbyint(std::ldexp(m, 40)));
    exponent = e + 128;
    if (mantissa > kMantissaMax) {  // rounded up to the next power of two
      mantissa >>= 1;
      ++exponent;
    }
    if (exponent <= 0) {
      // Below the smallest value: the nearest of 0 and 2^-128.
      if (exponent == 0 && mantissa > kImplied) {
        exponent = 1;
        mantissa = kImplied;
      } else {
        return r;
      }
    }
    if (exponent > 255) {
      exponent = 255;
      mantissa = kMantissaMax;
    }
  }
  uint64_t fraction = mantissa & kFractionMask;
  if (negative) fraction |= kImplied;  // the sign takes the top bit
  r.b_[0] = static_cast<uint8_t>(exponent);
  for (int i = 1; i <= 5; ++i) {
    r.b_[i] = static_cast<uint8_t>(fraction);
    fraction >>= 8;
  }
  return r;
}

}  // namespace host
