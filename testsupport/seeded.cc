#include "testsupport/seeded.h"

namespace testsupport {

uint32_t SeededRandom::Next() {
  state_ = state_ * 1664525u + 1013904223u;
  return state_ >> 8;
}

}  // namespace testsupport
