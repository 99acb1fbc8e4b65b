#include "console/keyboard.h"

namespace console {
namespace {

// Command carried by the keypad Enter words; translated to Enter.
constexpr uint8_t kCmdPadEnter = 0x0F;

}  // namespace

// Plain, Shift, Ctrl and Alt words of each command.
const KeyTableEntry kKeyTable[kKeyTableSize] = {
    // Esc, Backspace, Tab
    {0x011B, kCmdEsc, kShiftNone}, {0x0100, kCmdEsc, kShiftAlt},
    {0x0E08, kCmdBackspace, kShiftNone}, {0x0E7F, kCmdBackspace, kShiftCtrl},
    {0x0E00, kCmdBackspace, kShiftAlt},
    {0x0F09, kCmdTab, kShiftNone}, {0x0F00, kCmdTab, kShiftShift},
    {0x9400, kCmdTab, kShiftCtrl}, {0xA500, kCmdTab, kShiftAlt},
    // Enter and keypad Enter
    {0x1C0D, kCmdEnter, kShiftNone}, {0xE00D, kCmdPadEnter, kShiftNone},
    {0x1C0A, kCmdEnter, kShiftCtrl}, {0xE00A, kCmdPadEnter, kShiftCtrl},
    {0x1C00, kCmdEnter, kShiftAlt},
    // grey keys
    {0x372A, kCmdGreyStar, kShiftNone}, {0x3700, kCmdGreyStar, kShiftAlt},
    {0x4A2D, kCmdGreyMinus, kShiftNone}, {0x8E00, kCmdGreyMinus, kShiftCtrl},
    {0x4A00, kCmdGreyMinus, kShiftAlt},
    {0x4E2B, kCmdGreyPlus, kShiftNone}, {0x9000, kCmdGreyPlus, kShiftCtrl},
    {0x4E00, kCmdGreyPlus, kShiftAlt},
    // F1..F10
    {0x3B00, 0x12, kShiftNone}, {0x3C00, 0x13, kShiftNone}, {0x3D00, 0x14, kShiftNone},
    {0x3E00, 0x15, kShiftNone}, {0x3F00, 0x16, kShiftNone}, {0x4000, 0x17, kShiftNone},
    {0x4100, 0x18, kShiftNone}, {0x4200, 0x19, kShiftNone}, {0x4300, 0x1A, kShiftNone},
    {0x4400, 0x1B, kShiftNone},
    {0x5400, 0x12, kShiftShift}, {0x5500, 0x13, kShiftShift}, {0x5600, 0x14, kShiftShift},
    {0x5700, 0x15, kShiftShift}, {0x5800, 0x16, kShiftShift}, {0x5900, 0x17, kShiftShift},
    {0x5A00, 0x18, kShiftShift}, {0x5B00, 0x19, kShiftShift}, {0x5C00, 0x1A, kShiftShift},
    {0x5D00, 0x1B, kShiftShift},
    {0x5E00, 0x12, kShiftCtrl}, {0x5F00, 0x13, kShiftCtrl}, {0x6000, 0x14, kShiftCtrl},
    {0x6100, 0x15, kShiftCtrl}, {0x6200, 0x16, kShiftCtrl}, {0x6300, 0x17, kShiftCtrl},
    {0x6400, 0x18, kShiftCtrl}, {0x6500, 0x19, kShiftCtrl}, {0x6600, 0x1A, kShiftCtrl},
    {0x6700, 0x1B, kShiftCtrl},
    {0x6800, 0x12, kShiftAlt}, {0x6900, 0x13, kShiftAlt}, {0x6A00, 0x14, kShiftAlt},
    {0x6B00, 0x15, kShiftAlt}, {0x6C00, 0x16, kShiftAlt}, {0x6D00, 0x17, kShiftAlt},
    {0x6E00, 0x18, kShiftAlt}, {0x6F00, 0x19, kShiftAlt}, {0x7000, 0x1A, kShiftAlt},
    {0x7100, 0x1B, kShiftAlt},
    // F11, F12
    {0x8500, kCmdF11, kShiftNone}, {0x8600, kCmdF12, kShiftNone},
    {0x8700, kCmdF11, kShiftShift}, {0x8800, kCmdF12, kShiftShift},
    {0x8900, kCmdF11, kShiftCtrl}, {0x8A00, kCmdF12, kShiftCtrl},
    {0x8B00, kCmdF11, kShiftAlt}, {0x8C00, kCmdF12, kShiftAlt},
    // cursor and editing keys: plain, Shift (keypad digits), Ctrl, Alt
    {0x4700, kCmdHome, kShiftNone}, {0x4737, kCmdHome, kShiftShift},
    {0x7700, kCmdHome, kShiftCtrl}, {0x9700, kCmdHome, kShiftAlt},
    {0x4800, kCmdUp, kShiftNone}, {0x4838, kCmdUp, kShiftShift},
    {0x8D00, kCmdUp, kShiftCtrl}, {0x9800, kCmdUp, kShiftAlt},
    {0x4900, kCmdPgUp, kShiftNone}, {0x4939, kCmdPgUp, kShiftShift},
    {0x8400, kCmdPgUp, kShiftCtrl}, {0x9900, kCmdPgUp, kShiftAlt},
    {0x4B00, kCmdLeft, kShiftNone}, {0x4B34, kCmdLeft, kShiftShift},
    {0x7300, kCmdLeft, kShiftCtrl}, {0x9B00, kCmdLeft, kShiftAlt},
    {0x4C00, kCmdPad5, kShiftNone}, {0x4C35, kCmdPad5, kShiftShift},
    {0x8F00, kCmdPad5, kShiftCtrl}, {0x9C00, kCmdPad5, kShiftAlt},
    {0x4D00, kCmdRight, kShiftNone}, {0x4D36, kCmdRight, kShiftShift},
    {0x7400, kCmdRight, kShiftCtrl}, {0x9D00, kCmdRight, kShiftAlt},
    {0x4F00, kCmdEnd, kShiftNone}, {0x4F31, kCmdEnd, kShiftShift},
    {0x7500, kCmdEnd, kShiftCtrl}, {0x9F00, kCmdEnd, kShiftAlt},
    {0x5000, kCmdDown, kShiftNone}, {0x5032, kCmdDown, kShiftShift},
    {0x9100, kCmdDown, kShiftCtrl}, {0xA000, kCmdDown, kShiftAlt},
    {0x5100, kCmdPgDn, kShiftNone}, {0x5133, kCmdPgDn, kShiftShift},
    {0x7600, kCmdPgDn, kShiftCtrl}, {0xA100, kCmdPgDn, kShiftAlt},
    {0x5200, kCmdIns, kShiftNone}, {0x5230, kCmdIns, kShiftShift},
    {0x9200, kCmdIns, kShiftCtrl}, {0xA200, kCmdIns, kShiftAlt},
    {0x5300, kCmdDel, kShiftNone}, {0x532E, kCmdDel, kShiftShift},
    {0x9300, kCmdDel, kShiftCtrl}, {0xA300, kCmdDel, kShiftAlt},
};

// Keeps a reference only, so the key source must outlive the keyboard.
Keyboard::Keyboard(host::KeySource& keys) : keys_(keys) {}

// Looks for the exact word in the table and returns at the first match. The flags count only for
// words that are not there: 0x5400 gives F1 with Shift whatever the flags say, as the word itself
// already tells the shift state.
KeyState Keyboard::Translate(uint16_t word, uint8_t flags) {
  KeyState st;
  st.word = word;
  st.character = static_cast<uint8_t>(word & 0xFF);
  for (const KeyTableEntry& e : kKeyTable) {
    if (e.word != word) continue;
    // The keypad Enter gets the command of the main Enter, so callers test one code. The word
    // stays as read, 0xE00D against 0x1C0D, for a caller that must tell them apart.
    st.command = e.command == kCmdPadEnter ? kCmdEnter : e.command;
    st.shift = e.shift;
    // Example: 0x4737 is listed as Home with Shift, but its low byte is "7", so it becomes the
    // plain character 7. 0x4700 has low byte 0 and stays Home.
    bool digit = (st.character >= '0' && st.character <= '9') || st.character == '.';
    if (digit && st.shift == kShiftShift) {
      // The numeric keypad typing digits (Num Lock or Shift held).
      st.command = kCmdPlain;
      st.shift = kShiftNone;
    }
    return st;
  }
  // Not in the table: an ordinary character, or a key the table has no command for. Either way the
  // command is 0, and the character may be 0 as well.
  st.command = kCmdPlain;
  // BIOS flag bits: 0x08 Alt, 0x04 Ctrl, 0x03 either Shift key. Only one state can be stored, so
  // Alt goes before Ctrl and Ctrl before Shift: flags 0x06 give Ctrl.
  if (flags & 0x08) {
    st.shift = kShiftAlt;
  } else if (flags & 0x04) {
    st.shift = kShiftCtrl;
  } else if (flags & 0x03) {
    st.shift = kShiftShift;
  } else {
    st.shift = kShiftNone;
  }
  return st;
}

// The result is 0 for keys without a character, so callers must then look at command(): F1 arrives
// as 0x3B00, returns 0 and leaves command 0x12.
uint8_t Keyboard::ReadCommandKey() {
  host::Key k = keys_.ReadKey();
  state_ = Translate(k.word, k.flags);
  return state_.character;
}

// Overwrites the state of the last read although the key stays in the source, so save anything
// still needed from that state before peeking.
uint8_t Keyboard::PeekCommandKey() {
  host::Key k = keys_.PeekKey();
  state_ = Translate(k.word, k.flags);
  return state_.character;
}

uint8_t Keyboard::ReadKey() {
  // The second half must go out before the source is asked again, or another key would come
  // between the 0 and its scan code.
  if (scan_pending_) {
    scan_pending_ = false;
    return pending_scan_;
  }
  host::Key k = keys_.ReadKey();
  auto ch = static_cast<uint8_t>(k.word & 0xFF);
  // F1 (0x3B00) returns 0 now and 0x3B on the next call. 0x3B is also the character ";", so a
  // caller must remember the 0 to read the second value correctly.
  if (ch == 0) {
    scan_pending_ = true;
    pending_scan_ = static_cast<uint8_t>(k.word >> 8);
  }
  return ch;
}

void Keyboard::DiscardPending() {
  // Clearing the source alone would leave KeyPressed true, and the next ReadKey would return the
  // scan code of a discarded key.
  scan_pending_ = false;
  keys_.DiscardPending();
}

}  // namespace console
