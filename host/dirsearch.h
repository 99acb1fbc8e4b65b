// Listings of one host directory: the DOS directory search (valid 8.3 names
// that match a wildcard pattern, with their attributes and sizes, one entry
// for host names that differ only in case) and the raw listing of every
// host name with its kind. The caller resolves the directory.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/dostypes.h"
#include "host/filesystem.h"

namespace host {

// Starts a search of host directory `host_dir` for DOS names matching
// `name_pattern` (see DosWildcardMatch); directories only with the
// directory attribute in `search_attr`, hidden names only with the hidden
// one. 0 with the first entry in `*rec`, 18 when none matches, 3 when the
// directory cannot be read.
int SearchHostDirectory(const std::string& host_dir, std::string_view name_pattern,
                        uint8_t search_attr, SearchRec* rec, FileSystem& fs = RealFileSystem());
// The next entry of a search: 0, or 18 when there is none.
int NextSearchEntry(SearchRec* rec);
// Every entry of host directory `host_dir` but "." and "..", in host byte
// order.
int ListHostDirectory(const std::string& host_dir, std::vector<DirEntry>* entries,
                      FileSystem& fs = RealFileSystem());
// Read-only = not writable (also for a privileged user: no write bit).
bool IsHostReadOnly(FileSystem& fs, const std::string& host_path, const struct stat& st);

}  // namespace host
