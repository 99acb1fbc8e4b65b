// Program chaining: the running program records the next program and its
// parameter (ChainTo) and ends with exit code 0; the chaining exit action,
// registered when this unit is built, checks the program file and hands it
// to the run time (Runtime::SetChain), which starts it in place of this
// program once the exit sequence is over. Exit actions registered before
// this unit's do not run once the hand-over is under way; a program file
// that cannot be started ends the program silently with its DOS error code.
#pragma once
#include <string>
#include <string_view>

#include "host/dos.h"
#include "host/runtime.h"

namespace console {

class Chain {
 public:
  // Registers the chaining exit action on the runtime's exit stack.
  Chain(host::Dos& dos, host::Runtime& runtime);
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;

  // Records the program (a DOS path, e.g. from FindOnPath) and the
  // parameter, which passes whole, and ends the program with exit code 0.
  // `run_id`: the run the next program continues (told it by the chain's
  // variable, host/chainenv.h).
  [[noreturn]] void ChainTo(std::string_view program, std::string_view parameter,
                            std::string_view run_id = "");

  bool pending() const { return !chain_path_.empty(); }
  const std::string& chain_parameter() const { return chain_parameter_; }

  // The exit action (public for tests): nothing when no chaining is
  // pending; otherwise checks the program file and either hands over
  // (SetChain, then stops the rest of the exit sequence with code 0) or
  // ends with the failure code (30 for a file shorter than 2 bytes, 5 for a
  // file the host cannot execute, the DOS code of a failed open).
  void ExitAction();

 private:
  host::Dos& dos_;
  host::Runtime& runtime_;
  std::string chain_path_;
  std::string chain_parameter_;
  std::string chain_run_id_;
};

}  // namespace console
