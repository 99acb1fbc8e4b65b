// The files of the source directory that are named like ZUB returns
// ("*.?US" in any letter case) but that the directory search cannot list:
// a name that is not a DOS 8.3 name, the same name in another letter case
// (every name of such a group: the DOS name names none of them), or not a
// regular file (a directory, FIFO, device or
// dangling link). Phase 1 records them so that the report names them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "handover/record.h"
#include "host/dos.h"

namespace launcher {

// True for a host name ending ".", any character, "US" (any case).
bool LooksLikeReturn(std::string_view host_name);

// The not-listed entries of `source_dir`, in host byte order (empty when
// the directory cannot be read).
std::vector<handover::Entry> UnlistableReturns(host::Dos& dos, std::string_view source_dir);

}  // namespace launcher
