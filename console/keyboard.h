// The keyboard unit: reads BIOS key words from the key source, translates
// them through the 114-entry key table into command codes and shift states,
// and keeps the key state of the last read. Also emulates the kit's
// key-pressed test and plain key read (0, then the scan code).
#pragma once
#include <cstdint>
#include <string_view>

#include "host/keys.h"

namespace console {

// Command codes.
constexpr uint8_t kCmdPlain = 0x00;
constexpr uint8_t kCmdHome = 0x01;
constexpr uint8_t kCmdUp = 0x02;
constexpr uint8_t kCmdPgUp = 0x03;
constexpr uint8_t kCmdGreyStar = 0x04;
constexpr uint8_t kCmdLeft = 0x05;
constexpr uint8_t kCmdPad5 = 0x06;
constexpr uint8_t kCmdRight = 0x07;
constexpr uint8_t kCmdGreyMinus = 0x08;
constexpr uint8_t kCmdEnd = 0x09;
constexpr uint8_t kCmdDown = 0x0A;
constexpr uint8_t kCmdPgDn = 0x0B;
constexpr uint8_t kCmdGreyPlus = 0x0C;
constexpr uint8_t kCmdIns = 0x0D;
constexpr uint8_t kCmdDel = 0x0E;
constexpr uint8_t kCmdBackspace = 0x10;
constexpr uint8_t kCmdEnter = 0x11;
constexpr uint8_t kCmdF1 = 0x12;  // F1..F10 = 12h..1Bh
constexpr uint8_t kCmdF10 = 0x1B;
constexpr uint8_t kCmdF11 = 0x1C;
constexpr uint8_t kCmdF12 = 0x1D;
constexpr uint8_t kCmdTab = 0x1E;
constexpr uint8_t kCmdEsc = 0x20;

// Shift states.
constexpr uint8_t kShiftNone = 0;
constexpr uint8_t kShiftAlt = 1;
constexpr uint8_t kShiftCtrl = 2;
constexpr uint8_t kShiftShift = 3;

struct KeyState {
  uint16_t word = 0;      // BIOS key word: scan code high, character low
  uint8_t character = 0;  // low byte of the word
  uint8_t command = 0;    // command code, 0 = plain character
  uint8_t shift = 0;      // shift state
};

struct KeyTableEntry {
  uint16_t word;
  uint8_t command;
  uint8_t shift;
};
constexpr int kKeyTableSize = 114;
// The key table, searched linearly.
extern const KeyTableEntry kKeyTable[kKeyTableSize];

class Keyboard {
 public:
  explicit Keyboard(host::KeySource& keys);
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // The key translation of a key word with the keyboard flags byte.
  static KeyState Translate(uint16_t word, uint8_t flags);

  // Waits for a key, removes it, sets the key state; returns the character.
  uint8_t ReadCommandKey();
  // Waits for a key and looks at it without removing it, sets the key
  // state; returns the character.
  uint8_t PeekCommandKey();
  const KeyState& state() const { return state_; }
  uint16_t key_word() const { return state_.word; }
  uint8_t character() const { return state_.character; }
  uint8_t command() const { return state_.command; }
  uint8_t shift_state() const { return state_.shift; }

  // The kit's plain key read: the key's character; for a key without one,
  // 0 now and its scan code on the next read.
  uint8_t ReadKey();
  // Discards every key waiting (and a pending scan code of the plain read).
  void DiscardPending();

  host::KeySource& source() { return keys_; }
  // Tells the key source what the keys now awaited answer (the first text
  // line of the question or prompt shown; "" when it is gone).
  void SetWaitingFor(std::string_view text) { keys_.SetWaitingFor(text); }

 private:
  host::KeySource& keys_;
  KeyState state_;
  bool scan_pending_ = false;
  uint8_t pending_scan_ = 0;
};

}  // namespace console
