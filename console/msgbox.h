// Message boxes: framed, shadowed windows centred on the screen, built from
// one marked-up message ("\" line breaks, line 0 the title, "|" centre, ">"
// right-align, "~A".."~D" attributes, "_" a blank), with an optional prompt
// line on the bottom border and a wait for an accepted key. The VEP edition
// (Asc2Vep) computes the box width once and does not widen it for the
// prompt line. Holds no state beyond the box being built.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/attributes.h"
#include "console/edition.h"
#include "console/keyboard.h"
#include "console/video.h"

namespace console {

// Prompt kinds (numbered as the tax data units pass them on).
enum class PromptKind : uint8_t {
  kNone = 0,      // no wait; caller closes the window
  kContinue = 1,  // Enter or Esc
  kYesNo = 2,     // Y or N
  kAnyKey = 3,    // any key
  kHelp = 4,      // F1 or Esc (ZUB edition only)
};

// Colour kinds: 0 group 4, 1 group 6, 2 group 5 of the attribute table.
constexpr uint8_t kColourClosing = 0;
constexpr uint8_t kColourNotice = 1;
constexpr uint8_t kColourError = 2;

// Returns line `index` (0 = title, 1..n text lines) of a box.
using LineSupplier = std::function<std::string(int index)>;

class MessageBoxes {
 public:
  static constexpr int kMinWidth = 21;
  static constexpr int kMaxWidth = 74;

  MessageBoxes(Video& video, Keyboard& keyboard, const Attributes& attributes, Edition edition);
  MessageBoxes(const MessageBoxes&) = delete;
  MessageBoxes& operator=(const MessageBoxes&) = delete;

  // Splits, places and shows the message; the answer character (0 for
  // PromptKind::kNone, which leaves the box open). The message may be longer
  // than 255 characters.
  uint8_t MessageBox(std::string_view message, PromptKind prompt_kind, uint8_t colour_kind);
  // Placement of a box of lines 0..n centred on the screen, then ShowBox.
  uint8_t PlaceBox(const LineSupplier& lines, int n, PromptKind prompt_kind, uint8_t colour_kind);
  // Draws the box with left column x and top interior row y. width is the
  // VEP edition's text width from the placement; negative means computed
  // here (always computed in the ZUB edition).
  uint8_t ShowBox(const LineSupplier& lines, PromptKind prompt_kind, uint8_t colour_kind, int x,
                  int y, int n, int width = -1);
  // Widest visible line of lines 0..n, at least 21.
  static int BoxLineWidth(const LineSupplier& lines, int n);
  // Centres ("|") or right-aligns (">") the line in width visible
  // characters with fill; other lines unchanged.
  static void AlignLine(std::string& line, char fill, int width);
  // Waits for an accepted key of the prompt kind; its character upper-cased.
  uint8_t WaitBoxKey(PromptKind prompt_kind);

  // The prompt line of a kind ("" for kNone and unknown kinds).
  std::string PromptText(PromptKind prompt_kind) const;
  AttributeSet ColourSet(uint8_t colour_kind) const;
  // The line supplier of MessageBox over a message.
  static LineSupplier SplitMessage(std::string_view message, int* n);
  // The first text line (1..n) that shows more than blanks, as shown
  // (markup and alignment removed, blanks trimmed); the title when every
  // text line is blank. What the box's wait tells the key source.
  static std::string FirstTextLine(const LineSupplier& lines, int n);
  static std::string FirstTextLine(std::string_view message);

 private:
  Video& video_;
  Keyboard& keyboard_;
  const Attributes& attributes_;
  Edition edition_;
};

}  // namespace console
