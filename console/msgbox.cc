/*
 * Turns one marked-up message into a framed window and, if asked, a key answer. Control runs from
 * MessageBox, which splits the text, through PlaceBox, which centres it, to ShowBox, which draws
 * and waits. Lines travel as a supplier function that is called again for measuring, drawing and
 * naming the wait, so it must give the same line for the same index each time. The video, keyboard
 * and attribute objects are held by reference and must outlive the boxes.
 */
#include "console/msgbox.h"

#include <algorithm>
#include <memory>

#include "console/strings.h"
#include "console/utility.h"
#include "host/ascii.h"

namespace console {
namespace {

constexpr char kBorderFill = static_cast<char>(kFrameHorizontal);

int RoundUpEven(int w) { return w % 2 != 0 ? w + 1 : w; }

}  // namespace

MessageBoxes::MessageBoxes(Video& video, Keyboard& keyboard, const Attributes& attributes,
                           Edition edition)
    : video_(video), keyboard_(keyboard), attributes_(attributes), edition_(edition) {}

LineSupplier MessageBoxes::SplitMessage(std::string_view message, int* n) {
  // The title comes before the first backslash, so the number of backslashes is the number of text
  // lines.
  if (n != nullptr) *n = CountChar(message, '\\');
  // Blanks become "_" and line breaks blanks, so that each line is one word.
  auto buffer = std::make_shared<std::string>(message);
  ReplaceChar(*buffer, ' ', '_', 1, 200);
  ReplaceChar(*buffer, '\\', ' ', 1, 200);
  // The supplier shares ownership of the buffer, so it stays valid after this call returns. Index
  // 0 is word 1; an index past the last word gives an empty line.
  return [buffer](int index) {
    std::string line = WordOf(*buffer, index + 1);
    ReplaceChar(line, '_', ' ', 1, 100);
    return line;
  };
}

std::string MessageBoxes::FirstTextLine(const LineSupplier& lines, int n) {
  auto shown = [&](int i) {
    std::string line = lines(i);
    // The alignment mark is not markup to VisibleText and would otherwise show up as a character.
    if (!line.empty() && (line[0] == '|' || line[0] == '>')) line.erase(0, 1);
    return TrimSpaces(Video::VisibleText(line));
  };
  for (int i = 1; i <= n; ++i)
    if (std::string line = shown(i); !line.empty()) return line;
  return shown(0);
}

std::string MessageBoxes::FirstTextLine(std::string_view message) {
  int n = 0;
  LineSupplier lines = SplitMessage(message, &n);
  return FirstTextLine(lines, n);
}

uint8_t MessageBoxes::MessageBox(std::string_view message, PromptKind prompt_kind,
                                 uint8_t colour_kind) {
  int n = 0;
  LineSupplier lines = SplitMessage(message, &n);
  return PlaceBox(lines, n, prompt_kind, colour_kind);
}

uint8_t MessageBoxes::PlaceBox(const LineSupplier& lines, int n, PromptKind prompt_kind,
                               uint8_t colour_kind) {
  int w = std::min(RoundUpEven(BoxLineWidth(lines, n)), kMaxWidth);
  // The column comes from the width before any prompt is considered. In the ZUB edition ShowBox
  // may widen the box later, and it then grows to the right only: width 22 gives column 27, which
  // stays when the prompt needs 28.
  int x = 38 - w / 2;
  int y = 12 - n / 2;
  return ShowBox(lines, prompt_kind, colour_kind, x, y, n, edition_ == Edition::kVep ? w : -1);
}

uint8_t MessageBoxes::ShowBox(const LineSupplier& lines, PromptKind prompt_kind,
                              uint8_t colour_kind, int x, int y, int n, int width) {
  video_.HiddenCursor();
  // Keys typed before the box appeared must not answer it.
  keyboard_.DiscardPending();
  AttributeSet set = ColourSet(colour_kind);
  std::string prompt = PromptText(prompt_kind);
  int w = 0;
  if (edition_ == Edition::kVep) {
    w = width >= 0 ? width : std::min(RoundUpEven(BoxLineWidth(lines, n)), kMaxWidth);
  } else {
    w = RoundUpEven(BoxLineWidth(lines, n));
    w = std::max(w, Video::VisibleLength(prompt));
    w = std::min(w, kMaxWidth);
  }
  // The window is two larger than the text each way, leaving a blank column at both sides and a
  // blank row above and below.
  video_.OpenWindow(x, y, w + 2, n + 2, set[0], kStyleFrameShadow);
  std::string title = lines(0);
  // A title of one blank means no title and leaves the top border unbroken.
  if (title != " ") {
    AlignLine(title, kBorderFill, w);
    video_.WriteAt(title, x + 1, y - 1, set);
  }
  for (int i = 1; i <= n; ++i) {
    std::string line = lines(i);
    AlignLine(line, ' ', w);
    video_.WriteAt(line, x + 1, y + i, set);
  }
  if (!prompt.empty()) {
    AlignLine(prompt, kBorderFill, w);
    video_.WriteAt(prompt, x + 1, y + n + 2, set);
  }
  // Returning before CloseWindow is what leaves a box without a prompt on the screen.
  if (prompt_kind == PromptKind::kNone) return 0;
  // The key source is told which question is open for the length of the wait only.
  keyboard_.SetWaitingFor(FirstTextLine(lines, n));
  uint8_t result = WaitBoxKey(prompt_kind);
  keyboard_.SetWaitingFor("");
  video_.CloseWindow();
  return result;
}

int MessageBoxes::BoxLineWidth(const LineSupplier& lines, int n) {
  int w = kMinWidth;
  for (int i = 0; i <= n; ++i) w = std::max(w, Video::VisibleLength(lines(i)));
  return w;
}

void MessageBoxes::AlignLine(std::string& line, char fill, int width) {
  if (line.empty()) return;
  int markup = static_cast<int>(line.size()) - Video::VisibleLength(line);
  // Markup takes bytes but no columns, so the padding target grows by it. For "|~Cab~A" in width
  // 5, 7 bytes less 3 visible make 4, and the target is 9 bytes.
  int target = width + markup;
  if (line[0] == '>') {
    line.erase(0, 1);
    RightAlignText(line, fill, target);
  } else if (line[0] == '|') {
    line.erase(0, 1);
    CentreText(line, fill, target);
  }
}

uint8_t MessageBoxes::WaitBoxKey(PromptKind prompt_kind) {
  bool help = prompt_kind == PromptKind::kHelp && edition_ == Edition::kZub;
  // A kind without accepted keys would wait for ever.
  if (prompt_kind < PromptKind::kContinue || (prompt_kind > PromptKind::kAnyKey && !help)) return 0;
  for (;;) {
    // A key without a character, such as F1, arrives as 0, so the function keys are told apart by
    // command and not by c.
    char c = host::AsciiUpper(static_cast<char>(keyboard_.ReadCommandKey()));
    uint8_t command = keyboard_.command();
    bool accept = false;
    switch (prompt_kind) {
      case PromptKind::kContinue:
        accept = command == kCmdEsc || command == kCmdEnter;
        break;
      case PromptKind::kYesNo:
        accept = c == 'Y' || c == 'N';
        break;
      case PromptKind::kAnyKey:
        accept = true;
        break;
      case PromptKind::kHelp:
        accept = command == kCmdF1 || command == kCmdEsc;
        break;
      case PromptKind::kNone:
        break;  // returned above
    }
    if (accept) return static_cast<uint8_t>(c);
    ErrorSound();
  }
}

std::string MessageBoxes::PromptText(PromptKind prompt_kind) const {
  switch (prompt_kind) {
    case PromptKind::kContinue:
      return "|~C Press RETURN to Continue, ESC to Exit ~A";
    case PromptKind::kYesNo:
      return "|~C Press 'Y' or 'N' ~A";
    case PromptKind::kAnyKey:
      return "|~C Press Any Key to Continue ~A";
    case PromptKind::kHelp:
      if (edition_ == Edition::kZub) return "|~C Press F1 for Help Index, ESC to Exit ~A";
      return {};
    default:
      return {};
  }
}

AttributeSet MessageBoxes::ColourSet(uint8_t colour_kind) const {
  switch (colour_kind) {
    case kColourNotice:
      return attributes_.AttributeGroup(kGroupNotice);
    case kColourError:
      return attributes_.AttributeGroup(kGroupError);
    // Takes kColourClosing as well as unknown kinds, so a box never lacks colours.
    default:
      return attributes_.AttributeGroup(kGroupProgress);
  }
}

}  // namespace console
