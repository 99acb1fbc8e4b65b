// The tax programs' 6-byte real: byte 0 the exponent biased by 129 (0 means
// the value 0), bytes 1..5 a 39-bit fraction with an implied leading bit,
// sign in the top bit of byte 5. Stored and passed byte for byte; converted
// exactly to and from double (round to nearest on the 39-bit fraction) and
// computed in double.
#pragma once
#include <array>
#include <cstdint>

namespace host {

class Real6 {
 public:
  Real6() : b_{} {}
  static Real6 FromBytes(const uint8_t* p);
  static Real6 FromDouble(double v);  // out of range: saturates to the largest magnitude
  void ToBytes(uint8_t* p) const;
  double ToDouble() const;
  const std::array<uint8_t, 6>& bytes() const { return b_; }
  bool IsZero() const { return b_[0] == 0; }
  friend bool operator==(const Real6& a, const Real6& b) { return a.b_ == b.b_; }

 private:
  std::array<uint8_t, 6> b_;
};

}  // namespace host
