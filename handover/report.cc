#include "handover/report.h"

#include "handover/transferfmt.h"
#include "host/codepage.h"

namespace handover {
namespace {

constexpr int kColumns = 80;
constexpr size_t kFlushAt = 32768;

// The host's own bytes of a name as UTF-8: valid characters kept, any other
// byte as U+FFFD.
std::string HostText(std::string_view bytes) {
  std::string out;
  while (!bytes.empty()) {
    char32_t u = 0;
    const int n = host::DecodeUtf8(bytes, &u);
    if (n > 0) {
      out.append(bytes.substr(0, static_cast<size_t>(n)));
      bytes.remove_prefix(static_cast<size_t>(n));
    } else {
      host::AppendUtf8(&out, 0xFFFD);
      bytes.remove_prefix(1);
    }
  }
  return out;
}

std::string NameText(const ReportRow& row) {
  return row.name_is_host ? HostText(row.zub_file) : host::Cp437TextToUtf8(row.zub_file);
}

std::string Quote(std::string_view utf8) {
  const bool quote = utf8.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!utf8.empty() && (utf8.front() == ' ' || utf8.back() == ' '));
  if (!quote) return std::string(utf8);
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// One printable line of a paragraph: code page 437 shown as UTF-8 (other
// control bytes as their glyphs, which a printer and a terminal show
// without acting on them).
void PutLine(std::string_view pad, std::string_view cp437, std::string* out) {
  out->append(pad);
  out->append(host::Cp437ToUtf8(cp437));
  out->append("\r\n");
}

// A paragraph in lines of at most 80 columns, broken at blanks (a word
// longer than a line is cut); continuation lines are indented by `pad`.
void WrapParagraph(std::string_view text, std::string_view pad, std::string* out) {
  bool first = true;
  for (;;) {
    const size_t room = static_cast<size_t>(kColumns) - (first ? 0 : pad.size());
    if (text.size() <= room) {
      PutLine(first ? "" : pad, text, out);
      return;
    }
    // The line ends at the last blank that leaves a word on it.
    const size_t lead = text.find_first_not_of(' ');
    size_t cut = text.rfind(' ', room);
    if (cut == std::string_view::npos || lead == std::string_view::npos || cut <= lead) cut = room;
    std::string_view line = text.substr(0, cut);
    while (line.size() > lead && line.back() == ' ') line.remove_suffix(1);
    PutLine(first ? "" : pad, line, out);
    text.remove_prefix(cut);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (text.empty()) return;
    first = false;
  }
}

// Printable lines of at most 80 columns; a line end inside the text (CR,
// LF or CR LF) ends a line.
void Wrap(std::string_view cp437, int indent, std::string* out) {
  const std::string pad(static_cast<size_t>(indent), ' ');
  size_t start = 0;
  do {
    size_t end = cp437.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = cp437.size();
    WrapParagraph(cp437.substr(start, end - start), pad, out);
    if (end < cp437.size() && cp437[end] == '\r' && end + 1 < cp437.size() && cp437[end + 1] == '\n') ++end;
    start = end + 1;
  } while (start < cp437.size());
}

std::string Amount(int32_t v) { return std::to_string(v); }

std::string ValueLine(const NamedValue& v) {
  std::string s = "      " + v.form_name + " copy " + std::to_string(v.copy) + " " + v.line_name + ": ";
  return s + v.value;
}

}  // namespace

std::string CsvField(std::string_view cp437) { return Quote(host::Cp437TextToUtf8(cp437)); }

ReportRow RowOf(const Entry& e) {
  ReportRow row;
  row.zub_file = e.name;
  row.name_is_host = e.kind == Entry::kNotListed;
  row.outcome = e.outcome;
  row.reason = e.reason;
  if (e.kind != Entry::kNotListed && e.outcome != Outcome::kSkipped) row.vep_file = VepNameOf(e.name);
  return row;
}

std::string CsvRow(const ReportRow& r) {
  std::string s = Quote(NameText(r));
  s += ',' + CsvField(r.vep_file);
  s += ',' + std::string(OutcomeName(r.outcome));
  if (r.outcome == Outcome::kTransferred) {
    s += ',' + CsvField(r.taxpayer) + ',' + CsvField(r.ssn) + ',' + CsvField(r.filing_status);
    s += ',' + std::to_string(r.carried) + ',' + std::to_string(r.left_behind.size()) + ',' +
         std::to_string(r.dropped.size());
    s += ',' + Amount(r.agi) + ',' + Amount(r.tax) + ',' + Amount(r.refund) + ',' + Amount(r.owed);
  } else {
    s += ",,,,,,,,,,";
  }
  s += ',' + CsvField(r.reason);
  // original, to_reenter, also_in_vep, not_carried: not filled yet.
  s += ",,,,";
  return s;
}

Report::~Report() { Abandon(); }

bool Report::Begin(const ReportHeading& heading) {
  Abandon();
  heading_ = heading;
  counts_ = {};
  with_values_ = 0;
  values_ = 0;
  const std::string_view names[2] = {kCsvReportName, kTextReportName};
  for (int i = 0; i < 2 && error_ == 0; ++i) {
    error_ = dos_.Open(names[i], host::OpenMode::kReplacePrivate, &handle_[i]);
    if (error_ != 0) handle_[i] = -1;
  }
  if (error_ != 0) {
    // The create's own error: a full disk (or no inodes left) is 101.
    Abandon();
    return false;
  }
  Put(0, kCsvHeader);
  Put(0, "\r\n");
  return true;
}

void Report::Put(int which, std::string_view text) {
  if (handle_[which] < 0 || error_ != 0) return;
  buffer_[which].append(text);
  if (buffer_[which].size() >= kFlushAt) Flush(which);
}

void Report::Flush(int which) {
  if (handle_[which] < 0 || error_ != 0 || buffer_[which].empty()) return;
  size_t put = 0;
  error_ = dos_.Write(handle_[which], buffer_[which].data(), buffer_[which].size(), &put);
  if (error_ == 0 && put != buffer_[which].size()) error_ = host::dos_error::kDiskWrite;
  buffer_[which].clear();
}

void Report::Add(const ReportRow& r) {
  ++counts_[static_cast<int>(r.outcome)];
  const bool transferred = r.outcome == Outcome::kTransferred;
  const size_t to_enter = transferred ? r.left_behind.size() + r.dropped.size() : 0;
  if (to_enter > 0) {
    ++with_values_;
    values_ += static_cast<int64_t>(to_enter);
  }
  Put(0, CsvRow(r));
  Put(0, "\r\n");

  std::string t;
  std::string head = r.name_is_host ? std::string() : r.zub_file;
  std::string title = r.vep_file.empty() ? std::string() : " -> " + r.vep_file;
  title += ": " + std::string(OutcomeName(r.outcome));
  if (r.name_is_host) {
    // A host name has no code page 437 form: it goes out as it is, its
    // control bytes (a line end in a name) as their glyphs.
    for (const char c : HostText(r.zub_file)) {
      if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F)
        t += host::Cp437ToUtf8(std::string_view(&c, 1));
      else
        t += c;
    }
    Wrap(title, 4, &t);
  } else {
    Wrap(head + title, 4, &t);
  }
  if (transferred) {
    Wrap("    Taxpayer: " + r.taxpayer + "   SSN: " + r.ssn + "   Filing status: " + r.filing_status, 6, &t);
    Wrap("    AGI " + Amount(r.agi) + "   Tax " + Amount(r.tax) + "   Refund " + Amount(r.refund) +
             "   Owed " + Amount(r.owed) + "   Values carried: " + std::to_string(r.carried),
         6, &t);
    if (!r.left_behind.empty()) {
      Wrap("    Left behind (" + std::to_string(r.left_behind.size()) + "), to re-enter:", 6, &t);
      for (const NamedValue& v : r.left_behind) Wrap(ValueLine(v), 8, &t);
    }
    if (!r.dropped.empty()) {
      Wrap("    Dropped (" + std::to_string(r.dropped.size()) + "), to re-enter:", 6, &t);
      for (const NamedValue& v : r.dropped) Wrap(ValueLine(v), 8, &t);
    }
    if (!r.cut_texts.empty()) {
      Wrap("    Texts that arrived cut:", 6, &t);
      for (const CutText& c : r.cut_texts)
        Wrap("      " + c.where + ": \"" + c.whole + "\" holds \"" + c.held + "\"", 8, &t);
    }
  }
  if (!r.reason.empty()) Wrap("    Reason: " + r.reason, 6, &t);
  Put(1, t);
}

