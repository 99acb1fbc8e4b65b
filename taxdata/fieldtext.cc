/*
 * Turns stored bytes into printable text in two steps. DecodeField picks a kind from the width and
 * fills the member that belongs to it; FieldValueText then formats by that kind alone, through
 * EscapeText for texts and marks and RealText for reals.
 */
#include "taxdata/fieldtext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/bytes.h"
#include "host/real6.h"

namespace taxdata {

DecodedField DecodeField(int line, uint16_t line_id, const uint8_t* b, int width) {
  DecodedField l;
  l.line = line;
  l.line_id = line_id;
  l.width = width;
  l.bytes.assign(b, b + width);
  auto text = [&]() {
    l.kind = FieldKind::kText;
    // The length byte is not taken at its word: 20 in a 16-byte field yields 15 characters.
    const int n = std::min<int>(b[0], width - 1);
    l.text.assign(reinterpret_cast<const char*>(b + 1), static_cast<size_t>(std::max(n, 0)));
  };
  if (width == 1) {
    l.kind = FieldKind::kMark;
    l.text.assign(1, static_cast<char>(b[0]));
  } else if (width >= 2 && width <= 4) {
    // Unfilled high bytes stay zero, so two bytes FF FF give 65535, not -1; only a full four-byte
    // amount can be negative.
    uint8_t v[4] = {0, 0, 0, 0};
    std::memcpy(v, b, static_cast<size_t>(width));
    l.kind = FieldKind::kAmount;
    l.amount = host::DecodeI32(v);
  } else if (width == 6) {
    // A real's exponent byte is never this small for a value a return
    // holds; a length byte of 1..5 followed by characters and zeros is text.
    const int n = b[0];
    bool is_text = n >= 1 && n <= 5;
    // 3 'a' 'b' 'c' 0 0 passes as text; a nonzero byte after the third character would make it a
    // real.
    for (int i = 1; is_text && i < 6; ++i) is_text = i <= n ? b[i] >= 0x20 : b[i] == 0;
    if (is_text) {
      text();
    } else {
      l.kind = FieldKind::kReal;
      l.real = host::Real6::FromBytes(b).ToDouble();
    }
  } else {
    text();
  }
  return l;
}

std::string EscapeText(std::string_view cp437, ControlEscape control) {
  std::string s;
  s.reserve(cp437.size());
  for (unsigned char c : cp437) {
    // Escaping the backslash too keeps an original backslash distinct from one added here.
    if (c == '"' || c == '\\') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char b[16];
      if (control == ControlEscape::kJson)
        std::snprintf(b, sizeof b, "\\u%04x", c);
      else
        std::snprintf(b, sizeof b, "\\x%02x", c);
      s += b;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s;
}

std::string RealText(double v) {
  if (!std::isfinite(v)) return "null";
  char b[64];
  std::snprintf(b, sizeof b, "%.12g", v);
  return b;
}

std::string FieldValueText(const DecodedField& l) {
  switch (l.kind) {
    case FieldKind::kText: return "\"" + EscapeText(l.text) + "\"";
    case FieldKind::kMark: return "'" + EscapeText(l.text) + "'";
    case FieldKind::kAmount: return std::to_string(l.amount);
    case FieldKind::kReal: return RealText(l.real);
  }
  return "";
}

}  // namespace taxdata
