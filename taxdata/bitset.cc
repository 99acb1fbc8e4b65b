/*
 * Keeps one bit per number and finds marked or unmarked numbers by scanning in either direction.
 * Each operation tests for storage before it touches a byte, so a failed Create leaves a set that
 * can still be called. The public searches are Forward or Backward with a flag for the wanted
 * state, and the count is a chain of forward searches.
 */
#include "taxdata/bitset.h"

#include <cstring>
#include <new>

namespace taxdata {

BitSet::~BitSet() { Release(); }

void BitSet::Release() { bytes_.reset(); }

bool BitSet::Create(int32_t maximum) {
  Release();
  maximum_ = maximum;
  if (maximum == 0) return true;
  if (maximum < 0 || maximum > kLimit) {
    Release();
    return false;
  }
  // Bits 0..maximum are maximum + 1 bits, rounded up to whole bytes: 100 gives 108 / 8 = 13.
  bytes_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(maximum + 8) / 8]);
  if (!bytes_) return false;
  ClearAll();
  return true;
}

void BitSet::ClearAll() {
  if (bytes_) std::memset(bytes_.get(), 0x00, StorageSize());
}

// This also sets the spare bits past the maximum in the last byte; the range checks keep them from
// being seen.
void BitSet::SetAll() {
  if (bytes_) std::memset(bytes_.get(), 0xFF, StorageSize());
}

void BitSet::MarkBit(int32_t n) {
  if (bytes_ && n >= 0 && n <= maximum_) bytes_[n / 8] |= static_cast<uint8_t>(1u << (n % 8));
}

void BitSet::UnmarkBit(int32_t n) {
  if (bytes_ && n >= 0 && n <= maximum_) bytes_[n / 8] &= static_cast<uint8_t>(~(1u << (n % 8)));
}

bool BitSet::TestBit(int32_t n) const {
  return bytes_ && n >= 0 && n <= maximum_ && (bytes_[n / 8] >> (n % 8)) & 1;
}

// Bit by bit to the end of the current byte, then whole bytes that cannot
// hold a hit are skipped.
int32_t BitSet::Forward(int32_t start, bool marked) const {
  if (!bytes_) return -1;
  if (start < 0) start = 0;
  if (start >= maximum_) return -1;
  const uint8_t skip = marked ? 0x00 : 0xFF;
  int32_t n = start + 1;
  while (n <= maximum_) {
    // Only bytes wholly within the maximum are skipped, so spare bits never count. With 5 and 700
    // marked, a search from 5 tests 6 and 7, then jumps from 8 to 696.
    if (n % 8 == 0) {
      while (n + 7 <= maximum_ && bytes_[n / 8] == skip) n += 8;
      if (n > maximum_) break;
    }
    if (TestBit(n) == marked) return n;
    ++n;
  }
  return -1;
}

int32_t BitSet::Backward(int32_t start, bool marked) const {
  if (!bytes_) return -1;
  if (start > maximum_) start = maximum_ + 1;
  if (start <= 1) return -1;
  const uint8_t skip = marked ? 0x00 : 0xFF;
  int32_t n = start - 1;
  while (n >= 1) {
    // Byte 0 is never jumped, as bit 0 is not searched: the lowest jump is from 15 to 7.
    if (n % 8 == 7) {
      while (n - 7 >= 1 && bytes_[n / 8] == skip) n -= 8;
      if (n < 1) break;
    }
    if (TestBit(n) == marked) return n;
    --n;
  }
  return -1;
}

int32_t BitSet::NextMarkedAfter(int32_t start) const { return Forward(start, true); }
int32_t BitSet::NextUnmarkedAfter(int32_t start) const { return Forward(start, false); }
int32_t BitSet::PrevMarkedBefore(int32_t start) const { return Backward(start, true); }
int32_t BitSet::PrevUnmarkedBefore(int32_t start) const { return Backward(start, false); }

int32_t BitSet::CountMarked() const {
  int32_t count = 0;
  // Each hit is the next start, and a search excludes its start, so no bit counts twice.
  for (int32_t n = NextMarkedAfter(0); n != -1; n = NextMarkedAfter(n)) ++count;
  return count;
}

}  // namespace taxdata
