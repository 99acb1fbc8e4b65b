// The phase-3 program Asc2Vep: for every return named in the transfer list
// "Transfer.ssn" it reads the Asc file that phase 2 wrote, opens (or
// creates) the VEP return of the same name in the target directory, maps
// the Asc record into it and closes the return (the first return mapped in
// a run puts the marker file "Transfer.OK" in place); it ends with the box
// "Transfer Finished !!".
//
// Owns the program's units (console units in start-up order, the VEP
// edition of the tax data units, the mapping) and the program-level state
// of one run: the three directories of the transfer parameter, the Asc
// record in hand, the files whose save failed and the marker it put in
// place.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <string_view>

#include "asc2vep/mapping.h"
#include "calc/calcunits.h"
#include "console/consoleunits.h"
#include "console/msgbox.h"
#include "console/pause.h"
#include "console/progressbox.h"
#include "host/platform.h"
#include "handover/ascfile.h"
#include "handover/phaserun.h"
#include "handover/record.h"
#include "handover/report.h"
#include "handover/transferfmt.h"
#include "taxdata/consoleport.h"
#include "taxdata/fieldaccess.h"
#include "taxdata/session.h"

namespace asc2vep {

// ---- Transfer parameter and file names -----------------------------------

// Target directory + the trimmed list line with its first "US" (any case)
// replaced by "AS" / "PR".
std::string AscPathOf(std::string_view target, std::string_view list_line);
std::string ReturnPathOf(std::string_view target, std::string_view list_line);

// A list line with a drive or directory part is skipped with a line on
// standard output (the rule is shared with phase 2).
using handover::HasDirectoryPart;
using handover::SkippedLineMessage;
// The line written to standard output at the end of a run in which
// `files` (returns or the system forms, as their paths were given) could
// not be saved, naming the first kUnsavedNamed of them; the run then ends
// with exit code 1 instead of 0.
inline constexpr size_t kUnsavedNamed = 10;
std::string UnsavedFilesMessage(const std::vector<std::string>& files);

// ---- The program ---------------------------------------------------------

inline constexpr std::string_view kTitle = "ZUB TO VEP TRANSFER PROGRAM  (PHASE 3)";
inline const std::string_view kSystemFormsFile =
    taxdata::DictionaryFileName(console::Edition::kVep, taxdata::kSystemForms);
inline constexpr std::string_view kMarkerFile = "Transfer.OK";
inline constexpr std::string_view kFinishedMessage = " \\     Transfer Finished !!";

// Without phase 2's record: the option that builds every listed return
// from its Asc file all the same, the line that refuses a start by hand
// without it, and what the rows then say.
inline constexpr std::string_view kWithoutRecordOption = "--without-record";
inline constexpr std::string_view kPhase2FirstLine =
    "Phase 2 must run first: Transfer.ph2 holds no record of its run for this Transfer.ssn "
    "(start the transfer with transfer, or give --without-record to build every listed return "
    "from its Asc file)";
inline constexpr std::string_view kUncheckedReason =
    "the Asc file was not checked against phase 2's record (--without-record)";
// Started by the chain, without the record of the run that started it
// (not written, or Transfer.ssn replaced since).
inline constexpr std::string_view kNoRecordOfRunLine =
    "Nothing converted: phase 2's record of this run is not there for this Transfer.ssn";
inline constexpr std::string_view kNoRecordOfRunReason =
    "not converted: phase 2's record of this run is not there (Transfer.ssn replaced since phase 2?)";

// Registers the form calculation units once the tax data units stand
// (calc/calcunits.h).
using calc::FormUnitsHook;

// Makes the hook of a run's platform (Phase3FormUnits).
using FormUnitsOf = FormUnitsHook (*)(host::Platform& platform);

// The mapping's writes go to copy 1 of the current VEP return.
class FieldWriter : public ReturnWriter {
 public:
  explicit FieldWriter(taxdata::FieldAccess& fields) : fields_(fields) {}
  void StampHeader() override;
  uint8_t* Header() override;
  void PutText(int form, int line, std::string_view text) override;
  void PutMark(int form, int line, uint8_t mark) override;
  void PutLong(int form, int line, int32_t value) override;

