// Form calculations run until the values settle: full passes of the
// registered form calculations over the open files (forms in order, their
// existing copies in order, lines 1 to the form's line count - 1), repeated
// until a pass changes nothing. Repeating matters because some rules read
// lines that come later in a pass (form 1 computes its deduction and its
// tax before the filing status of line 117). Used for the amounts of the
// transfer report and by `taxdump --recalc`.
#pragma once
#include "taxdata/fieldaccess.h"

namespace calc {

// One full pass of the registered form calculations over the open files.
void RunFullPass(taxdata::FieldAccess& fields);

// Full passes until one leaves every stored value as it found it, at most
// `max_passes`. Returns the passes run; *settled tells whether the last one
// changed nothing.
inline constexpr int kMaxRecalcPasses = 16;
int RecalcUntilSettled(taxdata::FieldAccess& fields, int max_passes, bool* settled);

}  // namespace calc
