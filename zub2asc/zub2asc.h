// The Zub2Asc program (phase 2 of the transfer): parses the transfer
// parameter (exactly two commas), opens the ZUB form dictionary from the ZUB program directory,
// walks the transfer list "Transfer.SSN", turns every listed ZUB return of
// the source directory into an Asc file in the target directory (with a
// progress window per return), closes each return (which rewrites it in
// compact form) and finally chains "Asc2Vep.Exe" with the unchanged
// parameter. Owns the program-wide state: the parameter and the three
// directories, the progress window and the units of the program, built in
// start-up order.
#pragma once
#include <memory>
#include <optional>
#include <span>
#include <vector>
#include <string>
#include <string_view>

#include "console/consoleunits.h"
#include "console/progressbox.h"
#include "host/platform.h"
#include "handover/ascfile.h"
#include "handover/originals.h"
#include "handover/phaserun.h"
#include "handover/record.h"
#include "handover/report.h"
#include "handover/transferfmt.h"
#include "taxdata/consoleport.h"
#include "taxdata/session.h"
#include "zub2asc/accounting.h"

namespace zub2asc {

inline constexpr std::string_view kTitle = "ZUB TO VEP TRANSFER PROGRAM (PHASE 2)";
inline constexpr std::string_view kLoadingMessage = " \\|Loading data files, One Moment Please!";
inline constexpr std::string_view kNextProgram = "Asc2Vep.Exe";
inline constexpr std::string_view kListFile = "Transfer.SSN";
// How long phase 3 is given to answer --version before any return is
// converted (a program that does not answer in time cannot be chained).
inline constexpr int kProbeSeconds = 10;

// True when one of the arguments is "/INFO" in any letter case: the switch
// the program hands to the return store, which then pauses before every
// copy it creates.
bool HasInfoSwitch(const std::vector<std::string>& args);

// ---- The program ------------------------------------------------------------------

class Zub2Asc {
 public:
  // Builds the console units in start-up order (registering their exit
  // actions on the platform's run time).
  explicit Zub2Asc(host::Platform& platform);
  Zub2Asc(const Zub2Asc&) = delete;
  Zub2Asc& operator=(const Zub2Asc&) = delete;

  // The main sequence. Every end is a host::ProgramExit: the hand-over to
  // phase 3 (ChainTo), a Halt (a refused parameter or start-up, a run that
  // cannot chain phase 3: exit code 1) or the run-time error stop.
  void Run();

 private:
  // The return in hand as its original is kept.
  struct Keeping {
    std::string path, host_name;
    host::FileIdentity id;
    std::vector<uint8_t> original;
    bool still_matches = false;  // it is the compact version of the one kept before
    bool made = false;
    std::string why;
    handover::Entry* entry = nullptr;
  };

  void TakeLocks();
  // A target directory that cannot take a new file ends the run before
  // anything is changed.
  void CheckTarget();
  void OpenDictionary();
  void TransferList();
  // The record phase 3 builds from and the report, begun before any return
  // is rewritten (or none is).
  void BeginRecord(const handover::ListStamp& stamp, const handover::RecordReader& phase1);
  void TakeListLine(int line_number, const std::string& line);
  // Records a list line's (or phase 1's) outcome for phase 3 and the report.
  void Account(const handover::Entry& entry);
  void TransferReturn(std::string path, std::string_view target, handover::Entry* entry);
  // A return kept before and still the compact version put in place then
  // is accounted against its original; answers the note of a return that
  // changed since.
  std::string AccountKept(ZubAccount* account);
  // The opened return: its Asc file written, then the return rewritten.
  void ConvertOpened(const std::string& path, std::string_view target, ZubAccount* account,
                     const std::string& accounted_note, handover::Entry* entry);
  // The return could not be rewritten (its Asc file at asc_path).
  void NotRewritten(const std::string& path, const std::string& asc_path, handover::Entry* entry);
  // Just before the compact version of the return in hand is put in
  // place: its original kept (a DOS code, 0 when kept).
  int KeepOriginal(std::span<const uint8_t> compact);
  // Writes the Asc file; answers its path.
  std::string WriteAsc(std::string_view path, std::string_view target);
  // Before any return is converted: can phase 3 run at all?
  void CheckPhase3();
  void EndOfRun();
  // An end without phase 3: the report as far as the run got, the summary
  // line, and the exit code (the stop's, else at least `code`).
  [[noreturn]] void StopWithReport(int code);
  void ClearScreen();
  // The line of a record that could not be made (`error` the DOS error).
  static std::string RecordNotMadeLine(int error);

  host::Platform& platform_;
  // The console units in start-up order, the chaining unit before the
  // display options: their exit actions run newest first, so at the end
  // the options file is written before the hand-over. The tax data units
  // take the dictionary paths of the ZUB program directory, so they are
  // built once the parameter is parsed; they register no exit actions.
  console::ConsoleUnits ui_;
  taxdata::ConsolePort port_;
  console::ProgressBox progress_;
  std::optional<taxdata::TaxDataUnits> tax_;
  // The check and account of every return of the run, built once the
  // dictionary is open.
  std::optional<ZubAccountant> accountant_;
  std::optional<handover::Originals> originals_;

  std::string parameter_;
  handover::TransferDirectories dirs_;
  handover::AscImage image_;
  handover::RecordWriter record_{platform_.dos};
  handover::Report report_{platform_.dos};
  // Set when no further return is converted: why, and the exit code.
  handover::RunStop stop_{2};
  // What the return in hand was doing, for the reason of a run-time stop.
  const char* step_ = "";
  std::string missing_line_;  // what phase 3 lacks
  // This run's id, in the record and told to phase 3; the DOS error of a
  // record that could not be finished (0: none).
  std::string run_id_;
  int record_error_ = 0;
  Keeping keeping_;
};

}  // namespace zub2asc
