// The recalculation view of `taxdump --recalc`: a VEP tax data file is
// opened the way phase 3 opens it (with the system-forms file of the
// program directory), the form calculation units run over every existing
// copy of every form, lines 1 to the form's line count - 1 in ascending
// order, pass after pass until a pass changes nothing, and the result is
// listed as taxdump lists a file. Repeating matters because some rules
// read lines that come later in a pass (form 1 computes its deduction and
// its tax before the filing status of line 117). All of it happens on
// private copies in a scratch directory: the file, its folder and the
// program directory stay untouched.
#pragma once
#include <string>
#include <string_view>

#include "calc/settle.h"
#include "host/dos.h"
#include "taxdata/fieldaccess.h"
#include "tools/dump.h"

namespace tools {

// The passes until the values settle are the phases' own (calc/settle.h).
using calc::kMaxRecalcPasses;
using calc::RecalcUntilSettled;
using calc::RunFullPass;

// As DumpTaxFile, after recalculating a private copy until it settles (a
// note says so when it has not settled after kMaxRecalcPasses). A ZUB file
// has no form calculations and is refused. A calculation that ends the
// program (the message store's stop) is an error naming what it reported.
bool RecalcTaxFile(host::Dos& dos, std::string_view program_dir, std::string_view file,
                   std::string_view scratch_dir, DumpResult* out, std::string* error);

}  // namespace tools
