// What the three phases of the transfer answer to --help and --version:
// their names and usage texts, for host::AnswerInfoRequest in each main.
#pragma once
#include "host/programinfo.h"

namespace handover {

// Phase 1's options for the VEP returns already in the target directory.
inline constexpr std::string_view kSkipExisting = "--skip-existing";
inline constexpr std::string_view kReplaceExisting = "--replace-existing";
extern const host::ProgramInfo kTransferInfo;  // phase 1
extern const host::ProgramInfo kZub2AscInfo;   // phase 2
extern const host::ProgramInfo kAsc2VepInfo;   // phase 3

}  // namespace handover
