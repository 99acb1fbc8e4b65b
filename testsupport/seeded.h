// The one seeded generator of the tests' random inputs: for a seed the same
// numbers on every platform and in every run, so that a case a random test
// finds can be run again. A 32-bit linear congruential generator (the
// constants of Numerical Recipes), giving the upper 24 bits of its state;
// also a uniform random bit generator for the standard algorithms.
#pragma once
#include <cstdint>

namespace testsupport {

class SeededRandom {
 public:
  using result_type = uint32_t;
  explicit SeededRandom(uint32_t seed) : state_(seed) {}

  // The next number, 0 .. 2^24 - 1.
  uint32_t Next();
  // 0 .. n - 1 (n > 0).
  uint32_t Below(uint32_t n) { return Next() % n; }
  uint8_t Byte() { return static_cast<uint8_t>(Next()); }

  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return (1u << 24) - 1; }
  result_type operator()() { return Next(); }

 private:
  uint32_t state_;
};

}  // namespace testsupport
