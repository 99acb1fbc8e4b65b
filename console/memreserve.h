// The start-up memory reserve: one block of 15,072 bytes (ZUB edition:
// transfer, Zub2Asc) or two blocks of 9,562 bytes (VEP edition: Asc2Vep),
// held for the form dictionary for the whole run. When the largest free
// block is not larger than the requirement, "Out of Memory!" goes to
// standard output and the program halts with exit code 1.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "console/edition.h"
#include "host/runtime.h"

namespace console {

class MemoryReserve {
 public:
  // Size of the largest free heap block; Linux has no such limit, so the
  // default answers "plenty". Tests pass their own.
  using LargestFreeBlock = std::function<std::size_t()>;

  static constexpr std::size_t kZubBlock = 15072;
  static constexpr std::size_t kZubRequired = 15072;  // more than this
  static constexpr std::size_t kVepBlock = 9562;
  static constexpr std::size_t kVepRequired = 19124;  // more than this

  // Reserves at once (the unit's start-up); may halt.
  MemoryReserve(host::Runtime& runtime, Edition edition,
                LargestFreeBlock largest_free_block = nullptr);
  MemoryReserve(const MemoryReserve&) = delete;
  MemoryReserve& operator=(const MemoryReserve&) = delete;

  int block_count() const { return static_cast<int>(blocks_.size()); }
  uint8_t* block(int i) { return blocks_[i].data(); }
  std::size_t block_size(int i) const { return blocks_[i].size(); }

 private:
  std::vector<std::vector<uint8_t>> blocks_;
};

}  // namespace console
