// Where keys come from: a terminal, standard input without a terminal, or a
// scripted queue in tests. Keys arrive as BIOS key words (scan code high
// byte, character low byte) together with the keyboard flags byte that was
// in force (bit 0 right Shift, bit 1 left Shift, bit 2 Ctrl, bit 3 Alt).
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct Key {
  uint16_t word = 0;
  uint8_t flags = 0;
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Non-blocking: is a key waiting?
  virtual bool KeyPressed() = 0;
  // Waits for a key and removes it. When no key can ever come (input ended
  // without a terminal) it stops the program: "no keyboard input left" on
  // standard error (with what was waiting, see SetWaitingFor), exit
  // actions, exit code 1.
  virtual Key ReadKey() = 0;
  // Waits for a key and returns it without removing it.
  virtual Key PeekKey() = 0;
  // Throws away keys the user typed ahead (before a box appeared).
  virtual void DiscardPending() = 0;

  // What the program waits for while it reads keys: the first text line of
  // the question or prompt on the screen ("" for none), told by the console
  // and named when no key can come.
  void SetWaitingFor(std::string_view text) { waiting_for_ = text; }
  const std::string& waiting_for() const { return waiting_for_; }

 private:
  std::string waiting_for_;
};

// Scripted keys for tests. Each scripted key becomes "typed" only when the
// program waits for one (KeyPressed on an empty buffer, ReadKey, PeekKey),
// so DiscardPending never eats a scripted key; keys pushed with TypeAhead are
// in the buffer at once, as if typed before the program looked. When the
// script is used up, ReadKey and PeekKey stop the program (ProgramExit with
// code 1), and so does a wait loop that keeps asking KeyPressed, so a test
// that runs out of keys ends instead of hanging.
class ScriptedKeys : public KeySource {
 public:
  void Push(uint16_t word, uint8_t flags = 0) { script_.push_back({word, flags}); }
  void PushText(const char* text);  // plain characters with their US scan codes
  void TypeAhead(uint16_t word, uint8_t flags = 0) { buffer_.push_back({word, flags}); }
  size_t Remaining() const { return script_.size() + buffer_.size(); }

  bool KeyPressed() override;
  Key ReadKey() override;
  Key PeekKey() override;
  void DiscardPending() override { buffer_.clear(); }

 private:
  static constexpr int kMaxIdlePolls = 10000;
  bool Fill();
  int idle_polls_ = 0;
  std::deque<Key> script_;
  std::deque<Key> buffer_;
};

// The key word a plain ASCII character has on a US keyboard (scan code in
// the high byte), e.g. 'a' -> 1E61h, Enter 0Dh -> 1C0Dh.
uint16_t KeyWordForChar(uint8_t c);

}  // namespace host
