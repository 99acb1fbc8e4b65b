#include "zub2asc/extract.h"

namespace zub2asc {

namespace {
constexpr int16_t kCopy = 1;  // only the first copy of each form is transferred
}  // namespace

void Extractor::CopyLine(handover::AscImage& image, handover::AscRecordId id, const handover::AscField& field, int16_t form) {
  const int16_t line = static_cast<int16_t>(field.line);
  switch (field.type) {
    case handover::AscType::kString:
      image.SetText(id, field.line, getters_.GetText(form, kCopy, line));
      break;
    case handover::AscType::kByte:
      image.SetByte(id, field.line, getters_.GetMark(form, kCopy, line));
      break;
    case handover::AscType::kLongint:
      image.SetLong(id, field.line, getters_.GetLong(form, kCopy, line));
      break;
    case handover::AscType::kReal:
      image.SetReal(id, field.line, getters_.GetReal(form, kCopy, line));
      break;
  }
}

void Extractor::FillRecord(handover::AscImage& image, handover::AscRecordId id) {
  const handover::AscRecordLayout& layout = handover::AscLayout(id);
  image.Clear(id);
  for (const handover::AscField& field : layout.fields) CopyLine(image, id, field, layout.form);
}

void Extractor::FillForm1040(handover::AscImage& image) { FillRecord(image, handover::AscRecordId::kForm1040); }

void Extractor::FillScheduleA(handover::AscImage& image) {
  // Form 1040 line 1 is read a second time here; it lands on the value
  // stored a moment before, so the Form 1040 record stays as it was.
  const handover::AscRecordLayout& f1040 = handover::AscLayout(handover::AscRecordId::kForm1040);
  CopyLine(image, handover::AscRecordId::kForm1040, f1040.fields[0], f1040.form);
  FillRecord(image, handover::AscRecordId::kScheduleA);
}

void Extractor::FillBasic(handover::AscImage& image) { FillRecord(image, handover::AscRecordId::kBasic); }

}  // namespace zub2asc
