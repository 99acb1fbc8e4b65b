/*
 * Drives LineEditor with scripted key presses and checks the string it hands back, the cells it
 * drew, the cursor and the command code left in the keyboard. A test queues its keys first, then
 * EditField runs at one fixed cell and consumes them until a key ends the edit. GoogleTest builds
 * a fresh fixture per test, so insert mode, colours and options start at their defaults. Within a
 * test the editor and key queue are shared, so settings carry over from one case to the next, and
 * so do unread keys.
 */
#include "launcher/editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/video.h"
#include "host/keys.h"
#include "host/runtime.h"
#include "host/screen.h"

namespace launcher {
namespace {

// BIOS key words of the editing keys.
constexpr uint16_t kEnter = 0x1C0D, kEsc = 0x011B, kBackspace = 0x0E08, kDel = 0x5300,
                   kCtrlDel = 0x9300, kLeft = 0x4B00, kCtrlLeft = 0x7300, kRight = 0x4D00,
                   kCtrlRight = 0x7400, kHome = 0x4700, kCtrlHome = 0x7700, kEnd = 0x4F00,
                   kCtrlEnd = 0x7500, kIns = 0x5200, kUp = 0x4800, kTab = 0x0F09, kF3 = 0x3D00;
// Passed beside the key word for Ctrl-T, Ctrl-U and the Alt character; the Ctrl-arrow, Ctrl-Home,
// Ctrl-End and Ctrl-Del keys have words of their own and are pushed with flags 0.
constexpr uint8_t kCtrlFlag = 0x04, kAltFlag = 0x08;

class EditorTest : public ::testing::Test {
 protected:
  EditorTest() : video_(screen_, runtime_), keyboard_(keys_), editor_(video_, keyboard_) {}