std::string Report::SummaryLine() const { return Counts() + ": see " + std::string(kTextReportName); }

std::string Report::NotWrittenLine() const {
  uint8_t attr = 0;
  const bool earlier = dos_.GetAttr(kTextReportName, &attr) == host::dos_error::kOk;
  return Counts() + ": the report was not written (" +
         (earlier ? "the " + std::string(kTextReportName) + " in place is an earlier run's)"
                  : "there is no " + std::string(kTextReportName) + ")");
}

int Report::FinishAndSay(host::Runtime& runtime) {
  if (Finish()) {
    runtime.WriteLine(SummaryLine());
    return ExitCode();
  }
  if (error_ != 0)
    runtime.WriteLine("The transfer report could not be written (DOS error " + std::to_string(error_) + ")");
  runtime.WriteLine(NotWrittenLine());
  return 1;
}

std::string Report::Counts() const {
  int total = 0;
  for (int i = 0; i < kOutcomeCount; ++i)
    if (static_cast<Outcome>(i) != Outcome::kNotListed) total += counts_[i];
  std::string s = "Transferred " + std::to_string(count(Outcome::kTransferred)) + " of " +
                  std::to_string(total) + (total == 1 ? " return" : " returns");
  std::string others;
  for (int i = 0; i < kOutcomeCount; ++i) {
    const auto o = static_cast<Outcome>(i);
    if (o == Outcome::kTransferred || counts_[i] == 0) continue;
    if (!others.empty()) others += ", ";
    others += std::to_string(counts_[i]) + " " + std::string(OutcomeName(o));
  }
  if (!others.empty()) s += " (" + others + ")";
  if (with_values_ > 0)
    s += "; " + std::to_string(with_values_) + (with_values_ == 1 ? " has" : " have") +
         " values to re-enter (" + std::to_string(values_) + (values_ == 1 ? " value)" : " values)");
  return s;
}

