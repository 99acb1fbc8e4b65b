// A saved tax data file of either edition for the tax data tests, built
// byte for byte: the header, then form blocks of copies of stored items.
#pragma once
#include <cstddef>
#include <cstdint>

#include "taxdata/returnstore.h"
#include "testsupport/dictlayout.h"

namespace testsupport {

class SavedFile {
 public:
  explicit SavedFile(const taxdata::ReturnHeader& header);
  // Starts a form block; `next` is patched by End* unless given.
  SavedFile& Form(uint16_t id, uint16_t copies, int32_t next = -1);
  SavedFile& Copy(uint16_t copy, uint16_t items);
  SavedFile& Value(uint16_t line_id, const Bytes& value, uint16_t group = 0, uint8_t flag = 0);
  SavedFile& Raw(const Bytes& b);
  // Finished bytes; the last form block gets next = 0 unless fixed.
  Bytes Build(int n = -1);

 private:
  void EndForm();
  Bytes bytes_;
  int forms_ = 0;
  size_t block_ = SIZE_MAX;
  size_t last_block_ = SIZE_MAX;
  int32_t fixed_next_ = -1, last_fixed_ = -1;
};

// A header as ReturnStore::Stamp_Header writes it.
taxdata::ReturnHeader StampedHeader();

}  // namespace testsupport
