/*
 * Builds and parses the program, source and target directories passed as one comma-separated
 * parameter, derives the file names of a return, and writes and reads the list of returns. The
 * list goes through TransferListWriter as Create, WriteName per return, then Close; without Close
 * it is discarded. ParseTransferList and TransferListReader share TakeListLine, so a list in
 * memory and one on disk split into the same lines. ClassifyListLine then decides whether a line
 * names a return. Failures in writing or reading the list go to the runtime's RunError with the
 * path.
 */
#include "handover/transferfmt.h"

#include <algorithm>

#include "console/fileops.h"
#include "console/paths.h"
#include "console/strings.h"
#include "console/utility.h"
#include "handover/record.h"
#include "host/ascii.h"
#include "host/dos.h"
#include "host/runtime.h"

namespace handover {
namespace {

// Names, paths, the parameter and list lines read back are cut to this many bytes;
// TransferParameterFits refuses a longer parameter instead.
constexpr std::size_t kMaxText = 255;

// The last two characters replaced by `with` (a shorter name loses what it
// has).
std::string ReplaceLastTwo(std::string_view name, std::string_view with) {
  // Cut before the replacement, so the result stays within the limit too.
  std::string_view n = name.substr(0, kMaxText);
  std::string s(n.substr(0, n.size() >= 2 ? n.size() - 2 : 0));
  s.append(with);
  return s;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::string BuildTransferParameter(std::string_view program, std::string_view source,
                                   std::string_view target) {
  std::string p;
  p.append(program).append(",").append(source).append(",").append(target);
  // The target comes last, so it is the first part to lose characters.
  if (p.size() > kMaxText) p.resize(kMaxText);
  return p;
}

// Positions count from 1: for "A,B,C" first is 2, second is 4 and count is 2. Commas after the
// second only raise the count.
TransferCommas FindTransferCommas(std::string_view parameter) {
  TransferCommas c;
  for (std::size_t i = 0; i < parameter.size(); ++i) {
    if (parameter[i] != ',') continue;
    ++c.count;
    if (c.count == 1) c.first = static_cast<int>(i + 1);
    if (c.count == 2) c.second = static_cast<int>(i + 1);
  }
  return c;
}

bool ParseTransferParameter(std::string_view parameter, CommaRule rule, TransferDirectories* dirs) {
  *dirs = TransferDirectories();
  // No parameter at all is accepted under either rule and leaves the directories at their
  // defaults.
  if (parameter.empty()) return true;
  // Counts the commas of the whole parameter, while the positions used below come from the part
  // within the limit.
  if (rule == CommaRule::kExactlyTwo && FindTransferCommas(parameter).count != 2) return false;
  const std::string_view p = parameter.substr(0, kMaxText);
  const TransferCommas commas = FindTransferCommas(p);
  // A position of 1 means nothing stands before the comma, and the program directory keeps its
  // default.
  if (commas.first > 1) dirs->program = console::AppendBackslash(p.substr(0, commas.first - 1));
  // The target is kept even when the source between the commas is empty
  // (the current directory): phase 2 wrote the Asc files into it.
  if (commas.second > 0) {
    // In "C:\ZUB,,D:\VEP" the commas are at 7 and 8, so `between` is 0: the source stays at its
    // default and the target is still read from after position 8.
    const int between = commas.second - commas.first - 1;
    if (between > 0) dirs->source = console::AppendBackslash(p.substr(commas.first, between));
    dirs->target = console::TrimControl(p.substr(commas.second));
    // Tested after trimming, so a target that trims to nothing stays empty and gets no backslash.
    if (!dirs->target.empty()) dirs->target = console::AppendBackslash(dirs->target);
  }
  return true;
}

// Shows the last path component of up to three candidates: five give "a, b, c and 2 more".
std::string CandidateNames(const std::vector<std::string>& candidates) {
  std::string out;
  const size_t shown = std::min<size_t>(candidates.size(), 3);
  for (size_t i = 0; i < shown; ++i) {
    const std::string& c = candidates[i];
    const size_t cut = c.find_last_of('/');
    if (i > 0) out += ", ";
    out += cut == std::string::npos ? c : c.substr(cut + 1);
  }
  if (candidates.size() > shown) out += " and " + std::to_string(candidates.size() - shown) + " more";
  return out;
}

std::string AmbiguousDirectoryLine(host::Dos& dos, const TransferDirectories& dirs) {
  std::vector<std::string> candidates;
  // Only the first ambiguous directory is reported, in the order program, source, target.
  for (const std::string* d : {&dirs.program, &dirs.source, &dirs.target}) {
    if (!dos.Ambiguous(*d, &candidates)) continue;
    return "The directory " + *d + " is ambiguous: several folders match it without regard to case (" +
           CandidateNames(candidates) + "); rename all but one, or start from inside the one you mean";
  }
  return std::string();
}

bool DirectoryFits(std::string_view directory) {
  return console::AppendBackslash(directory).size() <= kMaxDirectoryLength &&
         directory.size() <= kMaxDirectoryLength;
}

// Checks the length of the parts between the commas, not how many there are; that is left to
// ParseTransferParameter.
bool TransferParameterFits(std::string_view parameter) {
  if (parameter.size() > kMaxText) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = parameter.find(',', start);
    const std::string_view part = parameter.substr(start, comma == std::string_view::npos
                                                              ? std::string_view::npos
                                                              : comma - start);
    if (!DirectoryFits(part)) return false;
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

// These three swap the last two characters without looking at them: 11111111.1US gives
// 11111111.1PR and 11111111.1AS. A name not ending in US is changed just the same.
std::string VepNameOf(std::string_view name) { return ReplaceLastTwo(name, "PR"); }
std::string AscNameOf(std::string_view name) { return ReplaceLastTwo(name, "AS"); }
std::string ZubNameOf(std::string_view name) { return ReplaceLastTwo(name, "US"); }

// Puts no backslash between the two, so `target` must already end in one, as
// ParseTransferParameter leaves it, or be empty.
std::string VepPathOf(std::string_view target, std::string_view vep_name) {
  std::string p(TrimBlanks(target));
  p.append(TrimBlanks(vep_name));
  if (p.size() > kMaxText) p.resize(kMaxText);
  return p;
}

ListLine ClassifyListLine(std::string_view line) {
  ListLine l;
  while (!line.empty() && static_cast<uint8_t>(line.front()) <= ' ') line.remove_prefix(1);
  while (!line.empty() && static_cast<uint8_t>(line.back()) <= ' ') line.remove_suffix(1);
  // Upper case first, so the comparison with US below also accepts a name typed in lower case.
  l.name = host::AsciiUpper(line);
  // A blank line keeps the default kind and gets no reason.
  if (l.name.empty()) return l;
  // Set ahead of the checks: a line is skipped unless it passes them all.
  l.kind = ListLineKind::kSkipped;
  const std::size_t n = l.name.size();
  if (HasDirectoryPart(l.name) || !host::IsValidDosName(l.name)) {
    l.reason = "not a bare return name";
  } else if (n < 4 || l.name[n - 4] != '.' || l.name[n - 2] != 'U' || l.name[n - 1] != 'S') {
    l.reason = "not a ZUB return name";
  } else if (n < 12) {
    // Eight characters, the dot and three more make 12; 1234567.1US has 11 and is refused here.
    l.reason = "not converted: the name has fewer than eight characters before the extension";
  } else {
    l.kind = ListLineKind::kReturn;
  }
  return l;
}

bool HasDirectoryPart(std::string_view list_line) {
  return list_line.find_first_of(":\\/") != std::string_view::npos;
}

std::string SkippedLineMessage(std::string_view list_line) {
  return "Skipped " + console::TrimSpaces(list_line) + ": not a bare file name";
}

std::string FormatListLine(std::string_view name) {
  std::string s(name);
  s.append("\r\n");
  return s;
}

namespace {

// One line of a list from a byte source (`at(&c)`: the byte at the read
// position, false at the end; `next()`: past it) into `*line`: a line ends
// at CR LF, CR or LF and keeps at most 255 characters; Ctrl-Z ends the
// list. False at the end of the list.
template <typename At, typename Next>
bool TakeListLine(At at, Next next, std::string* line) {
  line->clear();
  char c = 0;
  // Ctrl-Z counts as the end only at the start of a line. One that follows text ends that line but
  // is not stepped over, so the next call meets it here and returns false.
  if (!at(&c) || c == '\x1a') return false;
  while (at(&c) && c != '\r' && c != '\n' && c != '\x1a') {
    // Characters past the limit are still read, so they do not turn up as a line of their own.
    if (line->size() < kMaxText) line->push_back(c);
    next();
  }
  if (at(&c) && c == '\r') {
    next();
    // CR LF is taken as one line end; otherwise an empty line would appear after each name that
    // FormatListLine wrote.
    if (at(&c) && c == '\n') next();
  } else if (at(&c) && c == '\n') {
    next();
  }
  return true;
}

}  // namespace

std::vector<std::string> ParseTransferList(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  auto at = [&](char* c) {
    if (i >= bytes.size()) return false;
    *c = bytes[i];
    return true;
  };
  // Reused after being moved from, which works because TakeListLine clears it first.
  std::string line;
  while (TakeListLine(at, [&] { ++i; }, &line)) lines.push_back(std::move(line));
  return lines;
}

// ---- Writer ----------------------------------------------------------------

TransferListWriter::TransferListWriter(host::Dos& dos, host::Runtime& runtime)
    : dos_(dos), runtime_(runtime) {}

TransferListWriter::~TransferListWriter() {
  if (handle_ >= 0) dos_.Discard(handle_);  // never closed: no list
}

void TransferListWriter::Create(std::string_view path) {
  // A second Create without Close gives up the list begun before.
  if (handle_ >= 0) {
    dos_.Discard(handle_);
    handle_ = -1;
  }
  path_.assign(path);
  int h = -1;
  // A fresh file, put in place of the old list when closed.
  int rc = dos_.Open(path, host::OpenMode::kReplace, &h);
  if (rc != host::dos_error::kOk) runtime_.RunError(rc, path_);
  handle_ = h;
}

void TransferListWriter::WriteName(std::string_view name) {
  if (handle_ < 0) runtime_.RunError(host::dos_error::kFileNotOpen, path_);
  std::string line = FormatListLine(name);
  std::size_t put = 0;
  int rc = dos_.Write(handle_, line.data(), line.size(), &put);
  // A write can report success and still store fewer bytes than asked, as on a full disk; that
  // counts as a disk error.
  if (rc == host::dos_error::kOk && put != line.size()) rc = host::dos_error::kDiskWrite;
  if (rc != host::dos_error::kOk) runtime_.RunError(rc, path_);
}

void TransferListWriter::Close() {
  if (handle_ < 0) runtime_.RunError(host::dos_error::kFileNotOpen, path_);
  int h = handle_;
  // Given up before the call, so the destructor does not discard the same handle if closing fails.
  handle_ = -1;
  int rc = dos_.Close(h);
  if (rc != host::dos_error::kOk) runtime_.RunError(rc, path_);
}

// ---- Reader ----------------------------------------------------------------

namespace {
constexpr std::size_t kListBuffer = 65536;
}  // namespace

TransferListReader::TransferListReader(host::Dos& dos, host::Runtime& runtime)
    : dos_(dos), runtime_(runtime) {}

TransferListReader::~TransferListReader() { Close(); }

// Returns the reader to its unopened state and may be called repeatedly; OpenList and the
// destructor both rely on that.
void TransferListReader::Close() {
  if (handle_ >= 0) dos_.Close(handle_);
  handle_ = -1;
  buffer_.clear();
  buffer_.shrink_to_fit();
  pos_ = 0;
  eof_ = false;
  have_next_ = false;
  next_.clear();
}

void TransferListReader::Open(std::string_view path, ListStamp* stamp) {
  if (const int rc = OpenList(path, stamp); rc != host::dos_error::kOk) runtime_.RunError(rc, path_);
}

// False only when the list cannot be opened. A read error during the first pass still goes to
// RunError, as with Open.
bool TransferListReader::TryOpen(std::string_view path, ListStamp* stamp) {
  return OpenList(path, stamp) == host::dos_error::kOk;
}

int TransferListReader::OpenList(std::string_view path, ListStamp* stamp) {
  Close();
  path_.assign(path);
  int rc = dos_.Open(path, host::OpenMode::kRead, &handle_);
  if (rc != host::dos_error::kOk) {
    // Keeps a later Close from closing a handle that was never opened.
    handle_ = -1;
    return rc;
  }
  // The whole file once: a read that fails stops the run here.
  if (stamp != nullptr) *stamp = ListStamp();
  buffer_.resize(kListBuffer);
  for (;;) {
    std::size_t got = 0;
    rc = dos_.Read(handle_, buffer_.data(), buffer_.size(), &got);
    if (rc != host::dos_error::kOk || got == 0) break;
    // Covers the file's bytes to the end, including those after a Ctrl-Z that the line reader
    // never returns.
    if (stamp != nullptr) stamp->Add(std::string_view(buffer_.data(), got));
  }
  if (rc == host::dos_error::kOk) rc = dos_.Seek(handle_, 0);
  if (rc != host::dos_error::kOk) {
    Close();
    runtime_.RunError(rc, path_);
  }
  // The buffer still holds what the first pass left; emptied, it makes Current read from the start
  // of the file again.
  buffer_.clear();
  Advance();
  return host::dos_error::kOk;
}

// Gives the byte at the read position without moving past it, loading the next block when needed.
// A CR LF split between two blocks is therefore still seen as one line end.
bool TransferListReader::Current(char* c) {
  if (pos_ >= buffer_.size()) {
    if (eof_ || handle_ < 0) return false;
    buffer_.resize(kListBuffer);
    std::size_t got = 0;
    const int rc = dos_.Read(handle_, buffer_.data(), buffer_.size(), &got);
    if (rc != host::dos_error::kOk) {
      const std::string path = path_;
      Close();
      runtime_.RunError(rc, path);
    }
    // Cut to what was read, so that reaching its size means the block is used up. A short block is
    // not the end of the file; only a read of 0 bytes is.
    buffer_.resize(got);
    pos_ = 0;
    if (got == 0) {
      eof_ = true;
      return false;
    }
  }
  *c = buffer_[pos_];
  return true;
}

// Keeps one line read ahead, with have_next_ telling whether there is one.
void TransferListReader::Advance() {
  have_next_ = TakeListLine([this](char* c) { return Current(c); }, [this] { ++pos_; }, &next_);
}

std::string TransferListReader::ReadLine() {
  // At the end the result looks like a blank line, so callers need AtEnd to tell the two apart.
  if (AtEnd()) return std::string();
  std::string line = std::move(next_);
  Advance();
  return line;
}

}  // namespace handover
