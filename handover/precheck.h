// What phase 3 needs before phase 2 may change anything: the VEP form
// dictionary and recalculation files in the current directory (the VEP
// program directory the three phases share). Phase 2 checks them, with the
// search for Asc2Vep, before it converts its first return; phase 3 opens
// the dictionary by the same names (taxdata/session).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "host/dos.h"

namespace handover {

// The VEP dictionary and recalculation files missing from the current
// directory (not there, or not a file), in the order phase 3 opens them.
std::vector<std::string> MissingVepProgramFiles(host::Dos& dos);

// What phase 3 lacks, as phase 2 tells it after "Can not transfer: " (and
// in the reason of the returns it then leaves unconverted).
std::string Phase3Missing(bool program_found, std::string_view program,
                          const std::vector<std::string>& missing_files);

// "Can not transfer: " and what phase 3 lacks: the one line that refuses
// a run before anything is changed.
std::string CannotTransferLine(std::string_view lacking);

}  // namespace handover
