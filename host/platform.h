// Everything one program run talks to, bundled: screen, display, keys, DOS
// files, run time and command-line arguments. Programs build it with
// OpenPlatform (terminal or headless); tests build one over a fresh Screen,
// ScriptedKeys, NullDisplay and a temporary directory.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/display.h"
#include "host/dos.h"
#include "host/keys.h"
#include "host/runtime.h"
#include "host/screen.h"

namespace host {

struct Platform {
  Screen& screen;
  Display& display;
  KeySource& keys;
  Dos& dos;
  Runtime& runtime;
  std::vector<std::string> args;  // command-line arguments without the program name
};

// Runs a program's main sequence: opens the terminal (or goes headless when
// there is none), calls body, turns ProgramExit into the exit code, runs the
// exit actions, restores the terminal, writes held output, then performs a
// pending hand-over (exec) or returns the exit code. A terminal smaller than
// 80 x 25 gives one line on standard error and exit code 1 before anything
// is drawn.
int RunProgram(int argc, char** argv, const std::function<void(Platform&)>& body);

}  // namespace host
