/*
 * Compares the largest free block with the edition's requirement before allocating anything, so a
 * stopped start-up holds no blocks.
 */
#include "console/memreserve.h"

#include <limits>

namespace console {

MemoryReserve::MemoryReserve(host::Runtime& runtime, Edition edition,
                             LargestFreeBlock largest_free_block) {
  // Without a supplier the size counts as unlimited, so the check below cannot stop the program.
  std::size_t largest = largest_free_block ? largest_free_block()
                                           : std::numeric_limits<std::size_t>::max();
  bool vep = edition == Edition::kVep;
  std::size_t required = vep ? kVepRequired : kZubRequired;
  if (largest <= required) {
    runtime.WriteLine("Out of Memory!");
    runtime.Halt(1);
  }
  if (vep) {
    blocks_.emplace_back(kVepBlock);
    blocks_.emplace_back(kVepBlock);
  } else {
    blocks_.emplace_back(kZubBlock);
  }
}

}  // namespace console
