#include "launcher/editor.h"

#include "console/paths.h"
#include "console/strings.h"
#include "console/utility.h"

namespace launcher {
namespace {

// The control characters of Ctrl-T (delete the word) and Ctrl-U (undo the
// field's changes).
constexpr uint8_t kCtrlT = 0x14;
constexpr uint8_t kCtrlU = 0x15;

// Positions that take input (and count towards the value's length).
bool IsInputPosition(char m) {
  return m == '#' || m == '@' || m == 'A' || m == 'X' || m == 'a' || m == 'x';
}
// Positions the cursor stops on ("@" is stepped over).
bool IsCursorPosition(char m) { return m == '#' || m == 'A' || m == 'X' || m == 'a' || m == 'x'; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

bool IsEndingCommand(uint8_t command) {
  return command == console::kCmdEnter || command == console::kCmdEsc ||
         (command >= console::kCmdF1 && command <= console::kCmdF12);
}

}  // namespace

// One running edit. Positions are 1-based as the editor counts them: dp
// indexes value, mp indexes the mask (mask.size() + 1 is past its end).
struct LineEditor::Edit {
  std::string& value;
  std::string mask;
  int column = 0, row = 0;
  char fill = ' ';
  int input_count = 0;
  int dp = 1;
  int mp = 1;
  int first_input = 1;
  std::string saved;

  Edit(std::string& v, std::string_view m) : value(v), mask(m) {}

  // The start of an edit: the mask's "=" positions take digits as "#"
  // does, the value is padded or cut to the input positions, and the cursor
  // stands after the value's last character that is not the fill.
  void Start() {
    for (char& m : mask)
      if (m == '=') m = '#';
    fill = mask.find('@') != std::string::npos ? '0' : ' ';
    for (char m : mask)
      if (IsInputPosition(m)) ++input_count;
    if (Length() > input_count) value.resize(static_cast<std::size_t>(input_count));
    if (Length() < input_count) value.append(static_cast<std::size_t>(input_count - Length()), fill);
    saved = value;
    first_input = 1;
    for (int p = 1; p <= MaskLength(); ++p) {
      if (IsInputPosition(MaskAt(p))) {
        first_input = p;
        break;
      }
    }
    const std::size_t a = value.find_first_not_of(fill);
    const std::size_t b = value.find_last_not_of(fill);
    const int core = a == std::string::npos ? 0 : static_cast<int>(b - a + 1);
    dp = 1 + core;
    mp = MaskLength() + 1;
    int seen = 0;
    for (int p = 1; p <= MaskLength(); ++p) {
      if (IsInputPosition(MaskAt(p)) && ++seen == dp) {
        mp = p;
        break;
      }
    }
  }

  int Length() const { return static_cast<int>(value.size()); }
  int MaskLength() const { return static_cast<int>(mask.size()); }
  char At(int pos) const { return value[pos - 1]; }
  char MaskAt(int pos) const { return pos >= 1 && pos <= MaskLength() ? mask[pos - 1] : '\0'; }

  void StepRight() {
    if (dp > Length()) return;
    int p = mp + 1;
    while (p <= MaskLength() && !IsCursorPosition(MaskAt(p))) ++p;
    mp = p;
    ++dp;
  }
  void StepLeft() {
    if (dp <= 1) return;
    for (int p = mp - 1; p >= 1; --p) {
      if (IsCursorPosition(MaskAt(p))) {
        mp = p;
        break;
      }
    }
    --dp;
  }
  void DeleteAtCursor() {
    if (dp > Length()) return;
    value.erase(static_cast<std::size_t>(dp - 1), 1);
    value.push_back(fill);
  }
  bool Blank() const { return value.find_first_not_of(' ') == std::string::npos; }
  // Index of the last non-blank character, 0 if none.
  int LastNonBlank() const {
    std::size_t p = value.find_last_not_of(' ');
    return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
  }
  bool WordStart() const { return dp > 1 && dp <= Length() && At(dp) != ' ' && At(dp - 1) == ' '; }

  void CtrlLeft() {
    do StepLeft();
    while (dp > 1 && !WordStart());
  }
  void CtrlRight() {
    do StepRight();
    while (dp < Length() && !WordStart());
  }
  void HomeKey() {
    while (dp > 1) StepLeft();
  }
  void EndKey() {
    while (dp <= Length()) StepRight();
    if (Blank()) return;
    while (dp > 1 && (dp > Length() || At(dp) == ' ')) StepLeft();
    StepRight();
  }
  // Deletes the word at the cursor, then the blanks up to the next word.
  void DeleteWord() {
    for (int guard = Length(); guard > 0 && dp <= Length() && At(dp) != ' '; --guard) DeleteAtCursor();
    bool more = false;
    for (int p = dp; p <= Length(); ++p) more = more || At(p) != ' ';
    if (!more) return;
    for (int guard = Length(); guard > 0 && dp <= Length() && At(dp) == ' '; --guard) DeleteAtCursor();
  }
  void ClearAll() {
    value.assign(static_cast<std::size_t>(input_count), fill);
    dp = 1;
    mp = first_input;
  }

