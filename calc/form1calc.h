// The form calculation unit of VEP form 1 (the Form 1040 values): filing
// status number, exemptions, income totals, the larger of standard and
// itemized deduction, taxable income, the tax by the rate schedules and the
// tax table, payments, refund or amount owed, and the minimum-tax block.
// Rules that read forms 2 and 3 read all their copies (amounts) or copy 1
// (texts). Owns the form's rule table and its built-in amounts.
#pragma once
#include <cstdint>

#include "taxdata/fieldaccess.h"

namespace calc {

void CalcForm1(taxdata::FieldAccess& fields, int mode, int copy, int line);

// Standard deduction of line 67 before the spouse-itemizes test: the base
// amount by the low 16 bits of the filing status plus the per-box amount
// for each of `boxes` ticked age and blindness boxes.
int32_t StandardDeduction(int32_t status, int32_t boxes);

}  // namespace calc
