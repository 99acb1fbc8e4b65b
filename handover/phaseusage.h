// What the three phases of the transfer answer to --help and --version:
// their names and usage texts, for host::AnswerInfoRequest in each main.
#pragma once
#include "host/programinfo.h"

namespace handover {

extern const host::ProgramInfo kTransferInfo;  // phase 1
extern const host::ProgramInfo kZub2AscInfo;   // phase 2
extern const host::ProgramInfo kAsc2VepInfo;   // phase 3

}  // namespace handover
