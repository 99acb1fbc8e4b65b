/*
 * Converts between code page 437 bytes, Unicode code points and UTF-8. One 256-entry table gives
 * the glyph of a byte; a sorted reverse table, built from it on first use, is searched for the way
 * back. The string conversions walk their input one character at a time through these tables and
 * the shared UTF-8 encoder and decoder. A result of 0 from the reverse lookup means no glyph, so
 * callers have to test for it.
 */
#include "host/codepage.h"

#include <algorithm>
#include <array>

namespace host {

namespace {

// The PC glyph of every code page 437 byte.
constexpr std::array<char16_t, 256> kCp437 = {
    // 00h-0Fh
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    // 10h-1Fh
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 20h-7Fh: ASCII, 7Fh the house
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    // 80h-8Fh
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    // 90h-9Fh
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    // A0h-AFh
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // B0h-BFh
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    // C0h-CFh
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    // D0h-DFh
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // E0h-EFh
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    // F0h-FFh
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

struct Reverse {
  char16_t u;
  uint8_t c;
};

// Sorted reverse table for the bytes 01h-1Fh and 7Fh-FFh, plus a few
// look-alike code points people type for the same glyph.
struct ReverseTable {
  // 31 bytes from 01h to 1Fh, 129 from 7Fh to FFh and 3 look-alikes make 163 entries, one less
  // than the room here. Searches must stop at size: the unused zero entry at the end would break
  // the ascending order.
  std::array<Reverse, 32 + 129 + 3> entries{};
  size_t size = 0;
  ReverseTable() {
    for (int c = 1; c < 256; ++c) {
      // Printable ASCII is answered without the table. Byte 00h is left out too, as its glyph is
      // the space, which must come back as 20h.
      if (c >= 0x20 && c < 0x7F) continue;
      entries[size++] = {kCp437[c], static_cast<uint8_t>(c)};
    }
    entries[size++] = {0x03B2, 0xE1};  // Greek beta for sharp s
    entries[size++] = {0x03BC, 0xE6};  // Greek mu for micro sign
    entries[size++] = {0x2126, 0xEA};  // ohm sign for omega
    // The binary search in UnicodeToCp437 needs this order. Code points must be distinct, or which
    // byte wins would be left to the sort.
    std::sort(entries.begin(), entries.begin() + size,
              [](const Reverse& a, const Reverse& b) { return a.u < b.u; });
  }
};

const ReverseTable& Rev() {
  static const ReverseTable table;
  return table;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t c) { return kCp437[c]; }

// The range of u picks the length, and each following byte carries six bits. For U+2550 the
// three-byte branch gives E2, 95, 90. The code point is expected to be valid; it is not checked
// here.
void AppendUtf8(std::string* out, char32_t u) {
  if (u < 0x80) {
    out->push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (u >> 6)));
    out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else if (u < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (u >> 12)));
    out->push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (u >> 18)));
    out->push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  // Three bytes are the most a glyph can take, since the table holds 16-bit code points.
  out.reserve(cp437.size() * 3);
  // The cast matters where char is signed: D5h would otherwise become a negative index.
  for (char ch : cp437) AppendUtf8(&out, kCp437[static_cast<uint8_t>(ch)]);
  return out;
}

std::string Cp437TextToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char ch : cp437) {
    uint8_t c = static_cast<uint8_t>(ch);
    // Keeps tabs and line ends working as such; Cp437ToUtf8 would turn them into glyphs.
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      AppendUtf8(&out, kCp437[c]);
    }
  }
  return out;
}

uint8_t UnicodeToCp437(char32_t u) {
  if (u >= 0x20 && u < 0x7F) return static_cast<uint8_t>(u);
  // The upper limit must be tested before the cast to char16_t below, which would cut 0x1263A down
  // to 0x263A and answer 01h.
  if (u < 0x20 || u > 0xFFFF) return 0;
  const ReverseTable& t = Rev();
  auto end = t.entries.begin() + t.size;
  auto it = std::lower_bound(t.entries.begin(), end, static_cast<char16_t>(u),
                             [](const Reverse& r, char16_t v) { return r.u < v; });
  // The search stops at the first entry not below u, which need not be equal: for the euro sign,
  // 0x20AC, it lands on 0x2126.
  if (it != end && it->u == u) return it->c;
  return 0;
}

int DecodeUtf8(std::string_view s, char32_t* u) {
  if (s.empty()) return 0;
  uint8_t b0 = static_cast<uint8_t>(s[0]);
  int len;
  char32_t v;
  char32_t min;
  if (b0 < 0x80) {
    *u = b0;
    return 1;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    // C0h and C1h are left out because they could only start overlong forms of ASCII. For C3 A4, v
    // starts as 3 and becomes (3 << 6) | 24h = E4h.
    len = 2, v = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, v = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, v = b0 & 0x07, min = 0x10000;
  } else {
    return -1;
  }
  for (int i = 1; i < len; ++i) {
    // Bytes are checked in order, so a wrong follow byte before the cut gives -1, not 0.
    if (static_cast<size_t>(i) >= s.size()) return 0;
    uint8_t b = static_cast<uint8_t>(s[i]);
    if ((b & 0xC0) != 0x80) return -1;
    v = (v << 6) | (b & 0x3F);
  }
  // Rejects overlong forms, values past the end of Unicode and surrogates. E0 82 81 decodes to
  // 81h, below the 800h a three-byte form must reach.
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return -1;
  *u = v;
  return len;
}

// Clears the result first, so utf8 must not be a view of *out. On false, *out keeps the part
// converted so far.
bool HostToCp437(std::string_view utf8, std::string* out) {
  out->clear();
  while (!utf8.empty()) {
    char32_t u = 0;
    const int n = DecodeUtf8(utf8, &u);
    // A cut-off character fails like a malformed one, as no more bytes will follow. Past this
    // point n is at least 1, so the loop always advances.
    if (n <= 0) return false;
    if (u < 0x80) {
      out->push_back(static_cast<char>(u));
    } else {
      const uint8_t c = UnicodeToCp437(u);
      // Catches both 0 for no glyph and the glyphs of 01h to 1Fh and 7Fh, whose bytes would read
      // as control characters in a name.
      if (c < 0x80) return false;
      out->push_back(static_cast<char>(c));
    }
    utf8.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace host
