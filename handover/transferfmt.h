// The formats the three programs hand over to one another: the transfer
// parameter (program, source and target directory joined by commas), the
// transfer list "Transfer.ssn" (one bare 8.3 return name per line, CR LF)
// and the names of the three files of one return (ZUB "?US", Asc "?AS",
// VEP "?PR"). Each program applies its own name rule exactly as written
// here; the rules disagree for names whose base holds the letters "us".
//
// Transfer list layout: a plain text file, created anew by transfer in the
// current directory; each line is a return's file name as the directory
// search reports it (upper case, no drive or directory) ended by CR LF; no
// header, trailer or count. Readers take lines as a text file reader does:
// CR LF, a lone CR or a lone LF ends a line, Ctrl-Z (1Ah) ends the file, a
// last line without a line end still counts, and a line keeps at most 255
// characters (the rest of a longer line is skipped).
#pragma once
#include <vector>

#include "host/dos.h"
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace host {
class Dos;
class Runtime;
}  // namespace host

namespace handover {

struct ListStamp;

// Name of the transfer list in the current directory (as transfer and
// Asc2Vep spell it; Zub2Asc opens "Transfer.SSN", the same file).
inline constexpr std::string_view kTransferListName = "Transfer.ssn";

// ---- Transfer parameter ----------------------------------------------------

// program + "," + source + "," + target, no blanks added (cut to 255).
std::string BuildTransferParameter(std::string_view program, std::string_view source,
                                   std::string_view target);

// Where the commas of a transfer parameter are. Positions are 1-based and 0
// when there is no such comma.
struct TransferCommas {
  int count = 0;   // number of commas in the whole parameter
  int first = 0;   // position of the first comma, 0 if none
  int second = 0;  // position of the second comma, 0 if none
};
TransferCommas FindTransferCommas(std::string_view parameter);

// The three directories of a transfer parameter. Program and source keep
// their blanks; the target is trimmed of characters of code 32 and below.
// A non-empty part gets a backslash unless it ends in "\" or ":".
struct TransferDirectories {
  std::string program;  // ZUB program directory
  std::string source;   // ZUB returns
  std::string target;   // Asc files and VEP returns
  friend bool operator==(const TransferDirectories&, const TransferDirectories&) = default;
};

// The last components of `candidates` (host paths), at most three, and
// how many more: "Smith, smith" or "a, b, c and 2 more".
std::string CandidateNames(const std::vector<std::string>& candidates);
// The line that refuses a transfer parameter naming a directory that is
// ambiguous (several folders match it without regard to case, none
// exactly: host::Dos::Ambiguous); empty when none of the three is.
std::string AmbiguousDirectoryLine(host::Dos& dos, const TransferDirectories& dirs);

// How many commas a phase takes: phase 2 refuses anything but exactly two;
// phase 3 splits at the first two (with one comma, source and target stay
// empty; the target is all after the second, commas included).
enum class CommaRule { kExactlyTwo, kFirstTwo };

// Splits the parameter (cut to 255 characters) into its directories; an
// empty parameter gives three empty ones. False (and three empty
// directories) when the commas break `rule`.
bool ParseTransferParameter(std::string_view parameter, CommaRule rule, TransferDirectories* dirs);

// The longest directory, as the programs form it (with its closing "\"),
// that leaves room in a 255-character path for a 12-character name.
inline constexpr std::size_t kMaxDirectoryLength = 255 - 12;
// True when the directory, with a closing "\" added where the programs add
// one, is at most kMaxDirectoryLength characters long.
bool DirectoryFits(std::string_view directory);
// True when the whole parameter fits a 255-character string and each of
// its parts between the commas fits as a directory. Every phase refuses a
// parameter that does not fit ("Error directory names!") instead of
// cutting it.
bool TransferParameterFits(std::string_view parameter);

// ---- File names of one return ------------------------------------------------

// Every phase derives the names of a return's files by one rule: the last
// two characters of the ZUB name replaced ("NAME.1US" -> "NAME.1AS",
// "NAME.1PR"; a shorter name loses what it has).
std::string VepNameOf(std::string_view name);
std::string AscNameOf(std::string_view name);
std::string ZubNameOf(std::string_view name);
// The VEP path transfer checks for an existing return:
// TrimSpaces(target) + TrimSpaces(vep_name), cut to 255.
std::string VepPathOf(std::string_view target, std::string_view vep_name);

// What the phases make of one list line, by one rule: the line is trimmed
// of blanks (and control characters) and upper-cased (ASCII letters). An
// empty result is a blank line (no return). A bare DOS 8.3 name of at least
// 12 characters ending ".?US" is a return to convert; anything else (a
// drive or directory part, not an 8.3 name, not a ZUB return name, a base
// shorter than eight characters) is skipped, with the reason.
enum class ListLineKind { kBlank, kReturn, kSkipped };
struct ListLine {
  ListLineKind kind = ListLineKind::kBlank;
  std::string name;    // trimmed and upper-cased
  std::string reason;  // why a line is skipped
};
ListLine ClassifyListLine(std::string_view line);

// True when a list line names more than a bare file name (a drive or a
// directory part).
bool HasDirectoryPart(std::string_view list_line);

// The line written to standard output for a skipped list line.
std::string SkippedLineMessage(std::string_view list_line);

// ---- Transfer list ---------------------------------------------------------

// The bytes of one list line: name + CR LF.
std::string FormatListLine(std::string_view name);
// The lines of a transfer list's bytes (text-file rules, see above).
std::vector<std::string> ParseTransferList(std::string_view bytes);

// Writes the transfer list with the run time's automatic I/O check: any
// failing operation ends the program at once with the run-time error report
// (host::Runtime::RunError, error number and file name) -- no error box.
class TransferListWriter {
 public:
  TransferListWriter(host::Dos& dos, host::Runtime& runtime);
  ~TransferListWriter();  // closes a list still open (errors ignored)
  TransferListWriter(const TransferListWriter&) = delete;
  TransferListWriter& operator=(const TransferListWriter&) = delete;

