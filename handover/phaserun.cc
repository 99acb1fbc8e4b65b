/*
 * Carries a phase from its transfer parameter to its exit code. A refusal writes one line and
 * halts, so code after a check may rely on the check having passed. While returns are handled,
 * RunStop holds a reason and a code; FinishReport finishes the report even for a stopped run and
 * then weighs that code against the report's.
 */
#include "handover/phaserun.h"

#include <algorithm>

#include "console/transferlocks.h"
#include "host/platform.h"

namespace handover {

void RefuseRun(host::Runtime& runtime, std::string_view line, int code) {
  runtime.WriteLine(line);
  runtime.Halt(code);
}

void CheckParameterFits(host::Runtime& runtime, std::string_view parameter) {
  if (!TransferParameterFits(parameter)) RefuseRun(runtime, kDirectoryNamesError);
}

TransferDirectories TakeParameter(host::Dos& dos, host::Runtime& runtime, std::string_view parameter,
                                  CommaRule rule) {
  CheckParameterFits(runtime, parameter);
  TransferDirectories dirs;
  // With kFirstTwo any number of commas is taken: the target is all after
  // the second.
  if (!ParseTransferParameter(parameter, rule, &dirs)) RefuseRun(runtime, kDirectoryNamesError);
  if (const std::string line = AmbiguousDirectoryLine(dos, dirs); !line.empty()) RefuseRun(runtime, line);
  return dirs;
}

void RefuseNonFiles(host::Dos& dos, host::Runtime& runtime, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names)
    if (const std::string line = NotAFileLine(dos, name); !line.empty()) RefuseRun(runtime, line);
}

ListLineKind TakeListLine(host::Runtime& runtime, int line_number, std::string_view line, Entry* e) {
  const ListLine l = ClassifyListLine(line);
  if (l.kind == ListLineKind::kBlank) return l.kind;
  e->line_number = line_number;
  e->name = l.name;
  if (l.kind == ListLineKind::kSkipped) {
    // A line with a drive or directory part would read and rewrite a
    // return outside the source directory.
    if (HasDirectoryPart(l.name)) runtime.WriteLine(SkippedLineMessage(line));
    e->outcome = Outcome::kSkipped;
    e->reason = l.reason;
  }
  // A return keeps the outcome its entry came with, kNotReached in a fresh one.
  return l.kind;
}

std::string RunTimeErrorPart(int code) {
  return "(run-time error " + std::to_string(code) + ": " + host::Runtime::ErrorText(code) + ")";
}

std::string RewrittenReason(const Entry& e) {
  if (e.original.empty()) return std::string();
  return "its ZUB return was rewritten, the original is kept in " + e.original;
}

void BeginReport(Report& report, const ReportHeading& heading, const RunNotes& notes) {
  report.Begin(heading);
  if (notes.leftovers > 0) report.Note(console::TransferLocks::RemovedLine(notes.leftovers));
  for (const std::string& line : notes.lines) report.Note(line);
}

// stopped() looks at the reason alone, so an empty reason would not count as a stop, whatever the
// code.
void RunStop::Stop(std::string reason, int code) {
  reason_ = std::move(reason);
  code_ = code;
}

bool RunStop::StopBefore(std::string_view name) {
  // An earlier stop keeps its reason and code, even with a signal pending now.
  if (stopped()) return true;
  const int sig = host::PendingEndSignal();
  if (sig == 0) return false;
  Stop("the run was ended by " + host::EndSignalText(sig) + " in phase " + std::to_string(phase_) + " before " +
           std::string(name),
       128 + sig);
  return true;
}

void RunStop::StopAt(std::string_view name, int code, std::string_view detail) {
  const int sig = host::PendingEndSignal();
  // A pending signal takes over the reason and `detail` is dropped, but the code stays the
  // caller's.
  if (sig != 0) {
    Stop("the run was ended by " + host::EndSignalText(sig) + " in phase " + std::to_string(phase_) + " at " +
             std::string(name),
         code);
    return;
  }
  std::string reason = "phase " + std::to_string(phase_) + " stopped at " + std::string(name);
  if (!detail.empty()) reason += " " + std::string(detail);
  Stop(std::move(reason), code);
}

void RunStop::TakeLateSignal() {
  // Sets the code without a reason, so stopped() does not change. A stop whose code is 0 takes the
  // signal's code too: signal 2 gives 130.
  if (code_ == 0 && host::PendingEndSignal() != 0) code_ = 128 + host::PendingEndSignal();
}

int FinishReport(Report& report, host::Runtime& runtime, const RunStop& stop, int at_least) {
  const int by_report = report.FinishAndSay(runtime);
  // A stop with code 0 leaves the choice to the report: a report code of 0 with `at_least` 1 gives
  // 1.
  return stop.code() != 0 ? stop.code() : std::max(by_report, at_least);
}

}  // namespace handover
