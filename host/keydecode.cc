#include "host/keydecode.h"

#include <vector>

#include "host/codepage.h"

namespace host {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr size_t kMaxSequence = 256;  // longer "sequences" are garbage

// Keys that have a word per modifier.
enum class Base {
  kUp, kDown, kRight, kLeft, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kPad5,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kTab, kEnter, kBackspace, kEsc,
  kPadEnter, kPadStar, kPadMinus, kPadPlus, kPadSlash,
  kPad0, kPad1, kPad2, kPad3, kPad4, kPad5Digit, kPad6, kPad7, kPad8, kPad9, kPadDot,
  kCount
};

struct Words {
  uint16_t plain, shift, ctrl, alt;
};

// Shift with a cursor or editing key gives the plain word (see the header).
constexpr Words kWords[static_cast<int>(Base::kCount)] = {
    {0x4800, 0x4800, 0x8D00, 0x9800},  // Up
    {0x5000, 0x5000, 0x9100, 0xA000},  // Down
    {0x4D00, 0x4D00, 0x7400, 0x9D00},  // Right
    {0x4B00, 0x4B00, 0x7300, 0x9B00},  // Left
    {0x4700, 0x4700, 0x7700, 0x9700},  // Home
    {0x4F00, 0x4F00, 0x7500, 0x9F00},  // End
    {0x4900, 0x4900, 0x8400, 0x9900},  // PgUp
    {0x5100, 0x5100, 0x7600, 0xA100},  // PgDn
    {0x5200, 0x5200, 0x9200, 0xA200},  // Ins
    {0x5300, 0x5300, 0x9300, 0xA300},  // Del
    {0x4C00, 0x4C00, 0x8F00, 0x9C00},  // keypad 5 without Num Lock
    {0x3B00, 0x5400, 0x5E00, 0x6800},  // F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},  // F2
    {0x3D00, 0x5600, 0x6000, 0x6A00},  // F3
    {0x3E00, 0x5700, 0x6100, 0x6B00},  // F4
    {0x3F00, 0x5800, 0x6200, 0x6C00},  // F5
    {0x4000, 0x5900, 0x6300, 0x6D00},  // F6
    {0x4100, 0x5A00, 0x6400, 0x6E00},  // F7
    {0x4200, 0x5B00, 0x6500, 0x6F00},  // F8
    {0x4300, 0x5C00, 0x6600, 0x7000},  // F9
    {0x4400, 0x5D00, 0x6700, 0x7100},  // F10
    {0x8500, 0x8700, 0x8900, 0x8B00},  // F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},  // F12
    {0x0F09, 0x0F00, 0x9400, 0xA500},  // Tab
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // Enter
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // Backspace
    {0x011B, 0x011B, 0x011B, 0x0100},  // Esc
    {0xE00D, 0xE00D, 0xE00A, 0xA600},  // keypad Enter
    {0x372A, 0x372A, 0x9600, 0x3700},  // grey *
    {0x4A2D, 0x4A2D, 0x8E00, 0x4A00},  // grey -
    {0x4E2B, 0x4E2B, 0x9000, 0x4E00},  // grey +
    {0xE02F, 0xE02F, 0x9500, 0xA400},  // keypad /
    {0x5230, 0x5230, 0x5230, 0x5230},  // keypad digits and "." keep their word
    {0x4F31, 0x4F31, 0x4F31, 0x4F31},
    {0x5032, 0x5032, 0x5032, 0x5032},
    {0x5133, 0x5133, 0x5133, 0x5133},
    {0x4B34, 0x4B34, 0x4B34, 0x4B34},
    {0x4C35, 0x4C35, 0x4C35, 0x4C35},
    {0x4D36, 0x4D36, 0x4D36, 0x4D36},
    {0x4737, 0x4737, 0x4737, 0x4737},
    {0x4838, 0x4838, 0x4838, 0x4838},
    {0x4939, 0x4939, 0x4939, 0x4939},
    {0x532E, 0x532E, 0x532E, 0x532E},
};

// Modifier bits as xterm counts them (parameter - 1).
constexpr int kModShift = 1, kModAlt = 2, kModCtrl = 4, kModMeta = 8;

Key KeyOf(Base b, int mods) {
  const Words& w = kWords[static_cast<int>(b)];
  Key k;
  if (mods & kModMeta) mods |= kModAlt;
  if (mods & kModShift) k.flags |= key_flags::kLeftShift;
  if (mods & kModCtrl) k.flags |= key_flags::kCtrl;
  if (mods & kModAlt) k.flags |= key_flags::kAlt;
  if (mods & kModAlt) {
    k.word = w.alt;
  } else if (mods & kModCtrl) {
    k.word = w.ctrl;
  } else if (mods & kModShift) {
    k.word = w.shift;
  } else {
    k.word = w.plain;
  }
  return k;
}

DecodeStep Step(size_t used, Key k) { return DecodeStep{used, true, k}; }
DecodeStep Drop(size_t used) { return DecodeStep{used, false, Key{}}; }
DecodeStep Incomplete() { return DecodeStep{0, false, Key{}}; }

// Characters a US keyboard types with Shift held.
bool IsShifted(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return true;
  switch (c) {
    case '!': case '@': case '#': case '$': case '%': case '^': case '&':
    case '*': case '(': case ')': case '_': case '+': case '{': case '}':
    case ':': case '"': case '<': case '>': case '?': case '|': case '~':
      return true;
    default:
      return false;
  }
}

// The scan code Alt gives with a printable key (Alt+1 .. Alt+= have codes
// of their own).
uint8_t AltScan(uint8_t c) {
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(0x78 + (c - '1'));
  if (c == '0' || c == ')') return 0x81;
  if (c == '-' || c == '_') return 0x82;
  if (c == '=' || c == '+') return 0x83;
  switch (c) {  // shifted digits share their digit's key
    case '!': return 0x78;
    case '@': return 0x79;
    case '#': return 0x7A;
    case '$': return 0x7B;
    case '%': return 0x7C;
    case '^': return 0x7D;
    case '&': return 0x7E;
    case '*': return 0x7F;
    case '(': return 0x80;
    default: break;
  }
  return static_cast<uint8_t>(KeyWordForChar(c) >> 8);
}

// A single-byte key (ASCII and control characters) with xterm modifiers on
// top of what the byte itself says.
bool ByteKey(uint8_t b, int mods, Key* out) {
  if (mods & kModMeta) mods |= kModAlt;
  switch (b) {
    case 0x0D: case 0x0A: *out = KeyOf(Base::kEnter, mods); return true;
    case 0x7F: case 0x08: *out = KeyOf(Base::kBackspace, mods); return true;
    case 0x09: *out = KeyOf(Base::kTab, mods); return true;
    case kEsc: *out = KeyOf(Base::kEsc, mods); return true;
    default: break;
  }
  Key k;
  if (b < 0x20) {  // Ctrl+letter and the other control characters
    mods |= kModCtrl;
    if (b == 0x00) {
      k.word = 0x0300;
    } else if (mods & kModAlt) {
      uint8_t base = b <= 0x1A ? static_cast<uint8_t>('a' + b - 1) : static_cast<uint8_t>(b + 0x40);
      k.word = static_cast<uint16_t>(AltScan(base) << 8);
    } else {
      k.word = KeyWordForChar(b);
    }
  } else if (b < 0x7F) {
    if (IsShifted(b)) mods |= kModShift;
    if (mods & kModAlt) {
      k.word = static_cast<uint16_t>(AltScan(b) << 8);
    } else if ((mods & kModCtrl) && ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'))) {
      uint8_t c = static_cast<uint8_t>(b & 0x1F);
      k.word = KeyWordForChar(c);
    } else {
      k.word = KeyWordForChar(b);
    }
  } else {
    return false;
  }
  if (mods & kModShift) k.flags |= key_flags::kLeftShift;
  if (mods & kModCtrl) k.flags |= key_flags::kCtrl;
  if (mods & kModAlt) k.flags |= key_flags::kAlt;
  *out = k;
  return true;
}

// Number of "CSI n ~" keys.
bool TildeKey(int n, Base* b, int* extra_mods) {
  *extra_mods = 0;
  switch (n) {
    case 1: case 7: *b = Base::kHome; return true;
    case 2: *b = Base::kIns; return true;
    case 3: *b = Base::kDel; return true;
    case 4: case 8: *b = Base::kEnd; return true;
    case 5: *b = Base::kPgUp; return true;
    case 6: *b = Base::kPgDn; return true;
    case 11: *b = Base::kF1; return true;
    case 12: *b = Base::kF2; return true;
    case 13: *b = Base::kF3; return true;
    case 14: *b = Base::kF4; return true;
    case 15: *b = Base::kF5; return true;
    case 17: *b = Base::kF6; return true;
    case 18: *b = Base::kF7; return true;
    case 19: *b = Base::kF8; return true;
    case 20: *b = Base::kF9; return true;
    case 21: *b = Base::kF10; return true;
    case 23: *b = Base::kF11; return true;
    case 24: *b = Base::kF12; return true;
    default: break;
  }
  // rxvt's Shift+F3 .. Shift+F10.
  static constexpr struct { int n; Base b; } kShifted[] = {
      {25, Base::kF3}, {26, Base::kF4}, {28, Base::kF5}, {29, Base::kF6},
      {31, Base::kF7}, {32, Base::kF8}, {33, Base::kF9}, {34, Base::kF10}};
  for (const auto& s : kShifted) {
    if (s.n == n) {
      *b = s.b;
      *extra_mods = kModShift;
      return true;
    }
  }
  return false;
}

// Keys named by a final letter (CSI and SS3 alike).
bool LetterKey(uint8_t f, bool ss3, Base* b) {
  switch (f) {
    case 'A': *b = Base::kUp; return true;
    case 'B': *b = Base::kDown; return true;
    case 'C': *b = Base::kRight; return true;
    case 'D': *b = Base::kLeft; return true;
    case 'H': *b = Base::kHome; return true;
    case 'F': *b = Base::kEnd; return true;
    case 'E': *b = Base::kPad5; return true;
    case 'P': *b = Base::kF1; return true;
    case 'Q': *b = Base::kF2; return true;
    case 'R': *b = Base::kF3; return true;
    case 'S': *b = Base::kF4; return true;
    default: break;
  }
  if (!ss3) {
    if (f == 'G') {  // Linux console keypad 5
      *b = Base::kPad5;
      return true;
    }
    return false;
  }
  switch (f) {  // the keypad in application mode
    case 'M': *b = Base::kPadEnter; return true;
    case 'j': *b = Base::kPadStar; return true;
    case 'k': *b = Base::kPadPlus; return true;
    case 'l': *b = Base::kPadPlus; return true;  // keypad comma
    case 'm': *b = Base::kPadMinus; return true;
    case 'n': *b = Base::kPadDot; return true;
    case 'o': *b = Base::kPadSlash; return true;
    default: break;
  }
  if (f >= 'p' && f <= 'y') {
    *b = static_cast<Base>(static_cast<int>(Base::kPad0) + (f - 'p'));
    return true;
  }
  return false;
}

// rxvt: lower-case letters are Shift (CSI) or Ctrl (SS3) with an arrow.
bool RxvtArrow(uint8_t f, Base* b) {
  switch (f) {
    case 'a': *b = Base::kUp; return true;
    case 'b': *b = Base::kDown; return true;
    case 'c': *b = Base::kRight; return true;
    case 'd': *b = Base::kLeft; return true;
    default: return false;
  }
}

// The parameters of a sequence: numbers separated by ";" (sub-parameters
// after ":" ignored, -1 for one left out); false for a private marker
// ("<", "=", ">", "?"), which no key of ours carries.
bool ParseParameters(std::string_view bytes, std::vector<int>* params) {
  int value = -1;
  bool sub = false;
  for (char c : bytes) {
    if (c >= '0' && c <= '9') {
      if (!sub) value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 9999) value = 9999;
    } else if (c == ';') {
      params->push_back(value);
      value = -1;
      sub = false;
    } else if (c == ':') {
      sub = true;
    } else {
      return false;
    }
  }
  if (!bytes.empty()) params->push_back(value);
  return true;
}