  // The text shown for the field: value (trailing blanks dropped, padded
  // with the fill character) laid into the mask.
  std::string Shown() const {
    std::string v = value;
    console::TrimRightChar(v, ' ');
    if (static_cast<int>(v.size()) < input_count) v.append(input_count - v.size(), fill);
    std::string shown(mask.size(), ' ');
    std::size_t next = 0;
    for (std::size_t i = 0; i < mask.size(); ++i) {
      char m = mask[i];
      if (IsInputPosition(m)) {
        char c = next < v.size() ? v[next] : fill;
        ++next;
        shown[i] = (m == 'A' || m == 'X') ? console::UpCaseChar(c) : c;
      } else {
        shown[i] = m;
      }
    }
    return shown;
  }
};

LineEditor::LineEditor(console::Video& video, console::Keyboard& keyboard)
    : video_(video), keyboard_(keyboard), colours_(video.current_set()) {
  SetCursorShape();
}

void LineEditor::SetEditOptions(bool single_field, CharCheck check) {
  single_field_ = single_field;
  check_ = std::move(check);
}

void LineEditor::SetCursorShape() {
  if (insert_)
    video_.BlockCursor();
  else
    video_.NormalCursor();
}

void LineEditor::EnterCharacter(Edit& e, uint8_t c) {
  const char m = e.MaskAt(e.mp);
  if (m == '\0') return;  // past the mask's end
  if (check_ && !check_(c)) {
    console::ErrorSound();
    return;
  }
  char ch = static_cast<char>(c);
  switch (m) {
    case 'X':
      ch = console::UpCaseChar(ch);
      break;
    case 'x':
      break;
    case 'A':
      if (IsDigit(c)) return console::ErrorSound();
      ch = console::UpCaseChar(ch);
      break;
    case 'a':
      if (IsDigit(c)) return console::ErrorSound();
      break;
    case '#':
    case '@':
      if (!IsDigit(c)) return console::ErrorSound();
      break;
    default:
      return console::ErrorSound();  // a literal position takes nothing
  }
  if (e.dp > e.Length()) return;
  if (insert_) {
    if (e.value.empty() || e.value.back() != e.fill) return console::ErrorSound();  // field full
    e.value.insert(static_cast<std::size_t>(e.dp - 1), 1, ch);
    e.value.pop_back();
  } else {
    e.value[static_cast<std::size_t>(e.dp - 1)] = ch;
  }
  e.StepRight();
}

bool LineEditor::EndsBeforeKey(const Edit& e, uint8_t command) const {
  if (IsEndingCommand(command)) return true;
  if (single_field_) return false;
  if (command == console::kCmdUp || command == console::kCmdDown || command == console::kCmdPgUp ||
      command == console::kCmdPgDn)
    return true;
  if (command == console::kCmdLeft && e.dp == 1) return true;
  return command == console::kCmdRight && (e.dp >= e.LastNonBlank() || e.Blank());
}

bool LineEditor::ApplyKey(Edit& e, uint8_t command, uint8_t shift, uint8_t c) {
  const bool ctrl = shift == console::kShiftCtrl;
  bool ends = false;
  switch (command) {
    case console::kCmdPlain:
    case console::kCmdGreyStar:
    case console::kCmdGreyMinus:
    case console::kCmdGreyPlus:
      if (ctrl) {
        if (c == kCtrlT || c == 'T' || c == 't') e.DeleteWord();
        if (c == kCtrlU || c == 'U' || c == 'u') e.value = e.saved;
      } else if (shift != console::kShiftAlt && c != 0) {
        EnterCharacter(e, c);
      }
      break;
    case console::kCmdBackspace:
      if (e.dp > 1) {
        e.StepLeft();
        e.DeleteAtCursor();
      }
      break;
    case console::kCmdDel:
      if (ctrl)
        e.ClearAll();
      else
        e.DeleteAtCursor();
      break;
    case console::kCmdLeft:
      if (ctrl)
        e.CtrlLeft();
      else if (shift == console::kShiftNone)
        e.StepLeft();
      break;
    case console::kCmdRight:
      if (ctrl)
        e.CtrlRight();
      else if (shift == console::kShiftNone)
        e.StepRight();
      break;
    case console::kCmdHome:
      if (ctrl)
        ends = true;
      else
        e.HomeKey();
      break;
    case console::kCmdEnd:
      if (ctrl)
        ends = true;
      else
        e.EndKey();
      break;
    case console::kCmdIns:
      insert_ = !insert_;
      SetCursorShape();
      break;
    default:
      break;
  }
  return ends;
}

void LineEditor::EditField(std::string& value, std::string_view mask, int column, int row) {
  Edit e(value, mask);
  e.column = column;
  e.row = row;
  e.Start();
  SetCursorShape();

  auto draw = [&] { video_.WriteAt("~C" + e.Shown(), e.column, e.row, colours_); };
  draw();

  for (;;) {
    // The hardware cursor sits on the cell of the mask position.
    video_.GotoXY(e.column + e.mp, e.row + 1);
    keyboard_.PeekCommandKey();
    const uint8_t command = keyboard_.command();
    const uint8_t shift = keyboard_.shift_state();
    if (EndsBeforeKey(e, command)) break;
    const uint8_t c = keyboard_.ReadCommandKey();
    const bool ends = ApplyKey(e, command, shift, c);
    draw();
    if (ends) break;
  }
  // In single-field mode the key that ended the edit is removed here; after
  // Ctrl-Home / Ctrl-End (already read) this waits for one more key.
  if (single_field_) keyboard_.ReadCommandKey();
}

}  // namespace launcher
