// The masked line editor: edits one string in place inside a one-line field
// described by a picture mask, redraws the field after every key and ends
// on Enter, Esc or a function key (and Ctrl-Home / Ctrl-End), leaving the
// ending key's command code in the keyboard's key state for the caller.
// Owns the settings kept from one edit to the next: insert mode, single-
// field mode, the character check and the editor attribute set.
//
// Mask characters: "X" any character, upper-cased; "x" any character;
// "A" anything but a digit, upper-cased; "a" anything but a digit; "#"
// digits; "=" becomes "#" when the edit starts; "@" a digit position for
// display whose presence makes "0" the fill character (the cursor steps
// over it); any other character is shown literally and stepped over.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/keyboard.h"
#include "console/video.h"

namespace launcher {

// Returns true to accept a typed character.
using CharCheck = std::function<bool(uint8_t)>;

class LineEditor {
 public:
  // Start-up: insert mode on (block cursor), the video unit's current
  // attribute set as editor set, single-field mode on, no character check.
  LineEditor(console::Video& video, console::Keyboard& keyboard);
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // Edits value in place with the mask at screen cell (column, row) of the
  // mask's first position. Afterwards value has exactly as many characters
  // as the mask has input positions (padded with the fill character or
  // cut). The keyboard's command code tells which key ended the edit.
  void EditField(std::string& value, std::string_view mask, int column, int row);

  void SetEditOptions(bool single_field, CharCheck check);
  void SetEditColours(const console::AttributeSet& set) { colours_ = set; }

  bool insert_mode() const { return insert_; }
  bool single_field() const { return single_field_; }
  const console::AttributeSet& colours() const { return colours_; }

 private:
  struct Edit;  // the state of one running edit
  void SetCursorShape();
  void EnterCharacter(Edit& e, uint8_t c);
  // True when the key waiting (its command code) ends the edit before it is
  // read: Enter, Esc, F1..F12, and in multi-field mode the keys that leave
  // the field.
  bool EndsBeforeKey(const Edit& e, uint8_t command) const;
  // Applies one key read; true when it ends the edit (Ctrl-Home, Ctrl-End).
  bool ApplyKey(Edit& e, uint8_t command, uint8_t shift, uint8_t c);

  console::Video& video_;
  console::Keyboard& keyboard_;
  bool insert_ = true;
  bool single_field_ = true;
  CharCheck check_;
  console::AttributeSet colours_;
};

}  // namespace launcher
