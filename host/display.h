// Shows the Screen somewhere: on the user's terminal (ncursesw, alternate
// screen, only changed cells sent) or nowhere (headless). Flush points:
// before waiting for a key, before a line goes to standard output, before
// the program ends or hands over, and at most every 50 ms during work.
#pragma once
#include <cstdint>

namespace host {

class Display {
 public:
  virtual ~Display() = default;
  // Sends what changed since the last flush.
  virtual void Flush() = 0;
  // Flushes when the last flush is older than 50 ms (cheap to call often).
  virtual void MaybeFlush() = 0;
  // Leaves the screen: restores the terminal and the user's screen.
  virtual void Shutdown() = 0;
  virtual bool IsTerminal() const = 0;
};

// A display that shows nothing (tests, runs without a terminal).
class NullDisplay : public Display {
 public:
  void Flush() override {}
  void MaybeFlush() override {}
  void Shutdown() override {}
  bool IsTerminal() const override { return false; }
};

}  // namespace host
