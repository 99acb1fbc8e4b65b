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

#include "host/platform.h"
#include "handover/record.h"
#include "handover/report.h"
#include "handover/transferfmt.h"
#include "taxdata/session.h"
#include "handover/ascfile.h"
#include "handover/originals.h"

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
  // Builds the program's units in start-up order (registering their exit
  // actions on the platform's run time).
  explicit Zub2Asc(host::Platform& platform);
  ~Zub2Asc();
  Zub2Asc(const Zub2Asc&) = delete;
  Zub2Asc& operator=(const Zub2Asc&) = delete;

  // The main sequence. Every end is a host::ProgramExit: the hand-over to
  // phase 3 (ChainTo), a Halt (a refused parameter or start-up, a run that
  // cannot chain phase 3: exit code 1) or the run-time error stop.
  void Run();

 private:
  struct Units;

  void ShowTitle();
  void TakeLocks();
  void ParseParameter();
  // A target directory that cannot take a new file ends the run before
  // anything is changed.
  void CheckTarget();
  void OpenDictionary();
  void TransferList();
  void TakeListLine(int line_number, const std::string& line);
  // Records a list line's (or phase 1's) outcome for phase 3 and the report.
  void Account(const handover::Entry& entry);
  void TransferReturn(std::string path, std::string_view target, handover::Entry* entry);
  // Just before the compact version of the return in hand is put in
  // place: its original kept (a DOS code, 0 when kept).
  int KeepOriginal(std::span<const uint8_t> compact);
  // Writes the Asc file; answers its path.
  std::string WriteAsc(std::string_view path, std::string_view target);
  // Before any return is converted: can phase 3 run at all?
  void CheckPhase3();
  void EndOfRun();
  // An end without phase 3: the report as far as the run got, the summary
  // line, and the exit code (`code`, or the report's when 0).
  [[noreturn]] void StopWithReport(int code);
  void ClearScreen();
  [[noreturn]] void FailLine(std::string_view line, int code);
  // The line of a record that could not be made (`error` the DOS error).
  static std::string RecordNotMadeLine(int error);

  host::Platform& platform_;
  std::unique_ptr<Units> units_;
  std::string parameter_;
  handover::TransferDirectories dirs_;
  handover::AscImage image_;
  handover::RecordWriter record_{platform_.dos};
  handover::Report report_{platform_.dos};
  // Set when no further return is converted: why, and the exit code.
  std::string stop_reason_;
  // What the return in hand was doing, for the reason of a run-time stop.
  const char* step_ = "";
  int stop_code_ = 0;
  std::string missing_line_;  // what phase 3 lacks
  // This run's id, in the record and told to phase 3; the DOS error of a
  // record that could not be finished (0: none).
  std::string run_id_;
  int record_error_ = 0;
  std::optional<handover::Originals> originals_;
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
  Keeping keeping_;
};

}  // namespace zub2asc
