// Extraction of one ZUB return into the three Asc records: every line of
// copy 1 of ZUB forms 2 ("1040"), 39 ("A") and 47 ("BASIC"), in line order,
// read with the getter that belongs to the line's Asc type and stored at its
// fixed place (texts cut to their field, bytes as the value's first byte).
// Nothing is computed or checked here: absent forms and copies read as
// zeros through the getters, linked lines are resolved by them.
#pragma once
#include <cstdint>
#include <string>

#include "host/real6.h"
#include "handover/ascfile.h"

namespace zub2asc {

// The field getters of the ZUB edition that extraction reads the current
// return through (form, copy, line).
class ZubGetters {
 public:
  virtual ~ZubGetters() = default;
  // The length-prefixed text at the start of the field's value.
  virtual std::string GetText(int16_t form, int16_t copy, int16_t line) = 0;
  // The first byte of the field's value.
  virtual uint8_t GetMark(int16_t form, int16_t copy, int16_t line) = 0;
  virtual int32_t GetLong(int16_t form, int16_t copy, int16_t line) = 0;
  virtual host::Real6 GetReal(int16_t form, int16_t copy, int16_t line) = 0;
};

class Extractor {
 public:
  explicit Extractor(ZubGetters& getters) : getters_(getters) {}
  Extractor(const Extractor&) = delete;
  Extractor& operator=(const Extractor&) = delete;

  // Each fill clears its record and copies lines 1..N of copy 1 of its form.
  void FillForm1040(handover::AscImage& image);
  // Reads Form 1040 line 1 once more into the Form 1040 record first.
  void FillScheduleA(handover::AscImage& image);
  void FillBasic(handover::AscImage& image);

 private:
  // Reads one line with the getter of its Asc type into the image.
  void CopyLine(handover::AscImage& image, handover::AscRecordId id, const handover::AscField& field, int16_t form);
  void FillRecord(handover::AscImage& image, handover::AscRecordId id);

  ZubGetters& getters_;
};

}  // namespace zub2asc
