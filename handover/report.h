// The run report of a transfer, written into the current directory (the
// VEP program directory, beside "Transfer.ssn"): "Transfer.csv", one row
// per return (RFC 4180, UTF-8), and "Transfer.txt", a printable report of
// 80 columns with the counts per outcome, the returns that need attention
// (every one not transferred or declined, with what to do) and, for every
// return, what moved and what the preparer has to re-enter. Both are streamed as the
// run goes into fresh private files (mode 0600: they hold names and SSNs)
// that have no name until the end, when both are synced and then put in
// place, each by one rename, so that a run that stops or is killed part
// way leaves the previous complete report or a complete one for what was
// done, and no temporary file. Owns the counts per outcome, the summary
// line and the exit code they give; a report that could not be written
// makes the run a failure.
#pragma once
#include <array>
#include <map>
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

// A left-behind value that the VEP return holds as written, and where.
struct FoundValue {
  NamedValue value;
  int vep_form = 0, vep_copy = 0, vep_line = 0;
};

// The values of a ZUB return that no transferred value carries, divided
// by what the preparer has to do about them.
struct LeftBehind {
  // Of forms and copies the transfer carries nothing from.
  std::vector<NamedValue> not_carried;
  // The same text or amount stands on a line of the VEP return.
  std::vector<FoundValue> also_in_vep;
  // The rest: the values to re-enter.
  std::vector<NamedValue> to_reenter;
  size_t size() const { return not_carried.size() + also_in_vep.size() + to_reenter.size(); }
};

struct ReportRow {
  std::string zub_file;  // code page 437, or the host's own bytes when name_is_host
  bool name_is_host = false;
  std::string vep_file;
  Outcome outcome = Outcome::kNotReached;
  // The taxpayer: from the VEP return for a transferred one, else from the
  // ZUB return's texts where phase 2 read them (the printable report only).
  std::string taxpayer;
  // Filled for transferred returns only.
  std::string ssn, filing_status;
  int carried = 0;
  int32_t agi = 0, tax = 0, refund = 0, owed = 0;
  // Whether the form calculations settled, in how many passes at most.
  bool settled = true;
  int passes = 0;
  LeftBehind left_behind;
  std::vector<NamedValue> dropped;
  std::vector<CutText> cut_texts;
  std::string reason;
  // The run's reason (a stop of the whole run) behind this return's
  // outcome: given once in the printable report; the CSV's reason joins it.
  std::string run_reason;
  std::string original;  // host path of the kept original (the host's bytes)
};

struct ReportHeading {
  std::string date;  // "YYYY-MM-DD HH:MM:SS"
  std::string program_dir, source_dir, target_dir;  // code page 437, as given
};

// The filing status of VEP form 1 line 117 in words: "single", "married
// filing jointly", ... "none marked" for 0.
std::string FilingStatusWords(std::string_view code);

// Whether the outcome is one the preparer has to act on: every one but
// transferred and declined (the preparer's own choice).
bool NeedsAttention(Outcome outcome);

// The row of a record entry as far as the entry tells it: the names, the
// outcome, the reason (a not-reached entry's is the run's), the taxpayer's
// names of its mapped texts (a return that is neither a skipped line nor a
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
  // A line of what the run did beside the returns (e.g. temporary files
  // of an interrupted run removed), among Transfer.txt's opening lines.
  void Note(std::string line);
  // Completes both files and puts them in place. False when a write
  // failed; the previous report then stays as it was.
  bool Finish();
  void Abandon();
  int error() const { return error_; }

  int count(Outcome outcome) const { return counts_[static_cast<int>(outcome)]; }
  // "Transferred T of N returns (1 declined, 1 damaged); R have values to
  // re-enter (V values): see Transfer.txt" (the printable report's own
  // summary gives the counts alone).
  std::string SummaryLine() const;
  // The summary line's counts alone ("Transferred 0 of 3 returns (3
  // declined)"): the whole line of a run that writes no report.
  std::string Counts() const;
  // The summary line of a run whose report could not be written: the
  // counts, then that the report was not written and whether the
  // Transfer.txt in place (an earlier run's) is there at all.
  std::string NotWrittenLine() const;
  // 0 when nothing needs attention (every row transferred or declined), 1
  // otherwise.
  int ExitCode() const;
  // The end of the report: Finish, then the run's closing lines on
  // standard output ("The transfer report could not be written (DOS error
  // N)" and NotWrittenLine where it failed, else SummaryLine). Returns the
  // run's exit code by the report: ExitCode when it was written, 1 when not.
  int FinishAndSay(host::Runtime& runtime);

 private:
  // The pair that stands before this run: the name it is kept under
  // ("Transfer-YYYYMMDD-HHMMSS", "-2", ... where taken), and, when it is a
  // report of the same target directory, the kept report that moved each
  // of its returns.
  void LookAtEarlier();
  // Keeps the pair that stands under its kept name, by links that follow
  // no link and replace nothing; the DOS error of a name it could not keep.
  int KeepEarlier();
  void Put(int which, std::string_view text);
  void Flush(int which);
  void AddAttention(const ReportRow& row);
  // How the printable report names the run's reason of a row (given once
  // above the returns that need attention); "" when it has none.
  std::string RunReasonRef(const ReportRow& row) const;
  // The head of the printable report: date, directories, counts, and the
  // opening of the section of the returns that need attention.
  std::string Head();
  // Appends what the file `from` holds to the file `to`.
  void CopyInto(int from, int to);

  host::Dos& dos_;
  ReportHeading heading_;
  // The host directory each of the heading's directories resolved to.
  std::array<std::string, 3> host_dirs_;
  // 0: the CSV file, 1: the per-return detail of the printable report,
  // 2: its entries of the returns that need attention (the head with the
  // counts is written before both at the end).
  static constexpr int kFiles = 3;
  std::array<int, kFiles> handle_ = {-1, -1, -1};
  std::array<std::string, kFiles> buffer_;
  int error_ = 0;
  std::string earlier_base_;
  std::map<std::string, std::string> moved_by_;  // ZUB name (UTF-8) -> kept report
  std::array<int, kOutcomeCount> counts_{};
  int with_values_ = 0;
  int64_t values_ = 0;
  int attention_ = 0;
  // The run's reasons, each once, in the order first met.
  std::vector<std::string> run_reasons_;
  std::vector<std::string> notes_;
};

}  // namespace handover
