// The form calculation unit of VEP form 8 (printer set-up): the printer
// type from the ticked choice, the fifteen control codes as hexadecimal
// text (built-in defaults per type, or the user's codes cleaned for the
// custom type) and their raw control bytes. Owns the built-in code table.
#pragma once
#include <string>
#include <string_view>

#include "calc/msgu.h"
#include "taxdata/fieldaccess.h"

namespace calc {

// Message shown when a typed control code had to be cleaned.
inline constexpr int kBadHexCodeMessage = 277;

void CalcForm8(taxdata::FieldAccess& fields, MsgU& messages, int mode, int copy, int line);

// Hexadecimal text to at most 5 bytes: upper-cased, only 0-9 and A-Z kept
// (the first 10 of them), an odd count padded with "0", each pair one byte
// (0 for a pair that is not hexadecimal).
std::string HexToBytes(std::string_view text);

// A typed code upper-cased and trimmed, every character other than 0-9 and
// A-F removed, and the last one removed when the count is odd. *changed is
// true when anything was removed.
std::string CleanHex(std::string_view text, bool* changed);

}  // namespace calc
