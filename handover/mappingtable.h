// The mapping table: the 117 values that the transfer carries from the Asc
// records into copy 1 of VEP forms 1 and 2, each named by its Asc record
// and the ZUB lines of its fields, the key of the Asc layout
// (handover/ascfile), which alone knows where a field sits. It is the
// whole of the transfer's knowledge of where ZUB data belongs in a VEP
// return: phase 3 writes by it, phase 2 tells by it which ZUB lines reach
// the VEP return. Owns that one table.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "handover/ascfile.h"

namespace handover {

enum class MapKind : uint8_t {
  kText,    // string[n] field, written trimmed with Put_Text
  kMark,    // one byte, written unchanged with Put_Mark
  kAmount,  // one or more longints, their 32-bit (wrapping) sum, Put_Long
};

struct MapEntry {
  uint8_t step;                       // progress step 1..19 the value is written under
  uint8_t form;                       // VEP form 1 or 2 (copy 1)
  uint16_t line;                      // VEP line
  MapKind kind;
  AscRecordId record;                 // Asc record the value comes from
  std::array<uint16_t, 3> asc_lines;  // its fields by ZUB line, summed in order
  uint8_t count;                      // lines used (1..3)
};

inline constexpr int kMappedValues = 117;

// The 117 values in writing order.
std::span<const MapEntry> MappingTable();

}  // namespace handover
