// The tax data units of one edition and their start-up: the names of the
// form dictionary files of each edition (one table), their paths in a
// program directory, the start-up chain the converters and tools run
// (BS_Init, Init_RC, Open_TaxInfo, Open_GroupInfo, Open_DIO, Open_TD of the
// system forms), which answers the step that failed, the line and exit
// code of each phase's failed step (one table), and TaxDataUnits, which
// owns the units of one edition built in their order. Owns the name and
// failure tables and the order of the steps.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "console/edition.h"
#include "host/dos.h"
#include "host/runtime.h"
#include "taxdata/blockstore.h"
#include "taxdata/dictionary.h"
#include "taxdata/fieldaccess.h"
#include "taxdata/recalc.h"
#include "taxdata/returnstore.h"
#include "taxdata/taxconsole.h"

namespace taxdata {

// The dictionary files, in the order the start-up opens them (the system
// forms last). The recalculation files are named by RecalcFiles::Default.
enum DictionaryFile : int {
  kTaxInfo, kGroupNumbers, kGroupCoords, kInterview, kGroupTable, kDataIndex, kSystemForms,
  kDictionaryFileCount
};

// "TAXINFO.us0" … "TaxSys.us0" (ZUB), "TAXINFO.pr0" … "SysFrm.pr0" (VEP).
std::string_view DictionaryFileName(console::Edition edition, DictionaryFile file);

using DictionaryPaths = std::array<std::string, kDictionaryFileCount>;
// `dir` (as given: with its separator, or empty for the current directory)
// + each name, cut to `max_length` characters (a string of the programs
// holds 255).
DictionaryPaths DictionaryPathsIn(console::Edition edition, std::string_view dir,
                                  std::size_t max_length = std::string::npos);
// The recalculation files of `dir`, named the same way.
RecalcFiles RecalcFilesIn(console::Edition edition, std::string_view dir,
                          std::size_t max_length = std::string::npos);

// The steps of the start-up, in order; kNone: every step passed.
enum class StartupStep {
  kNone, kBlockStore, kRecalc, kTaxInfo, kGroupInfo, kDataIndex, kSystemForms
};

// The converters that run the start-up: phase 2 (Zub2Asc, the ZUB units)
// and phase 3 (Asc2Vep, the VEP units).
enum class StartupPhase { kPhase2, kPhase3 };
// What a phase does when a step failed: the line on standard output and the
// exit code (1 for every step: nothing was transferred, the run must not
// pass for done).
struct StartupFailure {
  std::string_view line;
  int exit_code = 0;
};
// kNone (no step failed) answers an empty line and exit code 0.
StartupFailure StartupFailureOf(StartupPhase phase, StartupStep step);

// The tax data units of one edition over the dictionary of a program
// directory, built in their order: block store, dictionary, recalculation
// index, return store, field access. `dir` is the program directory as
// given (with its separator; empty for the current directory); the file
// names are cut to `max_length` characters.
class TaxDataUnits {
 public:
  TaxDataUnits(console::Edition edition, host::Dos& dos, host::Runtime& runtime, TaxConsole& console,
               std::string_view dir, std::size_t max_length = std::string::npos);
  TaxDataUnits(const TaxDataUnits&) = delete;
  TaxDataUnits& operator=(const TaxDataUnits&) = delete;

  // Runs the start-up steps `first` through `last` in order on the
  // dictionary files of the directory and answers the first that failed,
  // kNone when all passed. A caller with work between two steps opens in
  // two parts.
  StartupStep Open(StartupStep first = StartupStep::kBlockStore, StartupStep last = StartupStep::kSystemForms);

  console::Edition edition() const { return edition_; }
  const DictionaryPaths& paths() const { return paths_; }

 private:
  // One step of the start-up; true when it passed.
  bool RunStep(StartupStep step);

  console::Edition edition_;
  DictionaryPaths paths_;

 public:
  BlockStore blocks;
  Dictionary dictionary;
  Recalc recalc;
  ReturnStore returns;
  FieldAccess fields;
};

}  // namespace taxdata
