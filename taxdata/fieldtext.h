// The printable form of one stored field value, as the return inspector
// and the transfer report show it: the stored bytes are decoded by their
// width (1 a mark, 2..4 an amount, 6 a real unless the bytes are a short
// text, any other width a length-prefixed text) and written as a quoted
// text, a quoted mark, a whole number or a real with the digits a 6-byte
// real holds. Owns that decoding and formatting; it reads no file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace taxdata {

enum class FieldKind { kText, kMark, kAmount, kReal };

struct DecodedField {
  int line = 0;
  uint16_t line_id = 0;
  int width = 0;
  FieldKind kind = FieldKind::kAmount;
  std::string text;    // kText (code page 437 bytes), kMark (one byte)
  int64_t amount = 0;  // kAmount
  double real = 0;     // kReal
  std::vector<uint8_t> bytes;  // as stored, width bytes
};

// Decodes stored bytes by width: 1 a mark, 2..4 an amount (zero-extended,
// as the 32-bit getter reads it), 6 a real unless the bytes are a short
// text, others a length-prefixed text (cut to width - 1).
DecodedField DecodeField(int line, uint16_t line_id, const uint8_t* bytes, int width);

// How control bytes (below 20h, and 7Fh) are written: "\xNN" or, for JSON,
// "\u00NN".
enum class ControlEscape { kHex, kJson };
// Code page 437 text with control bytes escaped and the quote and the
// backslash preceded by a backslash; all other bytes stay as they are.
std::string EscapeText(std::string_view cp437, ControlEscape control = ControlEscape::kHex);
// A real with the digits a 6-byte real holds (about 12); "null" for a
// value that is not finite.
std::string RealText(double value);
// The value in code page 437: "text" or 'm' (escaped), the amount, the real.
std::string FieldValueText(const DecodedField& field);

}  // namespace taxdata
