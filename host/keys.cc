#include "host/keys.h"

#include "host/runtime.h"

namespace host {

namespace {

// US-layout scan codes of the printable ASCII characters 20h..7Eh.
constexpr uint8_t kScan[95] = {
    0x39,                                            // space
    0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,        // ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0..7
    0x09, 0x0A,                                      // 8 9
    0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, 0x03,        // : ; < = > ? @
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23,  // A..H
    0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19,  // I..P
    0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D,  // Q..X
    0x15, 0x2C,                                      // Y Z
    0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29,              // [ \ ] ^ _ `
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23,  // a..h
    0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19,  // i..p
    0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D,  // q..x
    0x15, 0x2C,                                      // y z
    0x1A, 0x2B, 0x1B, 0x29,                          // { | } ~
};

}  // namespace

uint16_t KeyWordForChar(uint8_t c) {
  if (c >= 0x20 && c <= 0x7E) return static_cast<uint16_t>(kScan[c - 0x20] << 8 | c);
  switch (c) {
    case 0x08: return 0x0E08;  // Backspace
    case 0x09: return 0x0F09;  // Tab
    case 0x0A: return 0x1C0A;  // Ctrl+Enter
    case 0x0D: return 0x1C0D;  // Enter
    case 0x1B: return 0x011B;  // Esc
    case 0x00: return 0x0300;  // Ctrl+2 (Ctrl+@)
    case 0x1C: return 0x2B1C;  // Ctrl+Backslash
    case 0x1D: return 0x1B1D;  // Ctrl+]
    case 0x1E: return 0x071E;  // Ctrl+6 (Ctrl+^)
    case 0x1F: return 0x0C1F;  // Ctrl+- (Ctrl+_)
    case 0x7F: return 0x0E7F;  // Ctrl+Backspace
    default: break;
  }
  if (c >= 0x01 && c <= 0x1A) {  // Ctrl+letter: the letter's scan code
    return static_cast<uint16_t>(kScan['a' + c - 1 - 0x20] << 8 | c);
  }
  return c;  // characters beyond ASCII have no key of their own
}

void ScriptedKeys::PushText(const char* text) {
  for (const char* p = text; *p; ++p) Push(KeyWordForChar(static_cast<uint8_t>(*p)));
}

bool ScriptedKeys::Fill() {
  if (buffer_.empty() && !script_.empty()) {
    buffer_.push_back(script_.front());
    script_.pop_front();
  }
  return !buffer_.empty();
}

bool ScriptedKeys::KeyPressed() {
  if (Fill()) {
    idle_polls_ = 0;
    return true;
  }
  if (++idle_polls_ > kMaxIdlePolls) throw ProgramExit{1};
  return false;
}

Key ScriptedKeys::ReadKey() {
  idle_polls_ = 0;
  if (!Fill()) throw ProgramExit{1};
  Key k = buffer_.front();
  buffer_.pop_front();
  return k;
}

Key ScriptedKeys::PeekKey() {
  idle_polls_ = 0;
  if (!Fill()) throw ProgramExit{1};
  return buffer_.front();
}

}  // namespace host
