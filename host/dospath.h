// Resolution of DOS paths to host paths: each component is the entry of
// exactly that name, else the one equal to it without regard to ASCII
// case, else the one equal to it after the national upper-casing of typed
// text; several in the first of these tiers that has any make the name
// ambiguous, and it resolves to none of them. The directory part of a path is resolved
// once (one stat per component) and then remembered by its DOS text; a
// host call that fails because such a directory is gone asks Stale, which
// forgets it so that the call resolves it again. The caseless fallback asks
// the directory's index (host/dirindex.h), which the owner passes in.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/dirindex.h"

namespace host {

class DosPaths {
 public:
  explicit DosPaths(DirIndex& index) : index_(index) {}

  // Starts a call: whether its directory comes from memory is known anew.
  void StartCall() {
    last_cached_dir_.clear();
    ambiguity_ = Ambiguity();
  }
  // The component at which the last resolution stopped because several
  // entries matched it without regard to case and none exactly: its host
  // directory and the entries (none when it did not stop so).
  struct Ambiguity {
    std::string dir;
    std::vector<std::string> candidates;
  };
  const Ambiguity& LastAmbiguity() const { return ambiguity_; }
  // True when the directory of the last resolution came from memory.
  bool FromMemory() const { return !last_cached_dir_.empty(); }
  // The host directory of the DOS text `dir_text` (all of it is directory
  // components), from memory or resolved now; error 15 for a drive other
  // than C:, 3 for a missing directory.
  int ResolveDir(std::string_view dir_text, std::string* host_dir);
  // Resolution with the pieces the index needs: the host directory that
  // holds the last component, that component's host name, and whether it
  // exists.
  int ResolveParts(std::string_view dos_path, std::string* host_path, std::string* dir,
                   std::string* name, bool* exists);
  // After a host call failed with `err` on a path whose directory came from
  // memory: forgets that directory and answers true when the call is worth
  // one more try (the directory was moved or removed since it was resolved).
  bool Stale(int err);
  // Forgets the resolutions that lead to `dir` or inside it.
  void ForgetBelow(const std::string& dir);
  void ForgetAll() { resolved_dirs_.clear(); }

 private:
  // Resolution of every component of `dos_path` in turn (ResolveParts
  // without the remembered directories).
  int WalkPath(std::string_view dos_path, std::string* host_path, std::string* dir,
               std::string* name, bool* exists);
  // Host entry of one DOS name component in host directory `dir` (empty =
  // working directory): the exact name, else the one equal to it without
  // regard to ASCII case, else by national upper case (none when several
  // match: LastAmbiguity).
  bool FindEntry(const std::string& dir, std::string_view dos_name, std::string* entry);

  DirIndex& index_;
  // Host directory of each DOS directory text resolved so far ("C:\DATA\"
  // -> "/data"), and the text the last resolution took from it (empty when
  // it was resolved afresh).
  std::unordered_map<std::string, std::string> resolved_dirs_;
  std::string last_cached_dir_;
  Ambiguity ambiguity_;
};

// True when a host path names anything (links not followed).
bool HostEntryExists(FileSystem& fs, const std::string& host_path);
// True for an existing host directory (links followed).
bool IsHostDirectory(FileSystem& fs, const std::string& host_path);

}  // namespace host
