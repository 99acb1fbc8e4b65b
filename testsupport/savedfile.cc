/*
 * Builds the file by appending to one byte vector: header, form count, then form blocks. A block's
 * next offset is known only when the block ends, so Form and Build call EndForm to patch it in.
 * Calls must follow file order, as nothing checks the counts against what is added.
 */
#include "testsupport/savedfile.h"

#include "host/bytes.h"

namespace testsupport {

SavedFile::SavedFile(const taxdata::ReturnHeader& header) : bytes_(header.begin(), header.end()) {
  // Holds the place of the form count, which Build fills in at offset 256.
  PutU16(bytes_, 0);
}

SavedFile& SavedFile::Form(uint16_t id, uint16_t copies, int32_t next) {
  EndForm();
  ++forms_;
  block_ = bytes_.size();
  fixed_next_ = next;
  PutU16(bytes_, id);
  PutU16(bytes_, copies);
  PutU32(bytes_, 0);
  return *this;
}

SavedFile& SavedFile::Copy(uint16_t copy, uint16_t items) {
  PutU16(bytes_, copy);
  PutU16(bytes_, items);
  return *this;
}

SavedFile& SavedFile::Value(uint16_t line_id, const Bytes& value, uint16_t group, uint8_t flag) {
  uint8_t d[6];
  Item(line_id, static_cast<uint8_t>(value.size()), group, flag).Encode(d);
  bytes_.insert(bytes_.end(), d, d + 6);
  bytes_.insert(bytes_.end(), value.begin(), value.end());
  return *this;
}

SavedFile& SavedFile::Raw(const Bytes& b) {
  bytes_.insert(bytes_.end(), b.begin(), b.end());
  return *this;
}

Bytes SavedFile::Build(int n) {
  EndForm();
  // EndForm pointed the last block at the end of the data; 0 ends the chain instead.
  if (last_block_ != SIZE_MAX && last_fixed_ < 0) host::EncodeU32(&bytes_[last_block_ + 4], 0);
  host::EncodeU16(&bytes_[256], static_cast<uint16_t>(n < 0 ? forms_ : n));
  return bytes_;
}

void SavedFile::EndForm() {
  // SIZE_MAX means no block is open, as before the first Form or on a second Build.
  if (block_ == SIZE_MAX) return;
  // The offset counts from the start of the file, header included.
  host::EncodeU32(&bytes_[block_ + 4],
                  static_cast<uint32_t>(fixed_next_ >= 0 ? fixed_next_ : static_cast<int32_t>(bytes_.size())));
  last_block_ = block_;
  last_fixed_ = fixed_next_;
  block_ = SIZE_MAX;
}

taxdata::ReturnHeader StampedHeader() {
  taxdata::ReturnHeader h{};
  taxdata::ReturnStore::Stamp_Header(h, false);
  return h;
}

}  // namespace testsupport
