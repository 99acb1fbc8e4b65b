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

std::string Mapping::TextOf(const handover::AscImage& asc, const MapEntry& e) {
  const uint8_t* p = asc.Record(e.record).data() + e.offsets[0];
  // A stored length beyond the field's capacity is read as the capacity,
  // so a damaged Asc file never makes the text run into the next field.
  std::size_t n = p[0] > e.capacity ? e.capacity : p[0];
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}

uint8_t Mapping::MarkOf(const handover::AscImage& asc, const MapEntry& e) {
  return asc.Record(e.record)[e.offsets[0]];
}

int32_t Mapping::AmountOf(const handover::AscImage& asc, const MapEntry& e) {
  const uint8_t* rec = asc.Record(e.record).data();
  uint32_t sum = 0;  // 32-bit arithmetic: an overflow wraps
  for (int i = 0; i < e.count; ++i) sum += host::DecodeU32(rec + e.offsets[i]);
  return static_cast<int32_t>(sum);
}

int Mapping::CarriedValues(const handover::AscImage& asc) {
  int n = 0;
  for (const MapEntry& e : MappingTable()) {
    switch (e.kind) {
      case MapKind::kText: n += TextOf(asc, e).find_first_not_of(' ') != std::string::npos; break;
      case MapKind::kMark: n += MarkOf(asc, e) != 0; break;
      case MapKind::kAmount: n += AmountOf(asc, e) != 0; break;
    }
  }
  return n;
}

std::string Mapping::SsnOf(const handover::AscImage& asc) {
  for (const MapEntry& e : MappingTable())
    if (e.kind == MapKind::kText && e.form == kSsnForm && e.line == kSsnLine) return TextOf(asc, e);
  return {};
}

std::string SsnDigits(std::string_view ssn) {
  std::string digits;
  for (char c : ssn)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

void Mapping::StampHeader(const handover::AscImage& asc) {
  writer_.StampHeader();
  uint8_t* h = writer_.Header();
  h[kHeaderReturnFlag] = 1;
  host::EncodeU16(h + kHeaderStampWord1, 0);
  h[kHeaderMark] = 'X';
  const uint8_t* basic = asc.Record(handover::AscRecordId::kBasic).data();
  host::PString<15>(host::PString<25>::Load(basic + kBasicName1Offset)).Store(h + kHeaderName1);
  host::PString<9>(host::PString<11>::Load(basic + kBasicName2Offset)).Store(h + kHeaderName2);
}

void Mapping::MapAscRecord(const handover::AscImage& asc, std::string_view /*list_line*/) {
  StampHeader(asc);
  box_.Step(1);
  int shown = 1;
  for (const MapEntry& e : MappingTable()) {
    if (e.step != shown) {
      shown = e.step;
      box_.Step(shown);
    }
    switch (e.kind) {
      case MapKind::kText: writer_.PutText(e.form, e.line, TextOf(asc, e)); break;
      case MapKind::kMark: writer_.PutMark(e.form, e.line, MarkOf(asc, e)); break;
      case MapKind::kAmount: writer_.PutLong(e.form, e.line, AmountOf(asc, e)); break;
    }
  }
  box_.Step(kProgressSteps);
}

}  // namespace asc2vep
