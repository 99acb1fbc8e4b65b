// The language run time as the programs see it: the stack of exit actions
// (run newest first on every end), halt with an exit code, the run-time
// error stop, lines on standard output, and the pending hand-over to the
// next program. A program's main runs inside RunProgram, which turns the
// ProgramExit stop into the process exit code.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class Display;

// The run-time error of an allocation the heap cannot satisfy.
constexpr int kHeapOverflow = 203;

// Thrown by Halt and the fatal stops; caught only by Runtime::RunStoppable
// (under which the program runner, RunProgram, and the tools run their
// work), by the exit actions' runner, by tests, and around one return in
// phases 2 and 3, which account that return as failed before the run ends
// with the stop's code.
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
  size_t exit_action_count() const { return actions_.size(); }
  // Runs (and removes) every registered exit action, newest first; an
  // action may register or remove actions while it runs. An action that
  // halts sets the exit code; it stops the rest only when a hand-over is
  // pending (the actions registered before the chaining unit's never run
  // once the next program is started).
  void RunExitActions();

  // Ends the program with the code (throws ProgramExit).
  [[noreturn]] void Halt(int code);
  // The exit code of the last Halt (0 until one happens).
  int exit_code() const { return exit_code_; }
  void set_exit_code(int code) { exit_code_ = code; }
  // The run-time error stop: ReportRunError, then Halt(N).
  [[noreturn]] void RunError(int code, std::string_view file);
  // The run-time error report without the stop: "Runtime error N: <error
  // text>" and, when a file is named, " (<file>)", as one line on standard
  // output; the exit code becomes N. For a caller that ends its run itself.
  void ReportRunError(int code, std::string_view file);

  // Runs work until it ends or a stop of the run time ends it (Halt, a
  // run-time error, a fatal stop): true when work ended by itself; false
  // after a stop, its exit code then in *stop_code and the run time's exit
  // code.
  bool RunStoppable(const std::function<void()>& work, int* stop_code);

  // The text of a run-time error number ("File not found" for 2).
  static std::string ErrorText(int code);

  // One line on standard output (code page 437; bytes from 80h on reach
  // the host as UTF-8). The display is flushed first. While a terminal screen is up and standard
  // output is that terminal, the line is held until the screen is left.
  void WriteLine(std::string_view line);
  // One line on standard error (same holding rule).
  void WriteErrorLine(std::string_view line);
  // Writes held lines (called when the screen is left).
  void FlushHeldLines();
  // A line that could not be written whole (a full device, a closed pipe):
  // the run could not tell what it did.
  bool output_failed() const { return output_failed_; }
  // Set by the terminal back end while its screen is up: holds lines for
  // both streams, or per stream (only a stream that is the terminal).
  void SetHoldOutput(bool hold) { hold_output_ = hold_error_ = hold; }
  void SetHoldOutput(bool hold_stdout, bool hold_stderr) {
    hold_output_ = hold_stdout;
    hold_error_ = hold_stderr;
  }
  void SetDisplay(Display* display) { display_ = display; }

  // Hand-over to the next program after the exit sequence.
  // `run_id`: the run the next program is told it continues ("" none).
  void SetChain(std::string host_program, std::string parameter, std::string run_id = "");
  bool ChainPending() const { return !chain_program_.empty(); }
  const std::string& chain_program() const { return chain_program_; }
  const std::string& chain_parameter() const { return chain_parameter_; }
  const std::string& chain_run_id() const { return chain_run_id_; }

  // Captured output for tests (when capture is on nothing reaches the fds;
  // lines are kept as code page 437 bytes, held lines once flushed).
  void CaptureOutput(bool on) { capture_ = on; }
  const std::string& captured_stdout() const { return out_; }
  const std::string& captured_stderr() const { return err_; }

 private:
  std::vector<ExitAction> actions_;
  std::vector<std::pair<int, std::string>> held_;
  void Emit(int fd, std::string_view line);
  bool hold_output_ = false;
  bool hold_error_ = false;
  int exit_code_ = 0;
  bool capture_ = false;
  bool output_failed_ = false;
  std::string out_, err_;
  Display* display_ = nullptr;
  std::string chain_program_, chain_parameter_, chain_run_id_;
};

}  // namespace host
