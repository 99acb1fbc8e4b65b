// The skeleton phases 2 and 3 share, written once: the transfer
// parameter's check and its refusal line ("Error directory names!"), the
// refusal of a handed-over name that is not a file, a list line taken as a
// record entry (a skipped line with its line on standard output), the
// report begun with the run's notes, the stop of a run (why no further
// return is built, and the exit code it ends with) and the report's finish
// with its summary line and the run's exit code. Owns `RunStop`.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

#include "handover/record.h"
#include "handover/report.h"
#include "handover/transferfmt.h"
#include "host/dos.h"
#include "host/runtime.h"

namespace handover {

// The line of a transfer parameter refused as a whole.
inline constexpr std::string_view kDirectoryNamesError = "Error directory names!";

// Writes the line on standard output and ends the run with `code`.
[[noreturn]] void RefuseRun(host::Runtime& runtime, std::string_view line, int code = 1);

// A parameter too long for its strings is refused, never cut.
void CheckParameterFits(host::Runtime& runtime, std::string_view parameter);

// The three directories of the parameter. Refused: a parameter that does
// not fit, one the rule cannot take apart (only kExactlyTwo refuses any),
// a directory that several folders match.
TransferDirectories TakeParameter(host::Dos& dos, host::Runtime& runtime, std::string_view parameter,
                                  CommaRule rule);

// Refuses the run when one of the names handed over (the list, a record)
// is there but not a regular file (NotAFileLine).
void RefuseNonFiles(host::Dos& dos, host::Runtime& runtime, std::initializer_list<std::string_view> names);

// A list line as a record entry: the line number, the name and, for a
// skipped line, the outcome kSkipped with its reason (a line with a drive
// or directory part is also told on standard output). A return's entry is
// left for the phase to fill; a blank line leaves the entry as it is.
ListLineKind TakeListLine(host::Runtime& runtime, int line_number, std::string_view line, Entry* entry);

// How a reason names a run-time error: "(run-time error 101: Disk write
// error)".
std::string RunTimeErrorPart(int code);

// The reason of a converted return that is not reached: that its ZUB
// return was rewritten, and where its original is (empty when none is kept).
std::string RewrittenReason(const Entry& entry);

// Begins the report with the heading and the run's notes (the leftover
// temporary files removed, then the notes' lines).
void BeginReport(Report& report, const ReportHeading& heading, const RunNotes& notes);

// The stop of a run of phase 2 or 3: once it stands, no further return is
// built and the returns left are not reached, for its reason; the run ends
// with its code.
class RunStop {
 public:
  explicit RunStop(int phase) : phase_(phase) {}

  bool stopped() const { return !reason_.empty(); }
  const std::string& reason() const { return reason_; }
  int code() const { return code_; }

  void Stop(std::string reason, int code);
  // Between two returns: an end signal noted now stops the run before the
  // return `name` (exit code 128 + signal). True when the run is stopped.
  bool StopBefore(std::string_view name);
  // A stop caught while the return `name` was in hand (the per-return
  // catch): the run ends with its code, for an end signal or the stop
  // (whose reason ends with `detail`, when given).
  void StopAt(std::string_view name, int code, std::string_view detail = {});
  // The code of an end signal noted after the last return, when nothing
  // stopped the run before.
  void TakeLateSignal();

 private:
  int phase_;
  std::string reason_;
  int code_ = 0;
};

// The end of a run's report: finished and put in place, with the lines
// that say so (Report::FinishAndSay). Answers the run's exit code: the
// stop's when the run was stopped, else the report's, at least `at_least`.
int FinishReport(Report& report, host::Runtime& runtime, const RunStop& stop, int at_least = 0);

}  // namespace handover
