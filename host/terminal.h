// The terminal back end: shows the host::Screen on the user's terminal.
// It opens the controlling terminal (/dev/tty) in raw mode, enters the
// alternate screen with application cursor and keypad modes, and on every
// flush sends only the cells that changed since the last one, as one write:
// code page 437 bytes as their Unicode glyphs (UTF-8), attributes as SGR
// colours (16 foreground, 16 background with bit 7 a bright background;
// BIOS colour numbers become ANSI ones by swapping the red and blue bits),
// or bold / underline / reverse on a monochrome screen. It owns the
// terminal modes and restores every one of them on Shutdown (and, through
// a signal-safe path, when a signal ends the program).
//
// Terminal or headless: a run has a terminal when standard input is a
// terminal and the process has a controlling terminal (/dev/tty opens); the
// screen is then drawn on, and keys read from, the terminal of standard
// input, whatever standard output is redirected to. Without
// one (CI, cron, a pipe into standard input) the screen lives in memory
// only and keys come from standard input.
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <termios.h>

#include "host/display.h"

namespace host {

class Runtime;
class Screen;

// True when the run should use the terminal (see above).
bool HaveInteractiveTerminal();
// Async-signal-safe: gives the terminal back (modes, user's screen) when a
// signal ends the program while the screen is up.
void RestoreTerminalFromSignal();
// Async-signal-safe: the terminal changed size; the next flush redraws.
void NoteTerminalResized();

class Terminal : public Display {
 public:
  // Opens the terminal for `screen`; sets screen.colour (false when the
  // terminal has fewer than 8 colours or NO_COLOR is set). Returns null with
  // a one-line reason in *error when it cannot be used (no terminal, one
  // smaller than 80 x 25, or one UnfitReason refuses); nothing is drawn then.
  static std::unique_ptr<Terminal> Open(Screen& screen, Runtime& runtime, std::string* error);
  // Why a terminal of type `term` (null: TERM unset) cannot show the screen:
  // TERM unset or empty, "dumb", or a terminfo entry without cursor
  // addressing (cup). "" when it can; a type without a terminfo entry is
  // driven with xterm's sequences.
  static std::string UnfitReason(const char* term, bool have_terminfo, bool cursor_addressing);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void Flush() override;
  void MaybeFlush() override;
  void Shutdown() override;
  bool IsTerminal() const override { return true; }

  // The terminal's file descriptor (keys are read from it).
  int fd() const { return fd_; }
  // Whether standard output / standard error is this terminal.
  bool stdout_is_terminal() const { return stdout_is_tty_; }
  bool stderr_is_terminal() const { return stderr_is_tty_; }
  // Forces a full redraw at the next flush (after a resize).
  void Invalidate() { sent_valid_ = false; }

  // The bytes a flush sends for `screen` against `sent` (the cells last
  // sent; sized on first use) when `full` is false, or for every cell.
  // Cells beyond a terminal narrower or lower than the screen (cols, rows)
  // are not sent. Updates *sent; public for tests.
  static std::string Render(const Screen& screen, std::vector<uint8_t>* sent, bool colour,
                            bool full, int cols = 80, int rows = 25);

 private:
  Terminal(Screen& screen, Runtime& runtime, int fd);
  void WriteAll(const std::string& s);

  Screen& screen_;
  Runtime& runtime_;
  int fd_;
  bool up_ = false;
  bool stdout_is_tty_ = false;
  bool stderr_is_tty_ = false;
  bool sent_valid_ = false;
  int cols_ = 80, rows_ = 25;  // the terminal's size
  std::vector<uint8_t> sent_;
  int sent_cursor_x_ = -1, sent_cursor_y_ = -1;
  uint16_t sent_cursor_shape_ = 0xFFFF;
  termios saved_{};
  std::string enter_, leave_, cursor_shape_cap_;
  std::chrono::steady_clock::time_point last_flush_;
};

}  // namespace host
