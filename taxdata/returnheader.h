// The header of a saved tax data file: its 256 bytes with named fields, the
// stamp the programs put on a header and the test of a current one, and the
// constants of the saved file's frame (the header size, the publisher's
// name, the most a file can be). Owns where each field of the header lies;
// the bytes are kept as they are, so that what a file holds beyond the
// named fields is saved again unchanged.
//
// Current header: 0 publisher (length byte, up to 127 characters), stamp
// words 3, 90, 1 at 128, 130, 132, 134 the return flag, 135 zero, 138 the
// first name text (string of 15), 154 the second (string of 9), 212 the
// mark, 220 and 221 cleared by a stamp. An old-format header holds the
// publisher without a length byte and "90" at 22, among its first 26
// characters.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "taxdata/blockstore.h"

namespace taxdata {

inline constexpr int kHeaderSize = 256;
inline constexpr std::string_view kPublisher = "Vandremo Software";
// The most the block store addresses in one file (4 MiB): a saved file is
// never larger.
inline constexpr int64_t kMaxSavedFileSize = BlockStore::kFileLimit;
// An empty save: the header and a form count of 0.
inline constexpr int64_t kEmptySavedFileSize = kHeaderSize + 2;

// Where the named fields lie.
namespace header_at {
inline constexpr int kPublisher = 0;          // length byte, then the text
inline constexpr int kStampWord1 = 128;       // 16-bit words 3, 90, 1
inline constexpr int kStampWord2 = 130;
inline constexpr int kStampWord3 = 132;
inline constexpr int kReturnFlag = 134;       // byte
inline constexpr int kFormat = 135;           // byte, 0 in a current header
inline constexpr int kName1 = 138;            // string of 15
inline constexpr int kName2 = 154;            // string of 9
inline constexpr int kMark = 212;             // byte
inline constexpr int kCleared1 = 220;         // bytes cleared by a stamp
inline constexpr int kCleared2 = 221;
inline constexpr int kOldFormatVersion = 22;  // "90" in an old-format header
inline constexpr int kOldFormatText = 26;     // characters of an old-format header
}  // namespace header_at

struct ReturnHeader {
  static constexpr int kMaxPublisher = 127;
  static constexpr uint16_t kStamp[3] = {3, 90, 1};

  std::array<uint8_t, kHeaderSize> bytes{};

  uint8_t* data() { return bytes.data(); }
  const uint8_t* data() const { return bytes.data(); }
  static constexpr size_t size() { return kHeaderSize; }
  uint8_t& operator[](size_t i) { return bytes[i]; }
  const uint8_t& operator[](size_t i) const { return bytes[i]; }
  auto begin() const { return bytes.begin(); }
  auto end() const { return bytes.end(); }
  bool operator==(const ReturnHeader&) const = default;

  // The length-prefixed publisher text (at most 127 characters).
  std::string_view Publisher() const;
  // The publisher text is exactly kPublisher.
  bool OfPublisher() const;
  // The old format: kPublisher without a length byte, "90" first found at
  // 22 among the first 26 characters.
  bool OldFormat() const;
  // Stamp word 0..2 (at 128, 130, 132).
  uint16_t StampWord(int i) const;
  void SetStampWord(int i, uint16_t value);
  uint8_t ReturnFlag() const { return bytes[header_at::kReturnFlag]; }
  // Stamp words 3, 90, 1 and byte 135 zero.
  bool Current() const;
  // The publisher and the stamp words written, 220 and 221 cleared; without
  // `keep` every other byte is cleared first.
  void Stamp(bool keep);
};

}  // namespace taxdata
