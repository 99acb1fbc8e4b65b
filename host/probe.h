// A short look at whether a program runs at all, before work is done that
// only makes sense when it does: the program started with one argument
// (such as --version), standard input, output and error on /dev/null,
// given a time limit, and its exit code taken. Owns nothing beyond the
// one child it starts and waits for.
#pragma once
#include <string>

namespace host {

struct ProbeResult {
  enum Kind { kExited, kNotStarted, kSignalled, kTimedOut };
  Kind kind = kNotStarted;
  int code = 0;  // kExited: the exit code; kSignalled: the signal; kNotStarted: errno
  bool answered() const { return kind == kExited && code == 0; }
  // What went wrong, in a few words ("exit code 2", "no answer within 10
  // seconds", "it cannot be started: ..."); "" when it answered.
  std::string Why(int seconds) const;
};

// Starts the program at host path `program` with `argument` and waits at
// most `seconds` for it to end (then kills it).
ProbeResult ProbeProgram(const std::string& program, const std::string& argument, int seconds);

}  // namespace host
