// The answers every program gives before it does anything else: --help
// (or -h) prints the program's usage text and --version its name and the
// project's version, both on standard output with exit code 0. Nothing is
// set up for them: no terminal, no unit, no file. Owns no state.
#pragma once
#include <string>
#include <vector>

namespace host {

struct ProgramInfo {
  const char* name;   // as the user types it, e.g. "transfer"
  const char* usage;  // the --help text, ending with a line end
};

// The project's version, e.g. "1.0.0".
const char* ProjectVersion();

enum class InfoRequest { kNone, kHelp, kVersion };
// What the arguments (without the program name) ask for: the first of
// --help, -h or --version among them; kNone when none is there.
InfoRequest FindInfoRequest(const std::vector<std::string>& args);
// The text a request prints ("" for kNone).
std::string InfoText(InfoRequest request, const ProgramInfo& info);

// For main: when argv asks for help or the version, prints the answer and
// returns the exit code (0; 1 when standard output cannot take it);
// otherwise returns -1 and the program goes on as usual.
int AnswerInfoRequest(int argc, char** argv, const ProgramInfo& info);

}  // namespace host