// Parameter n, or `dflt` when it is missing or left out.
int Param(const std::vector<int>& params, size_t n, int dflt) {
  return n < params.size() && params[n] >= 0 ? params[n] : dflt;
}

// Final bytes of the keys named by a number ("CSI n ~" and rxvt's "n $",
// "n ^", "n @" for Shift, Ctrl and both).
bool IsNumberedFinal(uint8_t f) { return f == '~' || f == '$' || f == '^' || f == '@'; }

// The modifier bits a sequence's parameters carry (xterm: the parameter is
// 1 + bits): keys named by a number carry it second, keys named by a letter
// second after a 1 ("CSI 1;5D") or alone ("ESC O 2 P"). -1 when it is out
// of range.
int Modifiers(uint8_t f, const std::vector<int>& params) {
  const bool numbered = IsNumberedFinal(f) || f == 'u';
  const int m = numbered || params.size() >= 2 ? Param(params, 1, 1) : Param(params, 0, 1);
  return m >= 1 && m <= 16 ? m - 1 : -1;
}

// The key of a character code a sequence carries (xterm's modifyOtherKeys
// "CSI 27 ; modifiers ; code ~" and "CSI code ; modifiers u").
DecodeStep CodeKey(int code, int mods, size_t used) {
  Key k;
  if (code >= 0 && code <= 0x7F && ByteKey(static_cast<uint8_t>(code), mods, &k)) return Step(used, k);
  return Drop(used);
}

