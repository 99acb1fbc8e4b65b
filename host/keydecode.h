// Terminal input bytes -> BIOS key words. A pure, table-driven parser: the
// bytes a terminal sends for a key (plain characters, control characters,
// UTF-8, xterm's CSI / SS3 sequences with their modifier parameter, the
// common rxvt and Linux-console variants) become one host::Key each, with
// the keyboard flags byte that goes with it (02h Shift, 04h Ctrl, 08h Alt).
// It owns only the bytes not yet decoded; it never touches a device.
//
// Rules worth knowing:
// - Shift with a cursor or editing key gives the key's plain word (the
//   Shift words of the key table are the numeric keypad's under Shift).
// - The keypad in application mode (SS3 j..y, M) gives the keypad words:
//   digits and "." with their keypad scan codes (4737h for 7, ...), keypad
//   Enter E00Dh, grey + - * and /.
// - CR and LF are both Enter (1C0Dh): piped scripts end lines with LF.
// - A sequence that is incomplete (more bytes may still come) is held back
//   until more bytes arrive or the caller says none will (`final`); a lone
//   ESC then is Esc. Unknown or malformed sequences are dropped whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/keys.h"

namespace host {

namespace key_flags {
constexpr uint8_t kRightShift = 0x01;
constexpr uint8_t kLeftShift = 0x02;
constexpr uint8_t kCtrl = 0x04;
constexpr uint8_t kAlt = 0x08;
}  // namespace key_flags

// One step of decoding from the start of `bytes`.
struct DecodeStep {
  size_t used = 0;       // bytes consumed; 0 = incomplete, more bytes needed
  bool has_key = false;  // false: the bytes were dropped (unknown sequence)
  Key key;
};

// Decodes the first key of `bytes`. With final = false an incomplete
// sequence answers used = 0; with final = true it is decided now (a lone
// ESC is Esc, a cut-off sequence is dropped). `bytes` must not be empty.
DecodeStep DecodeKeyBytes(std::string_view bytes, bool final);

// Buffering decoder over a byte stream.
class KeyDecoder {
 public:
  void Feed(std::string_view bytes) { pending_.append(bytes); }
  // Next decoded key; false when none can be decoded yet (or the bytes held
  // form an incomplete sequence and final is false).
  bool Next(Key* key, bool final);
  // Bytes held that do not form a key yet.
  bool HasPending() const { return !pending_.empty(); }
  void Clear() { pending_.clear(); }

 private:
  std::string pending_;
};

}  // namespace host
