// A set of numbered bits 0..maximum whose size is fixed when it is created,
// held as a packed array (bit n in byte n / 8 at bit n % 8, least
// significant first). The searches and the count work on bits 1..maximum;
// bit 0 exists and serves as the start of a forward search. Sets of
// maximum 65,535 or more cannot be created. A set without storage (maximum
// 0, failed creation) ignores marks, tests false, searches -1, counts 0.
// The virtual operations keep the slot order of the original object type.
#pragma once
#include <cstdint>
#include <memory>

namespace taxdata {

class BitSet {
 public:
  static constexpr int32_t kLimit = 65534;

  BitSet() = default;
  // Creates the set (all bits clear); false when it cannot be had.
  bool Create(int32_t maximum);
  virtual ~BitSet();                                   // 1 release
  virtual void ClearAll();                             // 2
  virtual void SetAll();                               // 3
  virtual void MarkBit(int32_t n);                     // 4
  virtual void UnmarkBit(int32_t n);                   // 5
  virtual bool TestBit(int32_t n) const;               // 6
  virtual int32_t NextMarkedAfter(int32_t start) const;       // 7
  virtual int32_t NextUnmarkedAfter(int32_t start) const;     // 8
  virtual int32_t PrevMarkedBefore(int32_t start) const;      // 9
  virtual int32_t PrevUnmarkedBefore(int32_t start) const;    // 10
  virtual int32_t CountMarked() const;                        // 11

  void Release();
  int32_t maximum() const { return maximum_; }
  bool HasStorage() const { return bytes_ != nullptr; }
  size_t StorageSize() const { return HasStorage() ? static_cast<size_t>(maximum_ + 8) / 8 : 0; }

  BitSet(const BitSet&) = delete;
  BitSet& operator=(const BitSet&) = delete;

 private:
  int32_t Forward(int32_t start, bool marked) const;
  int32_t Backward(int32_t start, bool marked) const;

  int32_t maximum_ = 0;
  std::unique_ptr<uint8_t[]> bytes_;
};

}  // namespace taxdata