// The key of a sequence named by a number (IsNumberedFinal).
DecodeStep NumberedKey(uint8_t f, const std::vector<int>& params, int mods, size_t used) {
  if (f == '~' && Param(params, 0, 0) == 27 && params.size() >= 3) {
    return CodeKey(Param(params, 2, -1), mods, used);  // modifyOtherKeys
  }
  Base b;
  int extra = 0;
  if (!TildeKey(Param(params, 0, 0), &b, &extra)) return Drop(used);
  mods |= extra;
  if (f == '$') mods |= kModShift;
  if (f == '^') mods |= kModCtrl;
  if (f == '@') mods |= kModCtrl | kModShift;
  return Step(used, KeyOf(b, mods));
}

// The key of a whole sequence of `used` bytes from its final byte f and
// its parameters; mods_in: modifiers already known (an ESC prefix means
// Alt).
DecodeStep KeyOfSequence(uint8_t f, bool ss3, const std::vector<int>& params, int mods_in, size_t used) {
  const int carried = Modifiers(f, params);
  if (carried < 0) return Drop(used);
  const int mods = mods_in | carried;
  if (IsNumberedFinal(f)) return NumberedKey(f, params, mods, used);
  if (f == 'u' && !ss3) return CodeKey(Param(params, 0, -1), mods, used);
  Base b;
  if (!ss3 && f == 'Z') return Step(used, KeyOf(Base::kTab, mods | kModShift));
  if (RxvtArrow(f, &b)) return Step(used, KeyOf(b, mods | (ss3 ? kModCtrl : kModShift)));
  if (ss3 && f == 'X') {  // keypad "="
    Key k;
    ByteKey('=', mods, &k);
    return Step(used, k);
  }
  if (LetterKey(f, ss3, &b)) return Step(used, KeyOf(b, mods));
  return Drop(used);
}

