// The DOS operations that read a whole file in one open: ReadWhole and
// ReadWholeFile of host::Dos (see host/dos.h), over its state. The read
// leaves what it learned of the file in the state, for a fresh file that
// replaces it next.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/dosstate.h"

namespace host {

int ReadWhole(DosState& s, std::string_view path, size_t limit, std::vector<uint8_t>* bytes,
              FileIdentity* id);
int ReadWholeFile(DosState& s, std::string_view path, int64_t limit, FileKind* kind, int64_t* size,
                  std::vector<uint8_t>* bytes, FileIdentity* id);

}  // namespace host