 private:
  taxdata::ReturnHeader& Return();
  taxdata::FieldAccess& fields_;
};

// The phase-3 program on a platform (a terminal, or a test's screen, keys
// and directory). Owns its units, built with it in the start-up order of
// the programs: the console units (the display options last, whose exit
// action saves them), the tax data units of the VEP program directory
// (the current one), the transfer box and the mapping; and the state of
// one run.
class Asc2Vep {
 public:
  // `form_units` empty: a run without the form calculation units.
  explicit Asc2Vep(host::Platform& platform, const FormUnitsHook& form_units = {});
  Asc2Vep(host::Platform& platform, FormUnitsOf form_units_of);
  Asc2Vep(const Asc2Vep&) = delete;
  Asc2Vep& operator=(const Asc2Vep&) = delete;

  // The main sequence. Ends by returning (every return transferred or
  // declined: exit code 0) or by a host::ProgramExit from a Halt (a
  // refused parameter or start-up, a run that did not transfer every
  // return) or the run time's stops.
  void Run();

 private:
  // The parameter's target, the locks, the list and phase 2's record
  // opened; answers whether the record stands for the list.
  bool TakeParameterAndRecord(handover::TransferListReader* list, handover::RecordReader* record);
  // The screen and the tax data units' start-up.
  void StartUp();
  // A failed start-up step: its line on standard output, the windows
  // closed when asked (after the block store), its exit code.
  [[noreturn]] void Fail(taxdata::StartupStep step, bool close_windows);
  // Every convertible line of the list, taken without phase 2's record (not
  // reached, when the record of the run is not there).
  void TakeListLines(handover::TransferListReader& list);
  // One return or entry of the run, in the order phase 1 took them;
  // `from_record`: the entry is phase 2's, with the Asc file it wrote.
  void Take(const handover::Entry& entry, bool from_record);
  // Builds the return of a converted entry under the per-return catch;
  // false when a stop ended it (the row is then complete).
  bool Build(const handover::Entry& entry, bool from_record, handover::ReportRow* row);
  // Reads the entry's Asc file into asc_: false (the row says why) when it
  // is not the file phase 2 wrote with the bytes it wrote, or cannot be
  // read (the run-time error: the run ends with it after this return).
  bool ReadAsc(const handover::Entry& entry, bool from_record, handover::ReportRow* row);
  // Builds the VEP return of a list name from asc_; fills the row.
  // `texts`: the whole ZUB texts behind the mapped texts (phase 2's record).
  void TransferReturn(const std::string& name, const std::vector<handover::MappedText>& texts,
                      handover::ReportRow* row);
  // Maps asc_ into the opened return and saves it; fills the row.
  void MapAndSave(const std::string& return_path, const std::string& name,
                  const std::vector<handover::MappedText>& texts, handover::ReportRow* row);
  // The return just opened holds an SSN (`*existing`, as it stands there)
  // whose digits differ from those of the SSN of asc_; either empty is no
  // taxpayer.
  bool BelongsToAnother(std::string* existing);
  // The report's figures of a written return, from the form calculations
  // run until they settle on a copy of it in memory, and the texts that
  // arrived cut.
  void ReturnFigures(const std::string& return_path, const std::vector<handover::MappedText>& texts,
                     handover::ReportRow* row);
  // The texts of the return in hand that arrived cut.
  void CutTexts(const std::vector<handover::MappedText>& texts, handover::ReportRow* row);
  // The marker "Transfer.OK": put in place when first due in the run;
  // PutMarker writes it, KeepMarker puts it back at the end of the run
  // when what stands there is no longer the one this run put in place.
  void WriteTransferOK();
  void PutMarker();
  void KeepMarker();
  void EndOfRun();
  void ReportChanged(std::string_view path);

  host::Platform& p_;
  const bool without_record_;  // started by hand with --without-record
  console::ConsoleUnits ui_;
  taxdata::ConsolePort port_;
  taxdata::TaxDataUnits tax_;
  console::ProgressBox box_;
  FieldWriter writer_;
  Mapping mapping_;

  handover::AscImage asc_;
  // Files whose save failed in this run (returns and the system forms).
  std::vector<std::string> unsaved_;
  handover::TransferDirectories dirs_;
  std::string target_;
  handover::Report report_{p_.dos};
  // Set when no further return is built: why, and the exit code (0 for a
  // full disk).
  handover::RunStop stop_{3};
  bool disk_full_ = false;
  // The marker this run put in place, and its identity.
  bool marker_placed_ = false;
  host::FileIdentity marker_;
};

}  // namespace asc2vep