// Linux console F1-F5: "ESC [ [ A" .. "E"; `i` is the index of the second
// "[".
DecodeStep LinuxConsoleKey(std::string_view s, size_t i, bool final, int mods_in) {
  if (i + 1 >= s.size()) return final ? Drop(s.size()) : Incomplete();
  uint8_t f = static_cast<uint8_t>(s[i + 1]);
  if (f >= 'A' && f <= 'E') {
    return Step(i + 2, KeyOf(static_cast<Base>(static_cast<int>(Base::kF1) + (f - 'A')), mods_in));
  }
  return Drop(i + 2);
}

// Where the parts of a sequence that starts at `start` (after "ESC [" or
// "ESC O") end: the parameter bytes (30h..3Fh) at *params_end, the
// intermediate bytes (20h..2Fh) after them at *final_at, the index of the
// final byte (s.size() while it has not come). rxvt ends "CSI n $" (Shift)
// with the "$" itself, which is then the final byte. False for a sequence
// longer than any key's (*final_at is where it was cut).
bool ScanSequence(std::string_view s, size_t start, bool ss3, size_t* params_end, size_t* final_at) {
  size_t i = start;
  auto too_long = [&] { return i - start >= kMaxSequence; };
  while (i < s.size() && !too_long() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
  *params_end = i;
  while (i < s.size() && !too_long()) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    if (c == '$' && !ss3 && *params_end > start && i == *params_end) break;
    if (c < 0x20 || c > 0x2F) break;
    ++i;
  }
  *final_at = i;
  return i >= s.size() || !too_long();
}

