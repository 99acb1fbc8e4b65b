// Everything one program run talks to, bundled: screen, display, keys, DOS
// files, run time and command-line arguments. Programs build it with
// OpenPlatform (terminal or headless); tests build one over a fresh Screen,
// ScriptedKeys, NullDisplay and a temporary directory.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/chainenv.h"
#include "host/display.h"
#include "host/dos.h"
#include "host/keys.h"
#include "host/programinfo.h"
#include "host/runtime.h"
#include "host/screen.h"

namespace host {

struct Platform {
  Screen& screen;
  Display& display;
  KeySource& keys;
  Dos& dos;
  Runtime& runtime;
  std::vector<std::string> args;  // command-line arguments without the program name and the options
  std::vector<std::string> options = {};  // the program's options (see host/programinfo.h)
  // What the program that handed over to this one named (not present when
  // started by hand); see host/chainenv.h.
  ChainHandOver handed_over = {};
};

// Runs a program's main sequence: opens the terminal (or goes headless when
// there is none), calls body, turns ProgramExit into the exit code, runs the
// exit actions, restores the terminal, writes held output, then performs a
// pending hand-over (exec, with the chain's variable naming the run id and
// the locks held) or returns the exit code. The chain's variable this
// program was started with is in Platform::handed_over. A terminal smaller than
// 80 x 25 gives one line on standard error and exit code 1 before anything
// is drawn (see host/terminal.h for when a run has a terminal).
//
// Exit code: the code of the last Halt (0 for a normal end; an exit action
// that halts changes it); an allocation that fails is the run-time error
// 203. The hand-over execs the next program with the parameter as its one
// argument; when that fails the code is the DOS error (2 not found, 5
// denied, ...). SIGINT, SIGTERM and SIGHUP are noted (PendingEndSignal)
// and acted on at the next safe point: a key wait halts with 128 + signal
// (a phase catches that stop to account what it did), and the end of the
// run then runs no exit actions and hands nothing over; a second one
// restores the terminal and ends at once with 128 + signal. Crash signals
// restore the terminal and then take their default action. SIGPIPE is
// ignored: a line written into a closed pipe, like one into a full device,
// fails, and a run that would end with 0 then ends with 1.
// The end signal noted and not yet acted on (SIGINT, SIGTERM, SIGHUP), 0
// for none; and how a report names it ("Ctrl-C (SIGINT)").
int PendingEndSignal();
std::string EndSignalText(int sig);

int RunProgram(int argc, char** argv, const std::function<void(Platform&)>& body);
// The same for a command line read by ReadCommandLine: its arguments and
// options go to the platform.
int RunProgram(const CommandLine& line, const std::function<void(Platform&)>& body);
// argv's arguments (without the program name), none of them an option.
CommandLine CommandLineOf(int argc, char** argv);

// Runs `main`, then the exit actions, on every end; a stop of `main`, or
// an action's halt, passes on afterwards as a ProgramExit with the exit
// code that stands (an action that halts sets it). For a body whose units register exit actions that use them:
// the actions run while the units, built in the caller's scope, still stand.
void RunThenExitActions(Platform& platform, const std::function<void()>& main);

// The runner of the programs: builds `Program(platform, args...)` inside
// RunProgram, runs its Run() under RunThenExitActions and keeps it alive
// until the exit actions its units registered are done. The program's
// units stop with host::ProgramExit (Halt, a run-time error, a fatal stop,
// a hand-over); this runner is what catches it.
template <typename Program, typename... Args>
int RunProgramOf(const CommandLine& line, Args&&... args) {
  return RunProgram(line, [&](Platform& platform) {
    Program program(platform, args...);
    RunThenExitActions(platform, [&] { program.Run(); });
  });
}
// The same with every argument an ordinary one.
template <typename Program, typename... Args>
int RunProgramOf(int argc, char** argv, Args&&... args) {
  return RunProgramOf<Program>(CommandLineOf(argc, argv), std::forward<Args>(args)...);
}

}  // namespace host
