// The DOS operations on directories: making one (or a private temporary
// one), removing a tree or what killed runs left, the 8.3 search, the
// free space and the current directory; the calls of host::Dos of the
// same names (see host/dos.h), over its state.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "host/dosstate.h"

namespace host {

int MakeDirectory(DosState& s, std::string_view path);
int MakeTempDirectory(DosState& s, std::string_view prefix, std::string* path);
int RemoveLeftovers(DosState& s, std::string_view dir, int* removed);
int RemoveTree(DosState& s, std::string_view path);
int FindFirst(DosState& s, std::string_view pattern, uint8_t search_attr, SearchRec* rec);
int64_t FreeSpace(DosState& s, std::string_view path);
int CurrentDir(DosState& s, char drive, std::string* dir);

}  // namespace host
