// The DOS operations that keep copies of files before they are replaced
// (the folder of kept originals, held open for a run, a hard link or a
// written copy, the lines appended to its list) and give a file a second
// name; the calls of host::Dos of the same names (see host/dos.h), over
// its state.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/dosstate.h"

namespace host {

int KeepFolder(DosState& s, std::string_view parent, std::string_view name, bool make, std::string* host_dir);
int HoldKeptFolder(DosState& s, const std::string& host_dir, const std::string& list);
int KeepCopy(DosState& s, const std::string& host_path, const FileIdentity& id, std::span<const uint8_t> bytes,
             const std::string& name, bool* kept);
int SyncKeptFolder(DosState& s);
int AppendKeptList(DosState& s, std::string_view text);
int ReleaseKeptFolder(DosState& s);
bool IsRegularHostFile(DosState& s, const std::string& host_path);
int ListHostNames(DosState& s, const std::string& host_dir, std::vector<std::string>* names);
int LinkNoReplace(DosState& s, std::string_view from, std::string_view to);

}  // namespace host
