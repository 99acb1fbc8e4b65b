#include "console/keyboard.h"

#include <gtest/gtest.h>

#include <set>

namespace console {
namespace {

TEST(KeyboardTest, TableHasUniqueWords) {
  std::set<uint16_t> words;
  for (const KeyTableEntry& e : kKeyTable) words.insert(e.word);
  // A set drops repeats, so a word listed twice would make it smaller than the table.
  EXPECT_EQ(words.size(), static_cast<size_t>(kKeyTableSize));
}

TEST(KeyboardTest, Translation) {
  struct Case {
    const char* name;
    uint16_t word;
    uint8_t flags, command, shift;
  } cases[] = {
      {"Esc", 0x011B, 0, kCmdEsc, kShiftNone},
      {"Alt Esc", 0x0100, 8, kCmdEsc, kShiftAlt},
      {"Enter", 0x1C0D, 0, kCmdEnter, kShiftNone},
      {"keypad Enter", 0xE00D, 0, kCmdEnter, kShiftNone},
      {"Ctrl keypad Enter", 0xE00A, 4, kCmdEnter, kShiftCtrl},
      {"Backspace", 0x0E08, 0, kCmdBackspace, kShiftNone},
      {"Shift Tab", 0x0F00, 1, kCmdTab, kShiftShift},
      {"F1", 0x3B00, 0, kCmdF1, kShiftNone},
      {"F10", 0x4400, 0, kCmdF10, kShiftNone},
      {"Shift F1", 0x5400, 2, kCmdF1, kShiftShift},
      {"Alt F10", 0x7100, 8, kCmdF10, kShiftAlt},
      {"Ctrl F12", 0x8A00, 4, kCmdF12, kShiftCtrl},
      {"Home", 0x4700, 0, kCmdHome, kShiftNone},
      {"Ctrl Left", 0x7300, 4, kCmdLeft, kShiftCtrl},
      {"Del", 0x5300, 0, kCmdDel, kShiftNone},
      {"Up with Shift flags", 0x4800, 3, kCmdUp, kShiftNone},  // table, not flags
      {"grey minus", 0x4A2D, 0, kCmdGreyMinus, kShiftNone},
      // keypad digits and point under Shift or Num Lock are plain characters
      {"keypad 7", 0x4737, 1, kCmdPlain, kShiftNone},
      {"keypad 5", 0x4C35, 0, kCmdPlain, kShiftNone},
      {"keypad 0", 0x5230, 0, kCmdPlain, kShiftNone},
      {"keypad point", 0x532E, 2, kCmdPlain, kShiftNone},
      // not in the table: shift state from the flags byte
      {"Ctrl T", 0x1414, 4, kCmdPlain, kShiftCtrl},
      {"Ctrl U", 0x1615, 4, kCmdPlain, kShiftCtrl},
      {"Alt X", 0x2D00, 8, kCmdPlain, kShiftAlt},
      {"Alt wins over Ctrl", 0x2D00, 0x0C, kCmdPlain, kShiftAlt},
      {"capital A", 0x1E41, 2, kCmdPlain, kShiftShift},
      {"right Shift", 0x1E41, 1, kCmdPlain, kShiftShift},
      {"plain a", 0x1E61, 0, kCmdPlain, kShiftNone},
      {"digit row 7", 0x0837, 0, kCmdPlain, kShiftNone},
  };
  for (const Case& c : cases) {
    KeyState s = Keyboard::Translate(c.word, c.flags);
    EXPECT_EQ(s.command, c.command) << c.name;
    EXPECT_EQ(s.shift, c.shift) << c.name;
    EXPECT_EQ(s.word, c.word) << c.name;
    // The character is the low byte even for a command key: 0x1C0D gives 0x0D and 0x3B00 gives 0.
    EXPECT_EQ(s.character, c.word & 0xFF) << c.name;
  }
}

TEST(KeyboardTest, ReadAndPeekSetTheKeyState) {
  host::ScriptedKeys keys;
  keys.Push(0x4B00);
  keys.Push(0x1414, 4);
  Keyboard kb(keys);
  // The peek fills the key state but takes nothing, so the read that follows gets the same 0x4B00,
  // whose low byte is 0.
  EXPECT_EQ(kb.PeekCommandKey(), 0);
  EXPECT_EQ(kb.command(), kCmdLeft);
  EXPECT_EQ(keys.Remaining(), 2u);
  EXPECT_EQ(kb.ReadCommandKey(), 0);
  EXPECT_EQ(kb.command(), kCmdLeft);
  EXPECT_EQ(kb.ReadCommandKey(), 0x14);
  EXPECT_EQ(kb.shift_state(), kShiftCtrl);
  EXPECT_EQ(kb.key_word(), 0x1414);
  EXPECT_EQ(keys.Remaining(), 0u);
}

TEST(KeyboardTest, PlainReadGivesZeroThenScanCode) {
  host::ScriptedKeys keys;
  keys.Push(0x4100);  // F7
  keys.PushText("y");
  Keyboard kb(keys);
  EXPECT_EQ(kb.ReadKey(), 0);
  EXPECT_EQ(kb.ReadKey(), 0x41);
  EXPECT_EQ(kb.ReadKey(), 'y');
}

TEST(KeyboardTest, DiscardDropsTypeAheadAndPendingScanCode) {
  host::ScriptedKeys keys;
  keys.TypeAhead(0x3B00);
  keys.TypeAhead(0x1E61);
  keys.PushText("b");
  Keyboard kb(keys);
  EXPECT_EQ(kb.ReadKey(), 0);  // F1: scan code now pending
  // Both the pending 0x3B and the typed-ahead 0x1E61 must go; either one left over would be read
  // before 'b'. Pushed text survives the discard.
  kb.DiscardPending();
  EXPECT_EQ(kb.ReadKey(), 'b');
}

}  // namespace
}  // namespace console