  // Scripts the keys (0 ends a list) and runs one edit at column 5, row 3.
  std::string Edit(std::string value, std::string_view mask, std::vector<host::Key> keys) {
    // Nothing adds keys while EditField runs, so the list must already hold one that ends the
    // edit.
    for (const host::Key& k : keys) keys_.Push(k.word, k.flags);
    editor_.EditField(value, mask, kCol, kRow);
    return value;
  }
  static host::Key Ch(uint8_t c) { return {host::KeyWordForChar(c), 0}; }
  static host::Key K(uint16_t w, uint8_t flags = 0) { return {w, flags}; }
  static std::vector<host::Key> Text(std::string_view s) {
    std::vector<host::Key> v;
    for (char c : s) v.push_back(Ch(static_cast<uint8_t>(c)));
    return v;
  }
  static std::vector<host::Key> Then(std::vector<host::Key> a, const std::vector<host::Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  // Reads the drawn cells rather than the value, because the two may differ in case and in markup.
  std::string FieldOnScreen(int width) const {
    return screen_.RowText(kRow).substr(kCol, static_cast<std::size_t>(width));
  }
  int CursorOffset() const { return screen_.cursor_x - kCol; }

  static constexpr int kCol = 5, kRow = 3;
  // Declaration order is construction order: the screen, runtime and keys must exist before the
  // units built on them, and the editor comes last because it keeps references to both units.
  host::Screen screen_;
  host::Runtime runtime_;
  host::ScriptedKeys keys_;
  console::Video video_;
  console::Keyboard keyboard_;
  LineEditor editor_;
};

// The result length is the number of input positions, so "(###) ###" gives six characters. Its
// cursor is at 3 because "(" takes cell 0 and the two digits cells 1 and 2. Leading blanks stay in
// the value but do not count for the cursor: "  AB" starts at 2, not 4.
TEST_F(EditorTest, StartCutsOrPadsTheValueAndPlacesTheCursor) {
  struct Case {
    const char* value;
    const char* mask;
    const char* result;
    int cursor;  // cells right of the field's first position
  };
  const Case cases[] = {
      {"ABC", "XXXXX", "ABC  ", 3},       // just after the last non-blank
      {"ABCDEFG", "XXXXX", "ABCDE", 5},   // cut; cursor past the mask's end
      {"", "XXXXX", "     ", 0},
      {"  AB", "XXXXX", "  AB ", 2},      // the core's length decides
      {"12", "(###) ###", "12    ", 3},   // literals are stepped over
      {"5", "@@@@", "5000", 1},           // "@" makes "0" the fill character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Edit(c.value, c.mask, {K(kEnter)}), c.result) << c.value << " / " << c.mask;
    EXPECT_EQ(CursorOffset(), c.cursor) << c.value << " / " << c.mask;
  }
}

// A refused character leaves the blank fill in place. In "-X" the literal takes a screen cell but
// no place in the value, so the result is one character long.
TEST_F(EditorTest, MaskCharactersAcceptAndStore) {
  struct Case {
    const char* mask;
    uint8_t typed;
    const char* result;  // after typing into an empty field
  };
  const Case cases[] = {
      {"X", 'a', "A"},     {"X", '7', "7"},     {"X", 0x84, "\x8E"},  // a-umlaut -> A-umlaut
      {"X", 0x82, "\x90"},                                            // e-acute -> E-acute
      {"x", 'a', "a"},     {"x", 0x84, "\x84"}, {"A", 'b', "B"},     {"A", '3', " "},
      {"a", 'b', "b"},     {"a", '3', " "},     {"#", '4', "4"},     {"#", 'x', " "},
      {"=", '4', "4"},     {"=", 'x', " "},     {"-X", 'q', "Q"},
  };
  for (const Case& c : cases) {
    // The typed byte is printed as a number because a uint8_t would be streamed as a raw
    // character.
    EXPECT_EQ(Edit("", c.mask, {Ch(c.typed), K(kEnter)}), c.result)
        << c.mask << " typed " << int(c.typed);
  }
}

// Upper-casing a given value happens only in drawing; the string itself changes case only where a
// character is typed.
TEST_F(EditorTest, DefaultIsShownUpperCasedButStoredAsGiven) {
  std::string v = Edit("c:\\srv\\zub\\", std::string(12, 'X'), {K(kEnter)});
  EXPECT_EQ(v, "c:\\srv\\zub\\ ");
  EXPECT_EQ(FieldOnScreen(12), "C:\\SRV\\ZUB\\ ");
}

TEST_F(EditorTest, TypedTildeIsShownThroughTheMarkup) {
  // "~c" is upper-cased to "~C", which switches the attribute instead of
  // being shown; the value keeps both characters.
  EXPECT_EQ(Edit("", "XXXX", Then(Text("~cd"), {K(kEnter)})), "~CD ");
  // The value's four characters fill only two cells, since "~C" is taken as markup and D moves to
  // the first cell.
  EXPECT_EQ(FieldOnScreen(2), "D ");
}

// C is the third entry of the set, 0xE0; the two blank fill cells must carry it as well.
TEST_F(EditorTest, FieldIsDrawnInAttributeCOfTheEditorSet) {
  editor_.SetEditColours({0x3F, 0x9F, 0xE0, 0x8F});
  Edit("AB", "XXXX", {K(kEnter)});
  for (int x = kCol; x < kCol + 4; ++x) EXPECT_EQ(screen_.Attr(x, kRow), 0xE0) << x;
}

// z takes up the one trailing blank, giving "ZAB"; y is then refused instead of pushing B out of
// the field.
TEST_F(EditorTest, InsertModeRejectsCharactersWhenTheFieldIsFull) {
  EXPECT_EQ(Edit("AB", "XXX", {K(kHome), Ch('z'), Ch('y'), K(kEnter)}), "ZAB");
}

TEST_F(EditorTest, OvertypeModePersistsIntoTheNextEdit) {
  EXPECT_TRUE(editor_.insert_mode());
  // Checked before any edit has run, so the constructor itself must set the shape.
  EXPECT_EQ(screen_.cursor_shape, host::Screen::kCursorBlock);
  EXPECT_EQ(Edit("ABC", "XXX", {K(kIns), K(kHome), Ch('q'), K(kEnter)}), "QBC");
  EXPECT_FALSE(editor_.insert_mode());
  EXPECT_EQ(screen_.cursor_shape, host::Screen::kCursorNormal);
  // No Ins is sent here. The field is full, so insert mode would refuse z; "ZBC" can only come
  // from overtyping.
  EXPECT_EQ(Edit("ABC", "XXX", {K(kHome), Ch('z'), K(kEnter)}), "ZBC");
}

// The x typed after Ctrl-Del lands in the first position, so clearing also moves the cursor home.
// Freed positions take the mask's fill character: "12" in "@@@" starts as "120" and Ctrl-T leaves
// "000".
TEST_F(EditorTest, DeletingKeys) {
  struct Case {
    const char* name;
    const char* value;
    const char* mask;
    std::vector<host::Key> keys;
    const char* result;
  };
  const Case cases[] = {
      {"backspace", "ABCD", "XXXXX", {K(kBackspace)}, "ABC  "},
      {"backspace at start", "ABCD", "XXXXX", {K(kHome), K(kBackspace)}, "ABCD "},
      {"del", "ABCD", "XXXXX", {K(kHome), K(kDel)}, "BCD  "},
      {"del past the text", "ABCD", "XXXXX", {K(kDel)}, "ABCD "},
      {"ctrl-del", "ABCD", "XXXXX", {K(kCtrlDel), Ch('x')}, "X    "},
      {"ctrl-t word and blanks", "AB  CD", "XXXXXX", {K(kHome), K(0x1414, kCtrlFlag)}, "CD    "},
      {"ctrl-t last word", "AB  CD", "XXXXXX", {K(kHome), K(kCtrlRight), K(0x1414, kCtrlFlag)},
       "AB    "},
      {"ctrl-t with zero fill", "12", "@@@", {K(kHome), K(0x1414, kCtrlFlag)}, "000"},
  };
  for (const Case& c : cases) {
    // The table is const, so the keys are copied before Enter is added.
    std::vector<host::Key> keys = c.keys;
    keys.push_back(K(kEnter));
    EXPECT_EQ(Edit(c.value, c.mask, keys), c.result) << c.name;
  }
}

// The words start at offsets 0, 3 and 7, and the Ctrl-arrows stop there, crossing the double blank
// in one step. Every case also expects the text unchanged.
TEST_F(EditorTest, CursorMovement) {
  struct Case {
    const char* name;
    std::vector<host::Key> keys;
    int cursor;  // data position - 1, as cells from the field start
  };
  // Value "AB CD  EF" in a 12-position field; the cursor starts at 9.
  const Case cases[] = {
      {"left", {K(kLeft)}, 8},
      {"home", {K(kHome)}, 0},
      {"home left", {K(kHome), K(kLeft)}, 0},
      {"ctrl-left", {K(kCtrlLeft)}, 7},
      {"ctrl-left twice", {K(kCtrlLeft), K(kCtrlLeft)}, 3},
      {"ctrl-left to start", {K(kCtrlLeft), K(kCtrlLeft), K(kCtrlLeft)}, 0},
      {"ctrl-right", {K(kHome), K(kCtrlRight)}, 3},
      {"ctrl-right twice", {K(kHome), K(kCtrlRight), K(kCtrlRight)}, 7},
      {"right", {K(kHome), K(kRight), K(kRight)}, 2},
      {"end", {K(kHome), K(kEnd)}, 9},
      {"alt-left does nothing", {K(0x9B00)}, 9},
  };
  for (const Case& c : cases) {
    std::vector<host::Key> keys = c.keys;
    keys.push_back(K(kEnter));
    EXPECT_EQ(Edit("AB CD  EF", std::string(12, 'X'), keys), "AB CD  EF   ") << c.name;
    EXPECT_EQ(CursorOffset(), c.cursor) << c.name;
  }
}

// With no character to stop behind, End goes to offset 4, one cell right of the field, although an
// empty value starts at 0.
TEST_F(EditorTest, EndOnABlankFieldStaysAtTheLastPosition) {
  Edit("", "XXXX", {K(kEnd), K(kEnter)});
  EXPECT_EQ(CursorOffset(), 4);
}

// Typing gives "ABCDE" with the cursor at 5; Left moves it to 4 and Backspace removes the D,
// leaving "ABCE" and offset 3. Ctrl-U then brings back the text without ending the edit.
TEST_F(EditorTest, CtrlURestoresTheStartingValueAndKeepsTheCursor) {
  std::string v = Edit("ABC", "XXXXXX", Then(Text("de"), {K(kLeft), K(kBackspace), K(0x1615, kCtrlFlag), K(kEnter)}));
  // Typing "de" then Left, Backspace: cursor at data position 4.
  EXPECT_EQ(v, "ABC   ");
  EXPECT_EQ(CursorOffset(), 3);
  EXPECT_EQ(keyboard_.command(), console::kCmdEnter) << "not ended by Ctrl-U";
}

// Up is ignored only because single-field mode is on; in multi-field mode it ends the edit.
TEST_F(EditorTest, AltCharactersAndOtherKeysAreIgnored) {
  EXPECT_EQ(Edit("AB", "XXXX", {K(0x1E00, kAltFlag), K(kTab), K(kUp), K(kEnter)}), "AB  ");
}

// Esc does not bring back the starting value, so a caller that wants to abort must look at
// command(), as Launcher::AskDirectory does.
TEST_F(EditorTest, EscEndsWithTheValueAsEdited) {
  std::string v = Edit("C:\\", "XXXXXX", Then(Text("ab"), {K(kEsc)}));
  EXPECT_EQ(v, "C:\\AB ");
  EXPECT_EQ(keyboard_.command(), console::kCmdEsc);
  EXPECT_EQ(keys_.Remaining(), 0u);  // the ending key was removed
}

TEST_F(EditorTest, FunctionKeysEndTheEdit) {
  for (uint16_t w : {uint16_t{0x3B00}, uint16_t{0x5400}, uint16_t{0x8A00}, uint16_t{0x6E00}}) {
    Edit("", "XX", {K(w), Ch('q'), K(kEnter)});
    EXPECT_GE(keyboard_.command(), console::kCmdF1) << std::hex << w;
    EXPECT_LE(keyboard_.command(), console::kCmdF12) << std::hex << w;
    // The function key is consumed but q and Enter are not; the two reads below empty the queue so
    // the next pass does not start with them.
    EXPECT_EQ(keys_.Remaining(), 2u);
    keyboard_.ReadCommandKey();
    keyboard_.ReadCommandKey();
  }
}

// These keys end the edit only after being read, so the command reported is that of the key after
// them, which is consumed too. Here F3 gives kCmdF1 + 2.
TEST_F(EditorTest, CtrlHomeAndCtrlEndEndTheEditAndTheNextKeyIsReported) {
  for (uint16_t w : {kCtrlHome, kCtrlEnd}) {
    std::string v = Edit("AB", "XXX", {K(w), K(kF3)});
    EXPECT_EQ(v, "AB ");
    EXPECT_EQ(keyboard_.command(), console::kCmdF1 + 2);
    EXPECT_EQ(keys_.Remaining(), 0u);
  }
}

TEST_F(EditorTest, MultiFieldModeEndsOnMovesOutOfTheField) {
  // False selects multi-field mode, and the null check accepts what the mask allows.
  editor_.SetEditOptions(false, nullptr);
  struct Case {
    const char* value;
    uint16_t key;
    uint8_t command;
  };
  const Case cases[] = {
      {"AB", kUp, console::kCmdUp},
      {"", kLeft, console::kCmdLeft},    // at data position 1
      {"AB", kRight, console::kCmdRight},  // after the last character
      {"", kRight, console::kCmdRight},  // blank value
  };
  for (const Case& c : cases) {
    std::string v = c.value;
    keys_.Push(c.key);
    editor_.EditField(v, "XXX", kCol, kRow);
    EXPECT_EQ(keyboard_.command(), c.command) << c.value;
    // Asserted rather than expected because the read below needs a waiting key; it removes that
    // key so the next case starts with an empty queue.
    ASSERT_EQ(keys_.Remaining(), 1u) << "ending key stays for the caller";
    keyboard_.ReadCommandKey();
  }
}

// A refused character does not move the cursor, so c follows a directly.
TEST_F(EditorTest, CharacterCheckRejects) {
  editor_.SetEditOptions(true, [](uint8_t c) { return c != 'b'; });
  EXPECT_EQ(Edit("", "xxx", Then(Text("abc"), {K(kEnter)})), "ac ");
}

}  // namespace
}  // namespace launcher
