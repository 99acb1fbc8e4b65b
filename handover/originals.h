// The ZUB returns as they were before phase 2 first rewrote them, kept in
// the folder "ORIGINAL" of the source directory under each return's own
// name, and the list beside them ("COMPACT.SUM") of the compact version
// put in place of each: a later run accounts a return against its kept
// original while the return still is that compact version, so that what
// the first rewrite dropped is listed again. A kept original is never
// replaced; going back is putting the files of ORIGINAL back over the
// returns. Owns the folder's and the list's names and the list's format.
//
// List format: one line per keep, ended by LF, the latest line of a name
// counting: "<host name> TAB <size> TAB <checksum, 16 hex digits>", or
// "<host name> TAB -" when the return no longer was the compact version
// of its kept original when it was rewritten again.
#pragma once
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos.h"

namespace handover {

inline constexpr std::string_view kOriginalsFolder = "ORIGINAL";
inline constexpr std::string_view kCompactListName = "COMPACT.SUM";

// The line of the list for a return's compact bytes, their size and
// Checksum (or, not `known`, the line that says they are not known).
std::string CompactListLine(std::string_view host_name, bool known, uint64_t size, uint64_t sum);

class Originals {
 public:
  // `source_dir`: the source directory (a DOS path).
  Originals(host::Dos& dos, std::string source_dir) : dos_(dos), source_(std::move(source_dir)) {}
  // Appends this run's lines to the list and lets the folder go.
  ~Originals();
  Originals(const Originals&) = delete;
  Originals& operator=(const Originals&) = delete;

  // The host name of the return at `path` (a DOS path), just read whole;
  // empty when it cannot be resolved.
  std::string HostNameOf(std::string_view path);
  // The host path of the kept original of the return `host_name`; empty
  // when none is kept.
  std::string KeptPath(const std::string& host_name);
  // Whether `bytes` are to be taken for the compact version put in place
  // of the return after its original was kept: the list says so, or has
  // no line of the name at all (a line not yet written when a run was
  // cut short: the kept original is not taken for lost).
  bool IsCompactVersion(const std::string& host_name, std::span<const uint8_t> bytes);

  // Whether the kept original at `kept` holds `bytes`.
  bool IsKeptOriginal(const std::string& kept, std::span<const uint8_t> bytes);

  // Before the compact version is put in place of the return at `path`
  // (read just now as `id`, holding `original`): keeps the original unless
  // one is kept already, and records `compact` for it (with
  // `still_matches` false, that the kept one is not its original any
  // more). What it made is synced before it returns; the line is written
  // with the others of the run, at the end. 0, or the DOS error with
  // `*why` saying what failed; `*made`: this call kept the original.
  int Keep(std::string_view path, const std::string& host_name, const host::FileIdentity& id,
           std::span<const uint8_t> original, std::span<const uint8_t> compact, bool still_matches, bool* made,
           std::string* why);
  // Removes the kept original of `host_name` (one that Keep made this run,
  // when its return could not be rewritten after all).
  void Drop(const std::string& host_name);

 private:
  void ReadList();
  void WritePending();
  struct Listed {
    bool known = false;
    uint64_t size = 0;
    uint64_t sum = 0;
  };
  host::Dos& dos_;
  std::string source_;
  std::string folder_;  // host path, once found or made
  std::string last_host_path_;  // of the return HostNameOf named
  // The names in the folder (read once): true when known to be a regular
  // file, kept by this run.
  std::map<std::string, bool> names_;
  bool names_read_ = false;
  std::string pending_;  // this run's lines, not yet written
  bool looked_ = false;
  bool list_read_ = false;
  std::map<std::string, Listed> list_;
};

}  // namespace handover
