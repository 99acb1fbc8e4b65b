#include "host/bytekeys.h"
#include "host/platform.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "host/display.h"
#include "host/runtime.h"

namespace host {

namespace {
// A wait loop that keeps asking KeyPressed at the end of input is stopped
// after this many empty answers in a row.
constexpr int kMaxIdlePollsAtEnd = 100;
// How long one empty KeyPressed in a wait loop may block, so that waiting
// does not spin.
constexpr int kIdleWaitMs = 10;
}  // namespace

ByteKeys::ByteKeys(int fd, Mode mode, Runtime& runtime, Display* display)
    : fd_(fd), mode_(mode), runtime_(runtime), display_(display),
      last_bytes_(std::chrono::steady_clock::now()) {}

bool ByteKeys::ReadBytes(int timeout_ms) {
  if (eof_) return false;
  pollfd p{fd_, POLLIN, 0};
  int r = ::poll(&p, 1, timeout_ms);
  if (r <= 0) return false;  // timeout, or EINTR (a resize): the caller loops
  // Without a terminal the keys on standard input are a script that the
  // next program of the chain goes on reading: take one byte at a time, so
  // nothing beyond the keys this program uses is swallowed at a hand-over.
  char buf[4096];
  size_t want = mode_ == Mode::kHeadless ? 1 : sizeof buf;
  ssize_t n = ::read(fd_, buf, want);
  if (n > 0) {
    decoder_.Feed(std::string_view(buf, static_cast<size_t>(n)));
    last_bytes_ = std::chrono::steady_clock::now();
    return true;
  }
  if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) eof_ = true;
  return false;
}

void ByteKeys::Decode() {
  Key k;
  while (decoder_.Next(&k, false)) keys_.push_back(k);
  if (!decoder_.HasPending()) return;
  auto waited = std::chrono::steady_clock::now() - last_bytes_;
  if (eof_ || waited >= std::chrono::milliseconds(kEscapeTimeoutMs)) {
    while (decoder_.Next(&k, true)) keys_.push_back(k);
  }
}

std::string NoInputLeftLine(std::string_view waiting_for) {
  std::string line = "no keyboard input left";
  if (!waiting_for.empty()) line += " at: " + std::string(waiting_for);
  return line;
}

void ByteKeys::NoInputLeft() {
  runtime_.WriteErrorLine(NoInputLeftLine(waiting_for()));
  runtime_.Halt(1);
}

void ByteKeys::WaitForKey() {
  idle_polls_ = 0;
  for (;;) {
    // An end signal ends the wait: the poll below returns on it.
    if (const int sig = PendingEndSignal(); sig != 0) runtime_.Halt(128 + sig);
    Decode();
    if (!keys_.empty()) return;
    if (eof_) NoInputLeft();
    if (mode_ == Mode::kTerminal && display_ != nullptr) display_->Flush();
    if (decoder_.HasPending()) {
      auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - last_bytes_);
      int left = kEscapeTimeoutMs - static_cast<int>(waited.count());
      ReadBytes(left < 1 ? 1 : left);
    } else {
      ReadBytes(-1);
    }
  }
}

bool ByteKeys::KeyPressed() {
  if (const int sig = PendingEndSignal(); sig != 0) runtime_.Halt(128 + sig);
  Decode();
  if (keys_.empty()) {
    ReadBytes(0);
    Decode();
  }
  if (!keys_.empty()) {
    idle_polls_ = 0;
    return true;
  }
  if (mode_ == Mode::kTerminal && display_ != nullptr) display_->Flush();
  if (idle_polls_ > 0 && !eof_) {  // asked again: a wait loop, so wait a little
    ReadBytes(kIdleWaitMs);
    Decode();
    if (!keys_.empty()) {
      idle_polls_ = 0;
      return true;
    }
  }
  ++idle_polls_;
  if (eof_ && idle_polls_ > kMaxIdlePollsAtEnd) NoInputLeft();
  return false;
}

Key ByteKeys::ReadKey() {
  WaitForKey();
  Key k = keys_.front();
  keys_.pop_front();
  return k;
}

Key ByteKeys::PeekKey() {
  WaitForKey();
  return keys_.front();
}

void ByteKeys::DiscardPending() {
  if (mode_ == Mode::kHeadless) return;  // piped keys are the script
  DrainInput();
}

void ByteKeys::DrainInput() {
  if (mode_ != Mode::kTerminal) return;
  ::tcflush(fd_, TCIFLUSH);
  while (ReadBytes(0)) {
  }
  decoder_.Clear();
  keys_.clear();
}

}  // namespace host
