/*
 * Reads, tests and writes the identifying fields of a saved file's header directly in its byte
 * array, so no decoded copy can drift from the bytes. The publisher text and the stamp words are
 * judged separately, which lets a caller tell a header of this publisher from a current one.
 */
#include "taxdata/returnheader.h"

#include <algorithm>
#include <cstring>

#include "host/bytes.h"

namespace taxdata {

namespace {
constexpr int kStampAt[3] = {header_at::kStampWord1, header_at::kStampWord2, header_at::kStampWord3};
}  // namespace

std::string_view ReturnHeader::Publisher() const {
  // A length byte of 200 is cut to 127, so the text ends at byte 127, just before the first stamp
  // word.
  const size_t n = std::min<size_t>(bytes[header_at::kPublisher], kMaxPublisher);
  return {reinterpret_cast<const char*>(bytes.data()) + header_at::kPublisher + 1, n};
}

bool ReturnHeader::OfPublisher() const {
  return bytes[header_at::kPublisher] == kPublisher.size() && Publisher() == kPublisher;
}

bool ReturnHeader::OldFormat() const {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), header_at::kOldFormatText);
  // find gives the first "90", so an earlier one makes the test fail even when 22 holds another.
  return text.find("90") == static_cast<size_t>(header_at::kOldFormatVersion) &&
         text.substr(0, kPublisher.size()) == kPublisher;
}

uint16_t ReturnHeader::StampWord(int i) const { return host::DecodeU16(&bytes[kStampAt[i]]); }

void ReturnHeader::SetStampWord(int i, uint16_t value) { host::EncodeU16(&bytes[kStampAt[i]], value); }

bool ReturnHeader::Current() const {
  return StampWord(0) == kStamp[0] && StampWord(1) == kStamp[1] && StampWord(2) == kStamp[2] &&
         bytes[header_at::kFormat] == 0;
}

void ReturnHeader::Stamp(bool keep) {
  // With keep, older text in bytes 18 to 127 survives, hidden from Publisher() by the new length
  // byte of 17.
  if (!keep) bytes.fill(0);
  bytes[header_at::kPublisher] = static_cast<uint8_t>(kPublisher.size());
  std::memcpy(&bytes[header_at::kPublisher + 1], kPublisher.data(), kPublisher.size());
  for (int i = 0; i < 3; ++i) SetStampWord(i, kStamp[i]);
  bytes[header_at::kCleared1] = 0;
  bytes[header_at::kCleared2] = 0;
}

}  // namespace taxdata
