// The phase-3 program Asc2Vep: for every return named in the transfer list
// "Transfer.ssn" it reads the Asc file that phase 2 wrote, opens (or
// creates) the VEP return of the same name in the target directory, maps
// the Asc record into it and closes the return (the first return mapped in
// a run puts the marker file "Transfer.OK" in place); it ends with the box
// "Transfer Finished !!".
//
// Owns the program's units (console units in start-up order, the VEP
// edition of the tax data units, the mapping) and the program-level state
// of one run: the transfer parameter with its three directories, the
// current list line and its two paths, the Asc record.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <string_view>

#include "calc/calcunits.h"
#include "console/msgbox.h"
#include "console/pause.h"
#include "host/platform.h"
#include "handover/transferfmt.h"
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

// The units and the state of one run (asc2vep.cc).
class Program;

// The phase-3 program on a platform (a terminal, or a test's screen, keys
// and directory); its units are built with it, in start-up order.
class Asc2Vep {
 public:
  // `form_units` empty: a run without the form calculation units.
  explicit Asc2Vep(host::Platform& platform, const FormUnitsHook& form_units = {});
  Asc2Vep(host::Platform& platform, FormUnitsOf form_units_of);
  ~Asc2Vep();
  Asc2Vep(const Asc2Vep&) = delete;
  Asc2Vep& operator=(const Asc2Vep&) = delete;

  // The main sequence. Ends by returning (every return transferred or
  // declined: exit code 0) or by a host::ProgramExit from a Halt (a
  // refused parameter or start-up, a run that did not transfer every
  // return) or the run time's stops.
  void Run();

 private:
  std::unique_ptr<Program> program_;
};

}  // namespace asc2vep
