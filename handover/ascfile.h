// The Asc file: the fixed 4,158-byte image of one return that passes from
// Zub2Asc to Asc2Vep. Three records follow one another without header or
// separator:
//   offset     0, 2,508 bytes  Form 1040 record  (ZUB form 2 "1040",  lines 1..316)
//   offset 2,508,   668 bytes  Schedule A record (ZUB form 39 "A",    lines 1..69)
//   offset 3,176,   982 bytes  BASIC record      (ZUB form 47 "BASIC", lines 1..101)
// Inside a record every line of its form has one field, in ascending line
// order from offset 0 without gaps; the bytes after the last field are 0.
// Field types: string[n] (length byte, then n bytes, unused ones 0), byte
// (1), longint (4, little-endian signed), real (6-byte real as stored).
// This unit owns the one layout table (every field's line, offset, type and
// capacity) that drives the extraction, the field access, the writer and the
// reader. The writer runs under the run time's I/O check (a failure ends
// the program with the run-time error report); the reader returns the
// error code.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "host/real6.h"

namespace host {
class Dos;
class Runtime;
struct FileIdentity;
}  // namespace host

namespace handover {

enum class AscType : uint8_t { kString, kByte, kLongint, kReal };

// Bytes a field of the type occupies (capacity counts only for strings).
constexpr uint16_t AscTypeSize(AscType type, uint8_t capacity) {
  switch (type) {
    case AscType::kString: return static_cast<uint16_t>(capacity + 1);
    case AscType::kByte: return 1;
    case AscType::kLongint: return 4;
    case AscType::kReal: return 6;
  }
  return 0;
}

// One field of a record: the ZUB line it holds, where it sits and how.
struct AscField {
  uint16_t line = 0;      // ZUB line number (1-based position in its form)
  uint16_t offset = 0;    // from the start of the record
  AscType type = AscType::kByte;
  uint8_t capacity = 0;   // n of string[n]; 0 for the other types
  constexpr uint16_t size() const { return AscTypeSize(type, capacity); }
  constexpr uint16_t end() const { return static_cast<uint16_t>(offset + size()); }
};

enum class AscRecordId : uint8_t { kForm1040 = 0, kScheduleA = 1, kBasic = 2 };

struct AscRecordLayout {
  AscRecordId id;
  int16_t form;            // ZUB form number: 2, 39, 47
  const char* form_name;   // "1040", "A", "BASIC"
  uint16_t size;           // record size: 2,508, 668, 982
  uint16_t file_offset;    // 0, 2,508, 3,176
  uint16_t used;           // end of the last field: 2,466, 657, 966
  std::span<const AscField> fields;  // fields[i].line == i + 1
};

inline constexpr std::size_t kForm1040RecordSize = 2508;
inline constexpr std::size_t kScheduleARecordSize = 668;
inline constexpr std::size_t kBasicRecordSize = 982;
inline constexpr std::size_t kAscFileSize = 4158;

// The layout of one record, and all three in file order.
const AscRecordLayout& AscLayout(AscRecordId id);
const std::array<AscRecordLayout, 3>& AscLayouts();
// The field of a line, nullptr for a line outside 1..N of the record.
const AscField* FindAscField(AscRecordId id, int line);

// The three records of one Asc file as one zero-initialised image. Field
// access goes by record and ZUB line; asking for a line that is not in the
// record, or with the wrong type, reads as empty/0 and writes nothing.
class AscImage {
 public:
  AscImage() { bytes_.fill(0); }

  void Clear(AscRecordId id);

  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  static constexpr std::size_t size() { return kAscFileSize; }
  std::span<uint8_t> Record(AscRecordId id);
  std::span<const uint8_t> Record(AscRecordId id) const;

  // What phase 3 reads (it reads no real). string[n]: the text (a stored
  // length beyond n is read as n).
  std::string Text(AscRecordId id, int line) const;
  uint8_t Byte(AscRecordId id, int line) const;
  int32_t Long(AscRecordId id, int line) const;

  // What phase 2 writes. string[n]: the text cut to n characters, the rest
  // of the field 0.
  void SetText(AscRecordId id, int line, std::string_view text);
  void SetByte(AscRecordId id, int line, uint8_t value);
  void SetLong(AscRecordId id, int line, int32_t value);
  void SetReal(AscRecordId id, int line, const host::Real6& value);

  friend bool operator==(const AscImage& a, const AscImage& b) { return a.bytes_ == b.bytes_; }

 private:
  uint8_t* FieldPtr(AscRecordId id, int line, AscType type);
  const uint8_t* FieldPtr(AscRecordId id, int line, AscType type) const;

  std::array<uint8_t, kAscFileSize> bytes_;
};

// Called with the progress step after each part of a write.
using AscStepFn = std::function<void(int step)>;

// Writes the image to `path` (DOS path) under the run time's I/O check:
// creates the file readable by its owner only (an existing one is replaced), writes the Form 1040,
// Schedule A and BASIC records with one block write each, closes it. Its
// data is not synced: phase 2 records the Checksum of the bytes beside the
// file's identity (handover/record.h), and phase 3 checks both, so an Asc
// file that did not reach the disk before a crash is refused, not read.
// `step` gets 12 after the create, 14, 16, 18 after the three writes and
// 21 after the close. Any failure is the run-time error stop
// (host::Runtime::RunError with the DOS error code; a short write is 101).
void WriteAscFile(host::Dos& dos, host::Runtime& runtime, std::string_view path,
                  const AscImage& image, const AscStepFn& step = {});

// Reads `path` in one open into the image (bytes after 4,157 are never
// read); `*id`, unless nullptr, is the file the bytes came from. Any
// content is accepted. 0, or the DOS error code of a file that cannot be
// opened or read (100 for one shorter than 4,158 bytes): phase 3 reports
// it as the run-time error and ends its run after the report. On a
// failure the image and `*id` are left as they were.
int ReadAscFile(host::Dos& dos, std::string_view path, AscImage* image, host::FileIdentity* id = nullptr);

}  // namespace handover