// Parses the rest of a CSI (ss3 = false) or SS3 sequence; `start` is the
// index after "ESC [" / "ESC O". mods_in: modifiers already known (an ESC
// prefix means Alt).
DecodeStep ParseSequence(std::string_view s, size_t start, bool ss3, bool final, int mods_in) {
  if (!ss3 && start < s.size() && s[start] == '[') return LinuxConsoleKey(s, start, final, mods_in);
  size_t params_end = start, i = start;
  if (!ScanSequence(s, start, ss3, &params_end, &i)) return Drop(i);
  if (i >= s.size()) {
    if (!final) return Incomplete();
    if (i == start) {
      // "ESC [" or "ESC O" and nothing more: Alt with that key.
      Key k;
      ByteKey(ss3 ? 'O' : '[', kModAlt, &k);
      return Step(i, k);
    }
    return Drop(s.size());
  }
  uint8_t f = static_cast<uint8_t>(s[i]);
  if (!(f >= 0x40 && f <= 0x7E) && f != '$') return Drop(i);  // malformed: drop what came
  size_t used = i + 1;
  if (i > params_end) return Drop(used);  // intermediates: no key of ours

  std::vector<int> params;
  if (!ParseParameters(s.substr(start, params_end - start), &params)) return Drop(used);
  return KeyOfSequence(f, ss3, params, mods_in, used);
}

}  // namespace

DecodeStep DecodeKeyBytes(std::string_view s, bool final) {
  if (s.empty()) return Incomplete();
  uint8_t b = static_cast<uint8_t>(s[0]);
  Key k;
  if (b == kEsc) {
    if (s.size() == 1) return final ? Step(1, KeyOf(Base::kEsc, 0)) : Incomplete();
    uint8_t b1 = static_cast<uint8_t>(s[1]);
    if (b1 == '[') return ParseSequence(s, 2, false, final, 0);
    if (b1 == 'O') return ParseSequence(s, 2, true, final, 0);
    if (b1 == kEsc) {
      // ESC ESC [ ... / ESC ESC O ...: Alt with a key (rxvt); otherwise the
      // first ESC is Esc on its own.
      if (s.size() == 2) return final ? Step(1, KeyOf(Base::kEsc, 0)) : Incomplete();
      uint8_t b2 = static_cast<uint8_t>(s[2]);
      if (b2 == '[' || b2 == 'O') {
        DecodeStep inner = ParseSequence(s, 3, b2 == 'O', final, kModAlt);
        return inner;
      }
      return Step(1, KeyOf(Base::kEsc, 0));
    }
    if (b1 < 0x80 && ByteKey(b1, kModAlt, &k)) return Step(2, k);
    return Step(1, KeyOf(Base::kEsc, 0));
  }
  if (b < 0x80) {
    ByteKey(b, 0, &k);
    return Step(1, k);
  }
  char32_t u = 0;
  int n = DecodeUtf8(s, &u);
  if (n == 0) return final ? Drop(s.size()) : Incomplete();
  if (n < 0) return Drop(1);
  uint8_t c = UnicodeToCp437(u);
  if (c < 0x80) return Drop(static_cast<size_t>(n));  // no character of ours
  k.word = c;  // no scan code of its own
  return Step(static_cast<size_t>(n), k);
}

bool KeyDecoder::Next(Key* key, bool final) {
  while (!pending_.empty()) {
    DecodeStep step = DecodeKeyBytes(pending_, final);
    if (step.used == 0) return false;
    pending_.erase(0, step.used);
    if (step.has_key) {
      *key = step.key;
      return true;
    }
  }
  return false;
}

}  // namespace host
