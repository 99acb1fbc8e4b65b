// The recalculation view of `taxdump --recalc`: a VEP tax data file is
// opened the way phase 3 opens it (with the system-forms file of the
// program directory), every form calculation unit runs once over every
// existing copy of every form, lines 1 to the form's line count - 1 in
// ascending order, and the result is listed as taxdump lists a file. All
// of it happens on private copies in a scratch directory: the file, its
// folder and the program directory stay untouched.
#pragma once
#include <string>
#include <string_view>

#include "host/dos.h"
#include "taxdata/fieldaccess.h"
#include "tools/dump.h"

namespace tools {

// One full pass of the registered form calculations over the open files:
// forms in order, their existing copies in order, lines 1 .. Form_Lines - 1.
void RunFullPass(taxdata::FieldAccess& fields);

// As DumpTaxFile, after one full pass over a private copy. A ZUB file has
// no form calculations and is refused. A calculation that ends the program
// (the message store's stop) is an error naming what it reported.
bool RecalcTaxFile(host::Dos& dos, std::string_view program_dir, std::string_view file,
                   std::string_view scratch_dir, DumpResult* out, std::string* error);

}  // namespace tools
