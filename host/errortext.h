// The texts of the DOS and run-time error codes (host::dos_error and the
// run time's own), in one table with the three wordings the system uses:
// the run time's stop line ("Runtime error 100: Disk read error"), the
// framed I/O error box ("DISK READ") and the tools' error lines
// ("cannot read X (read error)"). Owns that table.
#pragma once
#include <string_view>

namespace host {

enum class ErrorWording {
  kRunTime,  // "Disk read error"; "Unknown error" for a code without one
  kBox,      // "DISK READ"; "???" for a code without one
  kBrief,    // "read error"; "I/O error" for a code without one
};

std::string_view ErrorText(int code, ErrorWording wording);

}  // namespace host
