// Tax computation functions of the VEP form calculations: the income tax of
// an amount by the rate schedules of the four filing statuses (with the 5 %
// surcharge capped per exemption), the amount at which the tax table prices
// a whole-dollar amount, rounding to whole dollars, and a few short text
// formats. Pure functions, no state, no files. Also owns the arithmetic of
// the tax programs' 6-byte real (every step rounded to the 6-byte format),
// so that rounding thresholds give the same whole dollars as those programs.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "host/real6.h"

namespace taxdata {

// ---- 6-byte real arithmetic ------------------------------------------------
// Each operation is computed in double and its result rounded to the 6-byte
// format, as the run time's real arithmetic delivers it.
host::Real6 RealOf(double v);
host::Real6 RealOfLong(int32_t v);
host::Real6 RealAdd(const host::Real6& a, const host::Real6& b);
host::Real6 RealSub(const host::Real6& a, const host::Real6& b);
host::Real6 RealMul(const host::Real6& a, const host::Real6& b);
// The whole part, toward zero, as a real.
host::Real6 RealInt(const host::Real6& a);
// Toward zero / half away from zero, to 32 bits (values outside the 32-bit
// range saturate).
int32_t RealTrunc(const host::Real6& a);
int32_t RealRound(const host::Real6& a);
bool RealGreater(const host::Real6& a, const host::Real6& b);

// ---- Tax computation -------------------------------------------------------

// Filing statuses: 1 single, 2 married filing jointly, 3 married filing
// separately, 4 head of household, 5 qualifying widow(er) (as 2).
// Tax on `amount` in whole dollars; 0 for amounts <= 0 and for any other
// status (only the low 16 bits of `status` are compared).
int32_t Tax_FromSchedule(const host::Real6& amount, int32_t status, int32_t exemptions);
// The amount at which the tax table prices a whole-dollar amount: the
// middle of its row (25-dollar rows below 3000, 50-dollar rows up to 50000),
// the amount itself from 50000 on.
host::Real6 Tax_TableAmount(int32_t amount);
// Truncated toward zero, plus one when the fraction exceeds 0.495.
int32_t Round_Dollar(const host::Real6& value);

// ---- Short text formats ----------------------------------------------------

// Postal code: blanks removed; 1..4 characters padded with "0" to 5;
// 6..9 characters get "-" before the sixth; 10 or more are cut to 9 first.
std::string Format_Zip(std::string_view s);
// s followed by copies of c up to length n (a longer s unchanged).
std::string Pad_Right(std::string_view s, char c, int n);
// a..z to A..Z, other characters unchanged.
std::string Upper_Text(std::string_view s);

}  // namespace taxdata