  // Creates the file anew (an existing file is replaced).
  void Create(std::string_view path = kTransferListName);
  // One line: the name and CR LF.
  void WriteName(std::string_view name);
  void Close();
  bool is_open() const { return handle_ >= 0; }

 private:
  host::Dos& dos_;
  host::Runtime& runtime_;
  std::string path_;
  int handle_ = -1;
};

// Reads the transfer list with the automatic I/O check (a missing file or a
// failing read ends the program with the run-time error report; TryOpen
// answers "no list" instead for a list that cannot be opened), lines as
// ParseTransferList gives them. Opening reads the file through once, so that
// an unreadable list stops the run before anything is done, and takes its
// fingerprint on the way (the stamp of the records tied to it); the lines
// are then read one by one through a buffer of fixed size, so that memory
// does not grow with the length of the list.
class TransferListReader {
 public:
  TransferListReader(host::Dos& dos, host::Runtime& runtime);
  ~TransferListReader();
  TransferListReader(const TransferListReader&) = delete;
  TransferListReader& operator=(const TransferListReader&) = delete;

  void Open(std::string_view path = kTransferListName, ListStamp* stamp = nullptr);
  // False, with nothing said, when there is no list to open; a read that
  // fails still ends the program.
  bool TryOpen(std::string_view path = kTransferListName, ListStamp* stamp = nullptr);
  bool AtEnd() const { return !have_next_; }
  // The line ReadLine gives next (empty at the end).
  std::string_view Peek() const { return AtEnd() ? std::string_view() : std::string_view(next_); }
  // The next line (at most 255 characters); empty at the end.
  std::string ReadLine();
  void Close();

 private:
  // Opens and reads the list through: the DOS error of an open that fails.
  int OpenList(std::string_view path, ListStamp* stamp);
  // The byte at the read position (false at the end of the file).
  bool Current(char* c);
  // Reads the following line into next_.
  void Advance();
  host::Dos& dos_;
  host::Runtime& runtime_;
  std::string path_;
  int handle_ = -1;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool eof_ = false;
  bool have_next_ = false;
  std::string next_;
};

}  // namespace handover
