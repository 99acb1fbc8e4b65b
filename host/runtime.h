// The language run time as the programs see it: the stack of exit actions
// (run newest first on every end), halt with an exit code, the run-time
// error stop, lines on standard output, and the pending hand-over to the
// next program. A program's main runs inside RunProgram, which turns the
// ProgramExit stop into the process exit code.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class Display;

// Thrown by Halt and the fatal stops; caught only by RunProgram (and tests).
struct ProgramExit {
  int code;
};

class Runtime {
 public:
  using ExitAction = std::function<void()>;

  Runtime() = default;
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Registers an exit action; actions run newest first.
  void PushExitAction(ExitAction action);
  // Runs (and removes) every registered exit action, newest first. An action
  // that halts stops the rest only when it hands over to the next program.
  void RunExitActions();

  // Ends the program with the code (throws ProgramExit).
  [[noreturn]] void Halt(int code);
  // The run-time error stop: "Runtime error N" + text + file on standard
  // output, then Halt(N).
  [[noreturn]] void RunError(int code, std::string_view file);

  // One line on standard output. While a terminal screen is up and standard
  // output is that terminal, the line is held until the screen is left.
  void WriteLine(std::string_view line);
  // One line on standard error (same holding rule).
  void WriteErrorLine(std::string_view line);
  // Writes held lines (called when the screen is left).
  void FlushHeldLines();
  // Set by the terminal back end while its screen is up.
  void SetHoldOutput(bool hold) { hold_output_ = hold; }
  void SetDisplay(Display* display) { display_ = display; }

  // Hand-over to the next program after the exit sequence.
  void SetChain(std::string host_program, std::string parameter);
  bool ChainPending() const { return !chain_program_.empty(); }
  const std::string& chain_program() const { return chain_program_; }
  const std::string& chain_parameter() const { return chain_parameter_; }

  // Captured output for tests (when capture is on nothing reaches the fds).
  void CaptureOutput(bool on) { capture_ = on; }
  const std::string& captured_stdout() const { return out_; }
  const std::string& captured_stderr() const { return err_; }

 private:
  std::vector<ExitAction> actions_;
  std::vector<std::pair<int, std::string>> held_;
  bool hold_output_ = false;
  bool capture_ = false;
  std::string out_, err_;
  Display* display_ = nullptr;
  std::string chain_program_, chain_parameter_;
};

}  // namespace host