int Report::ExitCode() const {
  for (int i = 0; i < kOutcomeCount; ++i) {
    const auto o = static_cast<Outcome>(i);
    if (o == Outcome::kTransferred || o == Outcome::kDeclined || o == Outcome::kNotListed) continue;
    if (counts_[i] > 0) return 1;
  }
  return 0;
}

bool Report::Finish() {
  if (handle_[0] < 0 || handle_[1] < 0) {
    Abandon();
    return false;
  }
  Flush(0);
  Flush(1);
  // The printable report: its head (with the counts known only now), then
  // the body streamed so far, copied over in pieces.
  int out = -1;
  if (error_ == 0) error_ = dos_.Open(kTextReportName, host::OpenMode::kReplacePrivate, &out);
  if (error_ == 0) {
    std::string h;
    Wrap("ZUB TO VEP TRANSFER REPORT", 2, &h);
    Wrap("Date and time:         " + heading_.date, 23, &h);
    Wrap("ZUB program directory: " + heading_.program_dir, 23, &h);
    Wrap("Source directory:      " + heading_.source_dir, 23, &h);
    Wrap("Target directory:      " + heading_.target_dir, 23, &h);
    h += "\r\n";
    Wrap(SummaryLine(), 2, &h);
    for (int i = 0; i < kOutcomeCount; ++i) {
      if (counts_[i] == 0) continue;
      std::string n(OutcomeName(static_cast<Outcome>(i)));
      n.resize(14, ' ');
      h += "  " + n + std::to_string(counts_[i]) + "\r\n";
    }
    h += "\r\nReturns, in the order they were taken:\r\n\r\n";
    size_t put = 0;
    error_ = dos_.Write(out, h.data(), h.size(), &put);
    if (error_ == 0 && put != h.size()) error_ = host::dos_error::kDiskWrite;
  }
  if (error_ == 0) error_ = dos_.Seek(handle_[1], 0);
  std::string chunk(65536, '\0');
  while (error_ == 0) {
    size_t got = 0;
    error_ = dos_.Read(handle_[1], chunk.data(), chunk.size(), &got);
    if (error_ != 0 || got == 0) break;
    size_t put = 0;
    error_ = dos_.Write(out, chunk.data(), got, &put);
    if (error_ == 0 && put != got) error_ = host::dos_error::kDiskWrite;
  }
  // Both files are complete and on the disk before either is put in place:
  // a failure of either leaves the previous pair as it was. The printable
  // report goes first; its date line names the run of the CSV beside it.
  if (error_ == 0) error_ = dos_.Sync(handle_[0]);
  if (error_ == 0) error_ = dos_.Sync(out);
  if (out >= 0) {
    const int rc = error_ == 0 ? dos_.Close(out) : dos_.Discard(out);
    if (error_ == 0) error_ = rc;
  }
  const int rc = error_ == 0 ? dos_.Close(handle_[0]) : dos_.Discard(handle_[0]);
  if (error_ == 0) error_ = rc;
  dos_.Discard(handle_[1]);  // the body, copied
  handle_ = {-1, -1};
  return error_ == 0;
}

void Report::Abandon() {
  for (int i = 0; i < 2; ++i) {
    if (handle_[i] >= 0) dos_.Discard(handle_[i]);
    handle_[i] = -1;
    buffer_[i].clear();
  }
}

}  // namespace handover
