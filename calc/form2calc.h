// The form calculation unit of VEP form 2 (identification data): the
// composed name lines, the city, state and postal code line, the upper-cased
// state, three amount totals, the number of dependents read from its text
// and the flag that any name part is present. Owns the form's rule table.
#pragma once
#include <cstdint>
#include <string_view>

#include "taxdata/fieldaccess.h"

namespace calc {

void CalcForm2(taxdata::FieldAccess& fields, int mode, int copy, int line);

// The integer value of a text as the number conversion reads it: leading
// blanks, an optional sign, decimal digits and nothing after them; false
// for anything else (and for a value outside 32 bits).
bool TextToLong(std::string_view text, int32_t* value);

}  // namespace calc
