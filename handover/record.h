// What the three programs hand to one another beside the transfer list:
// phase 1 records what only it knows (the returns declined at the overwrite
// question, the files named like returns that could not be listed) in
// "Transfer.ph1"; phase 2 records its outcome for every list line, with the
// identity of each Asc file it wrote and the values the transfer leaves
// behind, in "Transfer.ph2". Both records carry the fingerprint of the
// list they belong to, so that a phase started by hand on another list
// ignores a stale one. Owns the record format, its writer and its reader,
// and the outcomes of a return.
//
// Record layout: text lines ended by LF, fields separated by TAB, in each
// field the bytes below 20h, 7Fh and "%" written as "%" and two hex digits.
//   ZVRECORD 3 <list hash, 16 hex digits> <list size>   (first line)
//   R <run id>                                the run (second line, where named)
//   X <count>                                 temporary files of interrupted
//                                             runs removed so far (after the
//                                             lines above, when any were)
//   O <line>                                  a line for the report's opening
//                                             lines (after the above)
//   D <name>                                  a declined return
//   L <line number> <name> <outcome> <reason> <asc identity or -> <asc checksum or ->
//   V <L|D> <form name> <copy> <line> <line name> <value>   after an L
//   O <host path>                             the kept original, after an L
//   T <form> <line> <VEP form> <VEP line> <text>   a mapped text, after an L
//   N <name> <reason>                         a file that could not be listed
//   E                                         the end
// The asc identity is "device inode size seconds nanoseconds"; the asc
// checksum (16 hex digits) is the Checksum of the Asc file's bytes, which
// phase 2 writes without a data sync: phase 3 builds no return from an Asc
// file whose bytes no longer have it (changed, or lost in a crash). A
// record of the previous form ("ZVRECORD 2", L lines without the checksum,
// written by a phase 2 that synced each Asc file) is read with no checksum.
#pragma once
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos.h"

namespace handover {

inline constexpr std::string_view kPhase1RecordName = "Transfer.ph1";
inline constexpr std::string_view kPhase2RecordName = "Transfer.ph2";

// The line that stops a phase when a file handed over by name (the list,
// a record) is not a regular file (a FIFO, a device, a directory planted
// there): such a name is never read. Empty for a file or a missing name.
std::string NotAFileLine(host::Dos& dos, std::string_view name);

// FNV-1a, 64 bits, of `bytes`, continued from `hash`.
inline constexpr uint64_t kChecksumStart = 14695981039346656037ull;
uint64_t Checksum(std::string_view bytes, uint64_t hash = kChecksumStart);
inline uint64_t Checksum(std::span<const uint8_t> bytes, uint64_t hash = kChecksumStart) {
  return Checksum(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), hash);
}

// Fingerprint of a transfer list's bytes (their Checksum and the size).
struct ListStamp {
  uint64_t hash = kChecksumStart;
  uint64_t size = 0;
  void Add(std::string_view bytes);
  bool operator==(const ListStamp&) const = default;
};

enum class Outcome : uint8_t {
  kTransferred, kDeclined, kSkipped, kDamaged, kUnreadable, kFailed, kNotReached, kNotListed,
  kConverted,  // phase 2 wrote the Asc file; phase 3 is still to build the VEP return
};
inline constexpr int kOutcomeCount = 9;
std::string_view OutcomeName(Outcome outcome);
bool ParseOutcome(std::string_view name, Outcome* outcome);

// One value named so that a preparer can find it in the ZUB program.
struct NamedValue {
  std::string form_name;  // ZUB form name, or "form id N"
  int copy = 0;
  int line = 0;
  std::string line_name;  // "line N", or "line id N"
  std::string value;      // as taxdump prints it (code page 437)
};

// The whole ZUB text behind a mapped text value, and the VEP line it goes to.
struct MappedText {
  int form = 0;  // ZUB form and line (copy 1)
  int line = 0;
  int vep_form = 0;
  int vep_line = 0;
  std::string text;  // code page 437
};

struct Entry {
  enum Kind : uint8_t { kDeclined, kListLine, kNotListed };
  Kind kind = kListLine;
  int line_number = 0;  // list line, from 1 (kListLine)
  std::string name;     // the return's file name (a skipped line: the line, trimmed)
  Outcome outcome = Outcome::kNotReached;
  std::string reason;
  bool has_asc = false;  // kConverted: the Asc file phase 2 wrote
  host::FileIdentity asc;
  bool has_asc_sum = false;  // its bytes' Checksum (none in a record of the old form)
  uint64_t asc_sum = 0;
  std::vector<NamedValue> left_behind, dropped;
  std::vector<MappedText> texts;
  std::string original;  // host path of the ZUB return's kept original, when one is kept
};

// What a run did beside the returns, handed on to the phase that writes
// the report: the temporary files of interrupted runs it removed, and
// lines for the report's opening lines (files whose owner could not be
// kept).
struct RunNotes {
  int leftovers = 0;
  std::vector<std::string> lines;
};

// The report's line for a file of the VEP program directory (an options
// file, the system forms) whose owner or group a replace would not keep.
std::string OwnerNotKeptLine(std::string_view name);
// The part of a row's reason for a return whose owner (or group) could
// not be kept when it was replaced.
std::string OwnerNotKeptReason(bool owner, bool group);
// Adds to `notes` the line of each of `names` (in the current directory)
// whose owner a replace would not keep, once.
void NoteOwnersNotKept(host::Dos& dos, std::initializer_list<std::string_view> names, RunNotes* notes);

// Writes a record to a fresh private file beside its name that has no name
// until Finish puts it in place (a run that stops before leaves no record,
// or the previous one, and no temporary file). Errors are remembered;
// Finish then fails.
class RecordWriter {
 public:
  explicit RecordWriter(host::Dos& dos) : dos_(dos) {}
  ~RecordWriter();
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  // `run_id`: the run the record belongs to (none when empty); `notes`:
  // what the run did beside the returns so far (the X and O lines).
  bool Begin(std::string_view name, const ListStamp& stamp, std::string_view run_id = "",
             const RunNotes& notes = RunNotes());
  void Add(const Entry& entry);
  bool Finish();
  void Abandon();
  bool is_open() const { return handle_ >= 0; }
  int error() const { return error_; }

 private:
  void Put(const std::string& line);
  host::Dos& dos_;
  std::string name_;
  int handle_ = -1;
  int error_ = 0;
  std::string buffer_;
};

// Reads a record entry by entry (never the whole file at once).
class RecordReader {
 public:
  explicit RecordReader(host::Dos& dos) : dos_(dos) {}
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // False when the record is missing, unreadable, malformed or belongs to
  // another list.
  bool Open(std::string_view name, const ListStamp& stamp);
  // The next entry; false at the end (or at a malformed line).
  bool Next(Entry* entry);
  // The run the open record belongs to ("" when it names none).
  const std::string& run_id() const { return run_id_; }
  void Close();
  // The X and O lines (none without them).
  const RunNotes& notes() const { return notes_; }

 private:
  bool ReadLine(std::string* line);
  bool PeekLine(std::string** line);
  host::Dos& dos_;
  int handle_ = -1;
  std::string chunk_;
  size_t pos_ = 0;
  bool eof_ = false;
  bool have_peek_ = false;
  std::string peek_;
  bool with_sums_ = false;  // L lines carry the Asc file's checksum
  std::string run_id_;
  RunNotes notes_;
};

}  // namespace handover
