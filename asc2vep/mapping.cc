/*
 * Moves one Asc record into the open return, driven by the shared mapping table. The header is
 * stamped first, then each table row is read according to its kind and written through the
 * ReturnWriter, in table order. The value count and the SSN lookup walk the same table without
 * writing, so they follow any change to its rows.
 */
#include "asc2vep/mapping.h"

#include <cstring>

#include "console/paths.h"
#include "console/strings.h"
#include "host/bytes.h"
#include "host/pstring.h"

namespace asc2vep {

// ---- Transfer status box -------------------------------------------------

std::string TransferTitle(std::string_view list_line) {
  return "Transferring " + console::FileNamePart(list_line);
}

// ---- The mapping ---------------------------------------------------------

int32_t Mapping::AmountOf(const handover::AscImage& asc, const MapEntry& e) {
  uint32_t sum = 0;  // 32-bit arithmetic: an overflow wraps
  // Two fields of 2,000,000,000 add up to 4,000,000,000 and come back as -294,967,296; a signed
  // sum would be undefined there.
  for (int i = 0; i < e.count; ++i) sum += static_cast<uint32_t>(asc.Long(e.record, e.asc_lines[i]));
  return static_cast<int32_t>(sum);
}

int Mapping::CarriedValues(const handover::AscImage& asc) {
  int n = 0;
  for (const MapEntry& e : MappingTable()) {
    const int field = e.asc_lines[0];
    switch (e.kind) {
      case MapKind::kText: n += asc.Text(e.record, field).find_first_not_of(' ') != std::string::npos; break;
      case MapKind::kMark: n += asc.Byte(e.record, field) != 0; break;
      // Judged on the sum, so fields of 500 and -500 cancel out and are not counted.
      case MapKind::kAmount: n += AmountOf(asc, e) != 0; break;
    }
  }
  return n;
}

std::string Mapping::SsnOf(const handover::AscImage& asc) {
  for (const MapEntry& e : MappingTable())
    if (e.kind == MapKind::kText && e.form == kSsnForm && e.line == kSsnLine)
      return asc.Text(e.record, e.asc_lines[0]);
  // Without a matching row the SSN is empty, which BelongsToAnother takes as no taxpayer.
  return {};
}

std::string SsnDigits(std::string_view ssn) {
  // Kept as text so that leading zeros count: "012-34-5678" gives "012345678".
  std::string digits;
  for (char c : ssn)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

void Mapping::StampHeader(const handover::AscImage& asc) {
  // Must come first: it clears the header, and would wipe the fields set below.
  writer_.StampHeader();
  uint8_t* h = writer_.Header();
  h[taxdata::header_at::kReturnFlag] = 1;
  host::EncodeU16(h + taxdata::header_at::kStampWord1, 0);
  h[taxdata::header_at::kMark] = 'X';
  constexpr handover::AscRecordId kBasic = handover::AscRecordId::kBasic;
  host::PString<15>(asc.Text(kBasic, kBasicName1Line)).Store(h + taxdata::header_at::kName1);
  host::PString<9>(asc.Text(kBasic, kBasicName2Line)).Store(h + taxdata::header_at::kName2);
}

void Mapping::MapAscRecord(const handover::AscImage& asc, std::string_view /*list_line*/) {
  StampHeader(asc);
  box_.Step(1);
  int shown = 1;
  for (const MapEntry& e : MappingTable()) {
    // Rows sharing a step leave the bar alone.
    if (e.step != shown) {
      shown = e.step;
      box_.Step(shown);
    }
    const int field = e.asc_lines[0];
    switch (e.kind) {
      case MapKind::kText: writer_.PutText(e.form, e.line, asc.Text(e.record, field)); break;
      case MapKind::kMark: writer_.PutMark(e.form, e.line, asc.Byte(e.record, field)); break;
      case MapKind::kAmount: writer_.PutLong(e.form, e.line, AmountOf(asc, e)); break;
    }
  }
  box_.Step(kProgressSteps);
}

}  // namespace asc2vep
