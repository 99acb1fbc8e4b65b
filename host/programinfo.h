// The answers every program gives before it does anything else: --help
// (or -h) prints the program's usage text and --version its name and the
// project's version, both on standard output with exit code 0. Nothing is
// set up for them: no terminal, no unit, no file. For the programs that
// take options wherever they stand, also the split of the command line
// into options and arguments and the refusal of an unknown option (exit
// code 64). Owns no state.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

struct ProgramInfo {
  const char* name;   // as the user types it, e.g. "transfer"
  const char* usage;  // the --help text, ending with a line end
  // The options the program takes besides --help, -h and --version (for
  // ReadCommandLine), e.g. "--without-record".
  std::vector<std::string> options = {};
  // Pairs of those options that cannot be given together.
  std::vector<std::pair<std::string, std::string>> exclusive = {};
};

// The exit code of a usage error (an unknown option).
inline constexpr int kUsageExitCode = 64;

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

// A command line split into its options and its other arguments. An
// option is an argument that starts with "--", and -h; a lone "--" is
// none and makes every argument after it an ordinary one.
struct CommandLine {
  std::vector<std::string> args;     // the arguments that are not options, in their order
  std::vector<std::string> options;  // the options, in their order
  bool Has(std::string_view option) const;
};

struct ParsedCommandLine {
  InfoRequest request = InfoRequest::kNone;  // the first --help, -h or --version
  std::string unknown;                       // the first option the program does not take
  std::string conflict;                      // "A and B": an exclusive pair given together
  CommandLine line;
};
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, const ProgramInfo& info);

// For main of a program that takes options wherever they stand: an unknown
// option is refused with "NAME: unknown option OPTION" and "see NAME
// --help" on standard error and exit code 64 (before help or version is
// answered), two options that exclude each other the same way with "NAME:
// A and B cannot be given together"; then help and the version are answered as AnswerInfoRequest
// does. Otherwise fills *line and returns -1.
int ReadCommandLine(int argc, char** argv, const ProgramInfo& info, CommandLine* line);

// For main: a start refused before anything is drawn or written: `line`
// on standard error; returns the exit code, 1.
int RefuseStart(std::string_view line);

}  // namespace host
