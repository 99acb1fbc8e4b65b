// Keys from a byte stream: the terminal, or standard input when there is no
// terminal (so `printf ... | transfer` scripts a run). The bytes go through
// the KeyDecoder; a byte sequence cut short by a pause longer than the
// escape timeout is decided then (a lone ESC is Esc). Owns the decoded-key
// buffer of the stream; the file descriptor belongs to the caller.
//
// Terminal mode: the display is flushed before every wait; DiscardPending
// throws away what the user typed ahead.
// Headless mode: DiscardPending discards nothing (piped keys are the
// script); when the input has ended and a key is awaited, the program stops
// with "no keyboard input left" on standard error and exit code 1 (after
// its exit actions). KeyPressed answers false at the end of input, but a
// wait loop that keeps asking stops the same way instead of spinning.
#pragma once
#include <chrono>
#include <deque>
#include <string>
#include <string_view>

#include "host/keydecode.h"
#include "host/keys.h"

namespace host {

class Display;
class Runtime;

// The line for the end of input: "no keyboard input left", then, when the
// program told what it waits for, " at: " and that text.
std::string NoInputLeftLine(std::string_view waiting_for);

class ByteKeys : public KeySource {
 public:
  enum class Mode { kTerminal, kHeadless };
  // Escape timeout: how long the rest of a sequence may take to arrive.
  static constexpr int kEscapeTimeoutMs = 100;

  ByteKeys(int fd, Mode mode, Runtime& runtime, Display* display);
  ByteKeys(const ByteKeys&) = delete;
  ByteKeys& operator=(const ByteKeys&) = delete;

  bool KeyPressed() override;
  Key ReadKey() override;
  Key PeekKey() override;
  void DiscardPending() override;

  // Reads and throws away every byte waiting on the stream (terminal mode,
  // before a hand-over or exit).
  void DrainInput();
  bool at_end() const { return eof_; }

 private:
  // Reads what is available, waiting at most timeout_ms (-1 = until bytes
  // come or the stream ends). Returns false when nothing was read.
  bool ReadBytes(int timeout_ms);
  // Moves decoded keys into keys_; decides a held sequence whose rest did
  // not come within the escape timeout.
  void Decode();
  // Blocks until a key is buffered; stops the program at the end of input.
  void WaitForKey();
  [[noreturn]] void NoInputLeft();

  int fd_;
  Mode mode_;
  Runtime& runtime_;
  Display* display_;
  KeyDecoder decoder_;
  std::deque<Key> keys_;
  bool eof_ = false;
  int idle_polls_ = 0;
  std::chrono::steady_clock::time_point last_bytes_;
};

}  // namespace host
