// The run report of a transfer, written into the current directory (the
// VEP program directory, beside "Transfer.ssn"): "Transfer.csv", one row
// per return (RFC 4180, UTF-8), and "Transfer.txt", a printable report of
// 80 columns with the counts per outcome and, for every return, what moved
// and every value the preparer has to re-enter. Both are streamed as the
// run goes into fresh private files (mode 0600: they hold names and SSNs)
// that have no name until the end, when both are synced and then put in
// place, each by one rename, so that a run that stops or is killed part
// way leaves the previous complete report or a complete one for what was
// done, and no temporary file. Owns the counts per outcome, the summary
// line and the exit code they give; a report that could not be written
// makes the run a failure.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "handover/record.h"
#include "host/dos.h"
#include "host/runtime.h"

namespace handover {

inline constexpr std::string_view kCsvReportName = "Transfer.csv";
inline constexpr std::string_view kTextReportName = "Transfer.txt";
inline constexpr std::string_view kCsvHeader =
    "zub_file,vep_file,outcome,taxpayer,ssn,filing_status,carried,left_behind,dropped,agi,tax,"
    "refund,owed,reason,original,to_reenter,also_in_vep,not_carried";

// A text carried into the VEP return that arrived cut.
struct CutText {
  std::string where;  // e.g. "1040 line 7"
  std::string whole;  // the whole ZUB text (code page 437)
  std::string held;   // what the VEP return holds
};

struct ReportRow {
  std::string zub_file;  // code page 437, or the host's own bytes when name_is_host
  bool name_is_host = false;
  std::string vep_file;
  Outcome outcome = Outcome::kNotReached;
  // Filled for transferred returns only.
  std::string taxpayer, ssn, filing_status;
  int carried = 0;
  int32_t agi = 0, tax = 0, refund = 0, owed = 0;
  std::vector<NamedValue> left_behind, dropped;
  std::vector<CutText> cut_texts;
  std::string reason;
};

struct ReportHeading {
  std::string date;  // "YYYY-MM-DD HH:MM:SS"
  std::string program_dir, source_dir, target_dir;  // code page 437
};

// The row of a record entry as far as the entry tells it: the names, the
// outcome and the reason (a return that is neither a skipped line nor a
// file that could not be listed names its VEP file). The phase fills the
// rest.
ReportRow RowOf(const Entry& entry);

// One field of a CSV row: the code page 437 text in UTF-8, quoted when it
// holds a comma, a quote, a line end or a blank at either end.
std::string CsvField(std::string_view cp437);
// The CSV line of a row (without the line end).
std::string CsvRow(const ReportRow& row);

class Report {
 public:
  explicit Report(host::Dos& dos) : dos_(dos) {}
  ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  // Creates the private files; false (with the DOS error) when they cannot
  // be made: the rows are then still counted.
  bool Begin(const ReportHeading& heading);
  void Add(const ReportRow& row);
  // Completes both files and puts them in place. False when a write
  // failed; the previous report then stays as it was.
  bool Finish();
  void Abandon();
  int error() const { return error_; }

  int count(Outcome outcome) const { return counts_[static_cast<int>(outcome)]; }
  // "Transferred T of N returns (1 declined, 1 damaged); R have values to
  // re-enter (V values): see Transfer.txt"
  std::string SummaryLine() const;
  // The summary line of a run whose report could not be written: the
  // counts, then that the report was not written and whether the
  // Transfer.txt in place (an earlier run's) is there at all.
  std::string NotWrittenLine() const;
  // 0 when every row is transferred, declined or not listed; 1 otherwise.
  int ExitCode() const;
  // The end of the report: Finish, then the run's closing lines on
  // standard output ("The transfer report could not be written (DOS error
  // N)" and NotWrittenLine where it failed, else SummaryLine). Returns the
  // run's exit code by the report: ExitCode when it was written, 1 when not.
  int FinishAndSay(host::Runtime& runtime);

 private:
  void Put(int which, std::string_view text);
  void Flush(int which);
  // The summary line's counts, before what it points to.
  std::string Counts() const;

  host::Dos& dos_;
  ReportHeading heading_;
  // 0: the CSV file, 1: the body of the printable report (its head with the
  // counts is written before it at the end).
  std::array<int, 2> handle_ = {-1, -1};
  std::array<std::string, 2> buffer_;
  int error_ = 0;
  std::array<int, kOutcomeCount> counts_{};
  int with_values_ = 0;
  int64_t values_ = 0;
};

}  // namespace handover
