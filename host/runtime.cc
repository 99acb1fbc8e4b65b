/*
 * Carries a program from a stop to its exit code and gets its lines out in order. Halt records the
 * code and throws; RunStoppable catches the stop around the whole work, RunExitActions around each
 * single action, and both store the code in the same field. Lines either wait in one queue for
 * both streams or go through Emit, which captures them or writes them to the descriptor.
 */
#include "host/runtime.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "host/codepage.h"
#include "host/display.h"
#include "host/errortext.h"

namespace host {

void Runtime::PushExitAction(ExitAction action) { actions_.push_back(std::move(action)); }

void Runtime::RunExitActions() {
  while (!actions_.empty()) {
    ExitAction action = std::move(actions_.back());
    // The action leaves the stack before it runs: one that halts is not run again, and one it
    // registers becomes the new top and runs next.
    actions_.pop_back();
    try {
      if (action) action();
    } catch (const ProgramExit& e) {
      exit_code_ = e.code;
      if (ChainPending()) return;  // the hand-over takes the process now
    }
  }
}

bool Runtime::RunStoppable(const std::function<void()>& work, int* stop_code) {
  try {
    work();
    return true;
  } catch (const ProgramExit& e) {
    exit_code_ = e.code;
    *stop_code = e.code;
    return false;
  }
}

void Runtime::Halt(int code) {
  exit_code_ = code;
  throw ProgramExit{code};
}

std::string Runtime::ErrorText(int code) { return std::string(host::ErrorText(code, ErrorWording::kRunTime)); }

void Runtime::RunError(int code, std::string_view file) {
  ReportRunError(code, file);
  Halt(code);
}

void Runtime::ReportRunError(int code, std::string_view file) {
  std::string line = "Runtime error " + std::to_string(code) + ": " + ErrorText(code);
  if (!file.empty()) {
    line += " (";
    line += file;
    line += ")";
  }
  WriteLine(line);
  exit_code_ = code;
}

void Runtime::Emit(int fd, std::string_view line) {
  if (capture_) {
    std::string& to = fd == 2 ? err_ : out_;
    to.append(line);
    to.push_back('\n');
    return;
  }
  std::string text = Cp437TextToUtf8(line);
  text.push_back('\n');
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      // An answer of 0 counts as a failure too; going on with nothing written could loop for ever.
      output_failed_ = true;  // nowhere to report it but the exit code
      return;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void Runtime::WriteLine(std::string_view line) {
  if (hold_output_) {
    // Kept as code page 437 bytes; Emit converts them when the queue is flushed, so captured lines
    // stay unconverted.
    held_.emplace_back(1, std::string(line));
    return;
  }
  if (display_ != nullptr) display_->Flush();
  Emit(1, line);
}

void Runtime::WriteErrorLine(std::string_view line) {
  if (hold_error_) {
    held_.emplace_back(2, std::string(line));
    return;
  }
  if (display_ != nullptr) display_->Flush();
  Emit(2, line);
}

void Runtime::FlushHeldLines() {
  std::vector<std::pair<int, std::string>> held;
  // The swap leaves the queue empty, so a second flush writes nothing twice.
  held.swap(held_);
  for (const auto& [fd, line] : held) Emit(fd, line);
}

void Runtime::SetChain(std::string host_program, std::string parameter, std::string run_id) {
  chain_program_ = std::move(host_program);
  chain_parameter_ = std::move(parameter);
  chain_run_id_ = std::move(run_id);
}

}  // namespace host
