#include "handover/transferfmt.h"

#include "console/fileops.h"
#include "console/paths.h"
#include "console/strings.h"
#include "console/utility.h"
#include "host/ascii.h"
#include "host/dos.h"
#include "host/runtime.h"

namespace handover {
namespace {

constexpr std::size_t kMaxText = 255;

// The last two characters replaced by `with` (a shorter name loses what it
// has).
std::string ReplaceLastTwo(std::string_view name, std::string_view with) {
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
  if (p.size() > kMaxText) p.resize(kMaxText);
  return p;
}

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
  if (parameter.empty()) return true;
  if (rule == CommaRule::kExactlyTwo && FindTransferCommas(parameter).count != 2) return false;
  const std::string_view p = parameter.substr(0, kMaxText);
  const TransferCommas commas = FindTransferCommas(p);
  if (commas.first > 1) dirs->program = console::AppendBackslash(p.substr(0, commas.first - 1));
  // The target is kept even when the source between the commas is empty
  // (the current directory): phase 2 wrote the Asc files into it.
  if (commas.second > 0) {
    const int between = commas.second - commas.first - 1;
    if (between > 0) dirs->source = console::AppendBackslash(p.substr(commas.first, between));
    dirs->target = console::TrimControl(p.substr(commas.second));
    if (!dirs->target.empty()) dirs->target = console::AppendBackslash(dirs->target);
  }
  return true;
}

bool DirectoryFits(std::string_view directory) {
  return console::AppendBackslash(directory).size() <= kMaxDirectoryLength &&
         directory.size() <= kMaxDirectoryLength;
}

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

std::string VepNameOf(std::string_view name) { return ReplaceLastTwo(name, "PR"); }
std::string AscNameOf(std::string_view name) { return ReplaceLastTwo(name, "AS"); }
std::string ZubNameOf(std::string_view name) { return ReplaceLastTwo(name, "US"); }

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
  l.name = host::AsciiUpper(line);
  if (l.name.empty()) return l;
  l.kind = ListLineKind::kSkipped;
  const std::size_t n = l.name.size();
  if (HasDirectoryPart(l.name) || !host::IsValidDosName(l.name)) {
    l.reason = "not a bare return name";
  } else if (n < 4 || l.name[n - 4] != '.' || l.name[n - 2] != 'U' || l.name[n - 1] != 'S') {
    l.reason = "not a ZUB return name";
  } else if (n < 12) {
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

std::vector<std::string> ParseTransferList(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n && bytes[i] != '\x1a') {
    std::string line;
    while (i < n && bytes[i] != '\r' && bytes[i] != '\n' && bytes[i] != '\x1a') {
      if (line.size() < kMaxText) line.push_back(bytes[i]);
      ++i;
    }
    if (i < n && bytes[i] == '\r') {
      ++i;
      if (i < n && bytes[i] == '\n') ++i;
    } else if (i < n && bytes[i] == '\n') {
      ++i;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// ---- Writer ----------------------------------------------------------------

TransferListWriter::TransferListWriter(host::Dos& dos, host::Runtime& runtime)
    : dos_(dos), runtime_(runtime) {}

TransferListWriter::~TransferListWriter() {
  if (handle_ >= 0) dos_.Discard(handle_);  // never closed: no list
}

void TransferListWriter::Create(std::string_view path) {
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
  if (handle_ < 0) runtime_.RunError(console::io_error::kFileNotOpen, path_);
  std::string line = FormatListLine(name);
  std::size_t put = 0;
  int rc = dos_.Write(handle_, line.data(), line.size(), &put);
  if (rc == host::dos_error::kOk && put != line.size()) rc = host::dos_error::kDiskWrite;
  if (rc != host::dos_error::kOk) runtime_.RunError(rc, path_);
}

void TransferListWriter::Close() {
  if (handle_ < 0) runtime_.RunError(console::io_error::kFileNotOpen, path_);
  int h = handle_;
  handle_ = -1;
  int rc = dos_.Close(h);
  if (rc != host::dos_error::kOk) runtime_.RunError(rc, path_);
}

// ---- Reader ----------------------------------------------------------------

TransferListReader::TransferListReader(host::Dos& dos, host::Runtime& runtime)
    : dos_(dos), runtime_(runtime) {}

void TransferListReader::Open(std::string_view path) {
  std::string p(path);
  lines_.clear();
  next_ = 0;
  int h = -1;
  int rc = dos_.Open(path, host::OpenMode::kRead, &h);
  if (rc != host::dos_error::kOk) runtime_.RunError(rc, p);
  int64_t size = 0;
  rc = dos_.Size(h, &size);
  std::string bytes(rc == host::dos_error::kOk && size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  std::size_t got = 0;
  if (rc == host::dos_error::kOk && !bytes.empty()) {
    rc = dos_.Read(h, bytes.data(), bytes.size(), &got);
    if (rc == host::dos_error::kOk && got != bytes.size()) rc = host::dos_error::kDiskRead;
  }
  if (rc != host::dos_error::kOk) {
    dos_.Close(h);
    runtime_.RunError(rc, p);
  }
  dos_.Close(h);
  lines_ = ParseTransferList(bytes);
}

std::string TransferListReader::ReadLine() {
  if (AtEnd()) return std::string();
  return lines_[next_++];
}

}  // namespace handover
