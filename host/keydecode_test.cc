/*
 * Runs byte strings through the decoder and compares the key words and flags that come out. One
 * table of inputs, each worth exactly one key, serves two tests: the first feeds a string whole,
 * the second byte by byte, and both must give the same key. The other tests cover what the table
 * cannot: random bytes, input that stops midway, sequences that must type nothing, and several
 * keys in one buffer. The final argument matters throughout, since it decides whether an
 * unfinished sequence is held or settled.
 */
#include "host/keydecode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/seeded.h"

namespace host {
namespace {

// Rows combine these as A | S, which is an int; the braces accept it only because it is a constant
// that fits in uint8_t.
constexpr uint8_t S = key_flags::kLeftShift, C = key_flags::kCtrl, A = key_flags::kAlt;

struct Case {
  const char* name;
  // Filled from plain literals, which stop at the first zero byte, so a row written that way
  // cannot carry byte 00h.
  std::string bytes;
  uint16_t word;
  // The whole flags byte, compared for equality. It includes a Shift implied by the character
  // itself, as with "A" or "!".
  uint8_t flags;
};

const std::vector<Case>& Cases();

// Decodes with final = true, so a lone ESC becomes a key at once. Dropped sequences leave no trace
// in the result, because Next skips over them.
std::vector<Key> DecodeAll(const std::string& bytes) {
  KeyDecoder d;
  d.Feed(bytes);
  std::vector<Key> keys;
  Key k;
  while (d.Next(&k, true)) keys.push_back(k);
  return keys;
}

const std::vector<Case>& Cases() {
  // Example: in "ESC [1;5D" the modifier is 5 - 1 = 4, Ctrl, so Left gives its Ctrl word 7300h.
  // With 7 the bits are 6, Ctrl and Alt: the word is the Alt one, but both flags are set. Literals
  // such as "\x1b" "a" are split because a hex escape would otherwise swallow the following a as
  // another digit.
  static const std::vector<Case> cases = {
      {"Enter", "\r", 0x1C0D, 0},
      {"LineFeedIsEnter", "\n", 0x1C0D, 0},
      {"LoneEsc", "\x1b", 0x011B, 0},
      {"Delete7F", "\x7f", 0x0E08, 0},
      {"Backspace08", "\x08", 0x0E08, 0},
      {"Tab", "\t", 0x0F09, 0},
      {"ShiftTab", "\x1b[Z", 0x0F00, S},
      {"LetterA", "a", 0x1E61, 0},
      {"CapitalA", "A", 0x1E41, S},
      {"Digit1", "1", 0x0231, 0},
      {"Space", " ", 0x3920, 0},
      {"Exclamation", "!", 0x0221, S},
      {"CtrlT", "\x14", 0x1414, C},
      {"CtrlU", "\x15", 0x1615, C},
      {"CtrlA", "\x01", 0x1E01, C},
      {"CtrlZ", "\x1a", 0x2C1A, C},
      {"AltA", "\x1b" "a", 0x1E00, A},
      {"AltShiftA", "\x1b" "A", 0x1E00, A | S},
      {"Alt1", "\x1b" "1", 0x7800, A},
      {"Alt0", "\x1b" "0", 0x8100, A},
      {"AltEnter", "\x1b\r", 0x1C00, A},
      {"AltBackspace", "\x1b\x7f", 0x0E00, A},
      {"AltBracket", "\x1b[", 0x1A00, A},
      {"AltO", "\x1bO", 0x1800, A | S},
      {"F1ss3", "\x1bOP", 0x3B00, 0},
      {"F4ss3", "\x1bOS", 0x3E00, 0},
      {"F5", "\x1b[15~", 0x3F00, 0},
      {"F7", "\x1b[18~", 0x4100, 0},
      {"F10", "\x1b[21~", 0x4400, 0},
      {"F11", "\x1b[23~", 0x8500, 0},
      {"F12", "\x1b[24~", 0x8600, 0},
      {"ShiftF1", "\x1b[1;2P", 0x5400, S},
      {"ShiftF1old", "\x1bO2P", 0x5400, S},
      {"ShiftF6", "\x1b[17;2~", 0x5900, S},
      {"CtrlF1", "\x1b[1;5P", 0x5E00, C},
      {"CtrlF10", "\x1b[21;5~", 0x6700, C},
      {"AltF7", "\x1b[18;3~", 0x6E00, A},
      {"AltF7EscPrefix", "\x1b\x1b[18~", 0x6E00, A},
      {"ShiftF12", "\x1b[24;2~", 0x8800, S},
      {"CtrlF11", "\x1b[23;5~", 0x8900, C},
      {"AltF12", "\x1b[24;3~", 0x8C00, A},
      {"Up", "\x1b[A", 0x4800, 0},
      {"UpApp", "\x1bOA", 0x4800, 0},
      {"Down", "\x1b[B", 0x5000, 0},
      {"Right", "\x1b[C", 0x4D00, 0},
      {"Left", "\x1b[D", 0x4B00, 0},
      {"Home", "\x1b[H", 0x4700, 0},
      {"HomeTilde", "\x1b[1~", 0x4700, 0},
      {"HomeRxvt", "\x1b[7~", 0x4700, 0},
      {"End", "\x1b[F", 0x4F00, 0},
      {"EndApp", "\x1bOF", 0x4F00, 0},
      {"Ins", "\x1b[2~", 0x5200, 0},
      {"Del", "\x1b[3~", 0x5300, 0},
      {"PgUp", "\x1b[5~", 0x4900, 0},
      {"PgDn", "\x1b[6~", 0x5100, 0},
      {"ShiftHomeIsPlain", "\x1b[1;2H", 0x4700, S},
      {"ShiftLeftIsPlain", "\x1b[1;2D", 0x4B00, S},
      {"ShiftDelIsPlain", "\x1b[3;2~", 0x5300, S},
      {"CtrlLeft", "\x1b[1;5D", 0x7300, C},
      {"CtrlRight", "\x1b[1;5C", 0x7400, C},
      {"CtrlHome", "\x1b[1;5H", 0x7700, C},
      {"CtrlPgUp", "\x1b[5;5~", 0x8400, C},
      {"AltUp", "\x1b[1;3A", 0x9800, A},
      {"AltDel", "\x1b[3;3~", 0xA300, A},
      {"CtrlAltUpTakesAlt", "\x1b[1;7A", 0x9800, C | A},
      {"KeypadEnter", "\x1bOM", 0xE00D, 0},
      {"CtrlKeypadEnter", "\x1bO5M", 0xE00A, C},
      {"Keypad7", "\x1bOw", 0x4737, 0},
      {"Keypad0", "\x1bOp", 0x5230, 0},
      {"KeypadDot", "\x1bOn", 0x532E, 0},
      {"KeypadPlus", "\x1bOk", 0x4E2B, 0},
      {"KeypadMinus", "\x1bOm", 0x4A2D, 0},
      {"KeypadStar", "\x1bOj", 0x372A, 0},
      {"ShiftKeypad7", "\x1bO2w", 0x4737, S},
      {"Keypad5Begin", "\x1b[E", 0x4C00, 0},
      {"LinuxF1", "\x1b[[A", 0x3B00, 0},
      {"LinuxF5", "\x1b[[E", 0x3F00, 0},
      {"LinuxKeypad5", "\x1b[G", 0x4C00, 0},
      {"RxvtShiftUp", "\x1b[a", 0x4800, S},
      {"RxvtCtrlLeft", "\x1bOd", 0x7300, C},
      {"RxvtShiftIns", "\x1b[2$", 0x5200, S},
      {"RxvtCtrlDel", "\x1b[3^", 0x9300, C},
      {"RxvtShiftF3", "\x1b[25~", 0x5600, S},
      {"CsiUCtrlEnter", "\x1b[13;5u", 0x1C0A, C},
      {"ModifyOtherKeysCtrlT", "\x1b[27;5;116~", 0x1414, C},
      {"ModifyOtherKeysAltEnter", "\x1b[27;3;13~", 0x1C00, A},
      {"Umlaut", "\xc3\xa4", 0x0084, 0},
      {"BoxChar", "\xe2\x95\x90", 0x00CD, 0},
  };
  return cases;
}

TEST(KeyDecoder, OneKeyPerByteString) {
  for (const Case& c : Cases()) {
    std::vector<Key> keys = DecodeAll(c.bytes);
    // Must stop the test on a mismatch, as keys[0] below does not exist when nothing was decoded.
    ASSERT_EQ(keys.size(), 1u) << c.name;
    EXPECT_EQ(keys[0].word, c.word) << c.name << std::hex << " got " << keys[0].word;
    EXPECT_EQ(keys[0].flags, c.flags) << c.name;
  }
}

TEST(KeyDecoder, BytesArrivingOneByOneGiveTheSameKey) {
  for (const Case& c : Cases()) {
    KeyDecoder d;
    std::vector<Key> keys;
    Key k;
    // Taking keys after every byte shows that no prefix is settled too early: "ESC [" read as
    // Alt+[ before its "A" came would make two keys out of Up.
    for (char b : c.bytes) {
      d.Feed(std::string(1, b));
      while (d.Next(&k, false)) keys.push_back(k);
    }
    while (d.Next(&k, true)) keys.push_back(k);  // a lone ESC waits for the pause
    ASSERT_EQ(keys.size(), 1u) << c.name;
    EXPECT_EQ(keys[0].word, c.word) << c.name;
    EXPECT_EQ(keys[0].flags, c.flags) << c.name;
  }
}

TEST(KeyDecoder, ArbitraryBytesAlwaysMakeProgress) {
  testsupport::SeededRandom rnd(12345);
  auto next = [&rnd] { return static_cast<char>(rnd.Byte()); };
  // Bytes that open, continue or end sequences. Even rounds draw from these to get deep into the
  // parser; odd rounds use raw bytes.
  const std::string alphabet = "\x1b[O;0123456789~ABCDHFPQRSZMjkpwu$^@\r\t\x7f\xc3\xa4\xe2\x95";
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    // The cast keeps the remainder from going negative where char is signed, so n is 1 to 24.
    int n = 1 + (static_cast<uint8_t>(next()) % 24);
    for (int i = 0; i < n; ++i) {
      char b = next();
      bytes.push_back(round % 2 ? b : alphabet[static_cast<uint8_t>(b) % alphabet.size()]);
    }
    KeyDecoder d;
    d.Feed(bytes);
    Key k;
    int steps = 0;
    while (d.Next(&k, true)) ASSERT_LT(++steps, 100);
    // Next also returns false when a step consumes nothing, so a stuck decoder would show up here
    // as leftover bytes, not as an endless loop above.
    EXPECT_FALSE(d.HasPending()) << round;  // everything decided at the end
  }
}

TEST(KeyDecoder, IncompleteSequenceWaitsForMoreBytes) {
  for (const char* part : {"\x1b", "\x1b[", "\x1b[1", "\x1b[1;", "\x1b[1;5", "\x1bO", "\x1b\x1b",
                           "\x1b[[", "\xc3"}) {
    // Calls the stateless step directly: used = 0 is what tells KeyDecoder to keep its bytes.
    DecodeStep step = DecodeKeyBytes(part, false);
    EXPECT_EQ(step.used, 0u) << part;
  }
  // The rest arrives: one key.
  KeyDecoder d;
  Key k;
  d.Feed("\x1b[1;");
  EXPECT_FALSE(d.Next(&k, false));
  d.Feed("5D");
  ASSERT_TRUE(d.Next(&k, false));
  EXPECT_EQ(k.word, 0x7300);
  EXPECT_FALSE(d.HasPending());
}

TEST(KeyDecoder, UnknownAndCutSequencesAreDroppedWhole) {
  // The closing "x" marks where normal typing resumes. Modifier 99 fails because only 1 to 16 are
  // accepted, and the forty digits are capped at 9999, which names no key.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"unknown tilde number", "\x1b[99~x"},
      {"unknown final", "\x1b[1;5Yx"},
      {"private marker (a terminal reply)", "\x1b[?1;2cx"},
      {"focus report", "\x1b[Ix"},
      {"intermediate bytes", "\x1b[1 qx"},
      {"bad modifier", "\x1b[1;99Ax"},
      {"invalid UTF-8 byte", "\xffx"},
      {"character outside the code page", "\xe2\x82\xacx"},  // euro sign
      {"long parameter run", "\x1b[" + std::string(40, '1') + "~x"},
  };
  for (const auto& [name, bytes] : cases) {
    std::vector<Key> keys = DecodeAll(bytes);
    // Whatever is dropped, no byte of the sequence is typed: at most the
    // trailing "x".
    ASSERT_FALSE(keys.empty()) << name;
    EXPECT_EQ(keys.back().word, 0x2D78) << name;
    // Looks at every key, since a sequence dropped only in part would type its tail before the
    // "x".
    for (const Key& k : keys) {
      EXPECT_TRUE(k.word == 0x2D78) << name << std::hex << " typed " << k.word;
    }
  }
  // A sequence cut off at the end of input types nothing.
  EXPECT_TRUE(DecodeAll("\x1b[1;5").empty());
  // The first two bytes of a three-byte character, discarded because no more input will come.
  EXPECT_TRUE(DecodeAll("\xe2\x95").empty());
}

TEST(KeyDecoder, SeveralKeysInOneRead) {
  // After Up come ESC ESC CR: the third byte is neither "[" nor "O", so the first ESC stands alone
  // as 011Bh and the second joins CR as Alt+Enter, 1C00h.
  std::vector<Key> keys = DecodeAll("ab\x1b[A\x1b\x1b\r\x1bOMz");
  std::vector<uint16_t> words;
  for (const Key& k : keys) words.push_back(k.word);
  EXPECT_EQ(words, (std::vector<uint16_t>{0x1E61, 0x3062, 0x4800, 0x011B, 0x1C00, 0xE00D,
                                          0x2C7A}));
}

// With final set, the first ESC uses up one byte only, leaving the second to be decoded as a lone
// ESC.
TEST(KeyDecoder, TwoEscapesAreTwoEscKeys) {
  std::vector<Key> keys = DecodeAll("\x1b\x1b");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].word, 0x011B);
  EXPECT_EQ(keys[1].word, 0x011B);
}

}  // namespace
}  // namespace host
