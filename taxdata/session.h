// The start-up of the tax data units of one edition: the names of the form
// dictionary files of each edition (one table), their paths in a program
// directory, and the start-up chain the converters and tools run
// (BS_Init, Init_RC, Open_TaxInfo, Open_GroupInfo, Open_DIO, Open_TD of the
// system forms), which answers the step that failed. Owns the name table
// and the order of the steps; the units themselves belong to the caller.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "console/edition.h"
#include "taxdata/blockstore.h"
#include "taxdata/dictionary.h"
#include "taxdata/fieldaccess.h"
#include "taxdata/recalc.h"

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

// The units the start-up opens. `fields` is needed only for the system
// forms step.
struct StartupUnits {
  BlockStore& blocks;
  Recalc& recalc;
  Dictionary& dictionary;
  FieldAccess* fields = nullptr;
};

// Runs the steps `first` through `last` in order on the files of `paths`
// and answers the first that failed (kNone when all passed). A caller with
// work between two steps runs the chain in two parts.
StartupStep RunStartup(const StartupUnits& units, const DictionaryPaths& paths, StartupStep first,
                       StartupStep last);

// The line the converters write when a step failed; every failed step ends
// their run with exit code 1.
std::string_view StartupFailureLine(StartupStep step);
inline constexpr int kStartupFailedExitCode = 1;

}  // namespace taxdata
