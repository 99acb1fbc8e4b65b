/*
 * Builds the transfer report in two forms at once, a CSV with a row per return and a printable
 * text. Begin opens three private files (the CSV, the detail, the returns that need attention) and
 * looks at the report an earlier run left. Add counts a row and streams its text through the
 * buffers, so the rows themselves are not kept. The counts are complete only at the end, so Finish
 * writes the head first and copies the two text parts behind it. The first error stays in error_,
 * turns later writes into nothing and makes Finish return false.
 */
#include "handover/report.h"

#include <algorithm>
#include <utility>

#include "console/utility.h"
#include "handover/reporttext.h"
#include "handover/transferfmt.h"
#include "host/codepage.h"

namespace handover {
namespace {

// Put appends first and compares afterwards, so a buffer can grow past this by the length of one
// text.
constexpr size_t kFlushAt = 32768;

// A name from the host goes through HostText, others are converted from code page 437.
// LookAtEarlier uses this column as its key, so Add has to look names up in the same UTF-8 form.
std::string NameText(const ReportRow& row) {
  return row.name_is_host ? HostText(row.zub_file) : host::Cp437TextToUtf8(row.zub_file);
}

std::string Amount(int32_t v) { return std::to_string(v); }

Para ValueLine(const NamedValue& v) {
  return Para("      ").Field(v.form_name + " copy " + std::to_string(v.copy) + " " + v.line_name, v.value);
}

// The reason of a row: its own, the run's (as given) and that the form
// calculations did not settle.
std::string FullReason(const ReportRow& r, std::string_view run_reason) {
  // The caller chooses how the run's reason reads: the CSV passes the full text, the printable
  // report a short reference to its head.
  std::string s = JoinReasons(r.reason, run_reason);
  if (r.outcome == Outcome::kTransferred && !r.settled)
    s = JoinReasons(s, "the form calculations did not settle after " + Count(r.passes, "pass", "passes") +
                           ": the amounts are not given");
  return s;
}

// The host directory a DOS directory resolves to, as an absolute path
// ("" when it cannot be resolved).
std::string HostDirOf(host::Dos& dos, std::string_view dir) {
  std::string host;
  // An empty directory stands for the current one.
  if (dos.Resolve(dir.empty() ? std::string_view(".") : dir, &host) != 0) return "";
  // A relative result is put behind the host path of the current directory: "./out" with the
  // current directory at "/srv/zub" becomes "/srv/zub/./out", and "/srv/zub/out" once the parts
  // are taken through the loop below.
  if (host.empty() || host.front() != '/') {
    std::string cwd, host_cwd;
    if (dos.CurrentDir(0, &cwd) != 0 || dos.Resolve(cwd, &host_cwd) != 0) return "";
    host = host_cwd + "/" + host;
  }
  // "." and ".." and empty parts taken out.
  std::vector<std::string_view> parts;
  std::string_view rest = host;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // ".." at the root has nothing to take away and is dropped. This works on the text alone;
      // the file system is not asked.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (std::string_view part : parts) out += "/" + std::string(part);
  if (out.empty()) out = "/";
  std::string cp437;
  // A path with no code page 437 form is returned in its host bytes.
  return host::HostToCp437(out, &cp437) ? cp437 : out;
}

}  // namespace

// For code page 437 text. Text that is already in host form goes through HostText and Quote
// instead, as CsvRow does for the original's path.
std::string CsvField(std::string_view cp437) { return Quote(host::Cp437TextToUtf8(cp437)); }

std::string FilingStatusWords(std::string_view code) {
  static constexpr std::string_view kWords[] = {"none marked", "single", "married filing jointly",
                                                "married filing separately", "head of household",
                                                "qualifying widow(er)"};
  // The check on length and range guards the index into kWords: "2" gives "married filing
  // jointly", while "7" or an empty code falls through to "not known (...)".
  if (code.size() == 1 && code[0] >= '0' && code[0] <= '5') return std::string(kWords[code[0] - '0']);
  return "not known (" + std::string(code) + ")";
}

// Decides both which rows enter the attention part and, through attention_, the exit code. A row
// still at kConverted counts as well, since its VEP return was not built.
bool NeedsAttention(Outcome o) { return o != Outcome::kTransferred && o != Outcome::kDeclined; }

// Fills what an Entry can tell. The entry's left_behind and dropped values are not copied, so
// those members of the row keep their defaults here.
ReportRow RowOf(const Entry& e) {
  ReportRow row;
  row.zub_file = e.name;
  row.name_is_host = e.kind == Entry::kNotListed;
  row.outcome = e.outcome;
  // A return not reached waits for the run's reason.
  (e.outcome == Outcome::kNotReached ? row.run_reason : row.reason) = e.reason;
  row.original = e.original;
  // A skipped line or an unlisted file gets no VEP name; PutTitle then leaves out the arrow.
  if (e.kind != Entry::kNotListed && e.outcome != Outcome::kSkipped) row.vep_file = VepNameOf(e.name);
  // The taxpayer's names as the ZUB return holds them (the texts that go
  // to VEP form 2 lines 3 and 1).
  std::string first, last;
  for (const MappedText& t : e.texts) {
    if (t.vep_form != 2) continue;
    if (t.vep_line == 3) first = console::TrimSpaces(t.text);
    if (t.vep_line == 1) last = console::TrimSpaces(t.text);
  }
  row.taxpayer = first.empty() || last.empty() ? first + last : first + " " + last;
  return row;
}

// Builds the row without its line end, which Add puts. The column order is a contract with
// LookAtEarlier, which reads the name at index 0, the outcome at 2 and the reason at 13 from the
// CSV of an earlier run.
std::string CsvRow(const ReportRow& r) {
  std::string s = Quote(NameText(r));
  s += ',' + CsvField(r.vep_file);
  s += ',' + std::string(OutcomeName(r.outcome));
  const bool transferred = r.outcome == Outcome::kTransferred;
  if (transferred) {
    s += ',' + CsvField(r.taxpayer) + ',' + CsvField(r.ssn) + ',' + CsvField(r.filing_status);
    s += ',' + std::to_string(r.carried) + ',' + std::to_string(r.left_behind.size()) + ',' +
         std::to_string(r.dropped.size());
    // Amounts that did not settle are left empty, so nobody adds them up; FullReason says why they
    // are missing.
    if (r.settled)
      s += ',' + Amount(r.agi) + ',' + Amount(r.tax) + ',' + Amount(r.refund) + ',' + Amount(r.owed);
    else
      s += ",,,,";
  } else {
    // Stands for the columns from taxpayer to amount owed, so that the reason keeps its index 13
    // in rows that were not transferred.
    s += ",,,,,,,,,,";
  }
  s += ',' + CsvField(FullReason(r, r.run_reason));
  s += ',' + Quote(HostText(r.original));
  if (transferred)
    s += ',' + std::to_string(r.left_behind.to_reenter.size()) + ',' +
         std::to_string(r.left_behind.also_in_vep.size()) + ',' + std::to_string(r.left_behind.not_carried.size());
  else
    s += ",,,";
  return s;
}

// After a Finish that ran through, the handles are -1 and this discards nothing; otherwise the
// private files go without taking the report names.
Report::~Report() { Abandon(); }

bool Report::Begin(const ReportHeading& heading) {
  Abandon();
  heading_ = heading;
  // Resolved now, although Head uses them only in Finish, so the report shows where the
  // directories led when the run began.
  host_dirs_ = {HostDirOf(dos_, heading.program_dir), HostDirOf(dos_, heading.source_dir),
                HostDirOf(dos_, heading.target_dir)};
  counts_ = {};
  with_values_ = 0;
  values_ = 0;
  attention_ = 0;
  run_reasons_.clear();
  notes_.clear();
  // Index 0 is the CSV, 1 the detail of every return, 2 the returns that need attention. The last
  // two borrow the text report's name for their private files, but they end in Discard and so do
  // not take it.
  const std::string_view names[kFiles] = {kCsvReportName, kTextReportName, kTextReportName};
  for (int i = 0; i < kFiles && error_ == 0; ++i) {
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
  // The new files do not have the report names yet, so what is found under them is still the
  // earlier run's.
  LookAtEarlier();
  return true;
}

namespace {

// The fields of one CSV line (RFC 4180), the line end taken off.
std::vector<std::string> CsvFields(std::string_view line) {
  // Starts with one empty field, so an empty line gives one field and n commas outside quotes give
  // n + 1.
  std::vector<std::string> out(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // A doubled quote inside quotes is one quote character, and the second is skipped: "a
      // ""b""",c gives the fields a "b" and c.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        out.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        out.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// Add writes this in front of a file name and LookAtEarlier cuts it off again in a later run. With
// other words, the reasons in reports already on disk would no longer be recognized.
constexpr std::string_view kKeptPrefix = "moved by an earlier run: its report is kept as ";

}  // namespace

// Chooses the name under which the standing report will be kept (earlier_base_) and learns which
// returns it moved (moved_by_). Either may stay empty: without a base KeepEarlier does nothing,
// and without entries Add leaves declined rows as given.
void Report::LookAtEarlier() {
  earlier_base_.clear();
  moved_by_.clear();
  uint8_t attr = 0;
  const bool have_txt = dos_.GetAttr(kTextReportName, &attr) == host::dos_error::kOk;
  const bool have_csv = dos_.GetAttr(kCsvReportName, &attr) == host::dos_error::kOk;
  if (!have_txt && !have_csv) return;
  // The date line of a report this system wrote, else the time the file
  // was last changed.
  std::string head;
  bool ours = false;
  int h = -1;
  if (have_txt && dos_.Open(kTextReportName, host::OpenMode::kRead, &h) == host::dos_error::kOk) {
    // The title, date and target directory stand at the top of the report, so its first 4096 bytes
    // are read and not the rest.
    head.resize(4096);
    size_t got = 0;
    if (dos_.Read(h, head.data(), head.size(), &got) != host::dos_error::kOk) got = 0;
    head.resize(got);
    dos_.Close(h);
    ours = head.starts_with("ZUB TO VEP TRANSFER REPORT");
  }
  std::string when;
  if (const size_t at = head.find("Date and time:"); ours && at != std::string::npos) {
    // 14 is the length of "Date and time:"; the blanks that align the column are skipped, and the
    // 19 characters after them are the value.
    const size_t v = head.find_first_not_of(' ', at + 14);
    if (v != std::string::npos) when = head.substr(v, 19);
  }
  if (when.size() != 19) {
    host::FileIdentity id;
    if (dos_.Identify(have_txt ? kTextReportName : kCsvReportName, &id) != host::dos_error::kOk) return;
    when = host::LocalDateTime(id.mtime_sec);
  }
  std::string stamp;
  for (char c : when)
    if (c >= '0' && c <= '9') stamp += c;
  // 19 characters that include 14 digits pass. The digits are then split eight and six, with a
  // hyphen between them.
  if (stamp.size() != 14) return;
  stamp = stamp.substr(0, 8) + "-" + stamp.substr(8);
  // The first try has no suffix, the second ends in "-2". A base is taken only if neither its .csv
  // nor its .txt is there, so the kept pair shares one name.
  for (int n = 1; n < 1000 && earlier_base_.empty(); ++n) {
    const std::string base = "Transfer-" + stamp + (n > 1 ? "-" + std::to_string(n) : "");
    if (dos_.GetAttr(base + ".csv", &attr) != host::dos_error::kOk &&
        dos_.GetAttr(base + ".txt", &attr) != host::dos_error::kOk)
      earlier_base_ = base;
  }
  // The returns the earlier run moved into this run's target directory.
  const size_t t = head.find("Target directory:");
  if (!ours || t == std::string::npos || !have_csv || earlier_base_.empty()) return;
  // 17 is the length of "Target directory:". The directory is compared as text with the one given
  // for this run, because returns moved to another target say nothing about the declined ones
  // here.
  const size_t v = head.find_first_not_of(' ', t + 17);
  const size_t e = head.find("\r\n", v);
  if (v == std::string::npos || e == std::string::npos ||
      head.substr(v, e - v) != host::Cp437TextToUtf8(heading_.target_dir))
    return;
  host::FileKind kind{};
  int64_t size = 0;
  std::vector<uint8_t> bytes;
  // Asks for at most 64 MiB (64 << 20 bytes). If the read fails, the run goes on without the
  // knowledge of earlier moves.
  if (dos_.ReadWholeFile(kCsvReportName, int64_t{64} << 20, &kind, &size, &bytes) != host::dos_error::kOk) return;
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The name the CSV will have once KeepEarlier has run in Finish; at this point no such file
  // exists yet.
  const std::string kept = earlier_base_ + ".csv";
  bool first = true;
  while (!text.empty()) {
    size_t end = text.find("\r\n");
    if (end == std::string_view::npos) end = text.size();
    const std::vector<std::string> f = CsvFields(text.substr(0, end));
    // The last line may lack its CR LF; end + 2 would then lie past the text, hence the minimum.
    text.remove_prefix(std::min(text.size(), end + 2));
    // Passes over the header line and rows too short to have the reason at index 13.
    if (first || f.size() < 14) {
      first = false;
      continue;
    }
    // A return declined in the earlier run keeps pointing at the run that moved it. If run 1 moved
    // it and run 2 declined it with "kept as" and run 1's file, run 3 takes that name from run 2's
    // reason and not the name of run 2's CSV.
    if (f[2] == OutcomeName(Outcome::kTransferred)) moved_by_[f[0]] = kept;
    else if (f[2] == OutcomeName(Outcome::kDeclined) && f[13].starts_with(kKeptPrefix))
      moved_by_[f[0]] = f[13].substr(kKeptPrefix.size());
  }
}

// Gives the standing files a second name; the first stays until Close puts the new file there. One
// of the two may be missing. Another error goes back to Finish, which then discards the new files.
int Report::KeepEarlier() {
  if (earlier_base_.empty()) return host::dos_error::kOk;
  for (const auto& [name, ext] : {std::pair{kTextReportName, ".txt"}, std::pair{kCsvReportName, ".csv"}}) {
    const int rc = dos_.LinkNoReplace(name, earlier_base_ + ext);
    if (rc != host::dos_error::kOk && rc != host::dos_error::kFileNotFound) return rc;
  }
  return host::dos_error::kOk;
}

// Does nothing after an error or without an open file, so callers need not check each call; Finish
// gives the result.
void Report::Put(int which, std::string_view text) {
  if (handle_[which] < 0 || error_ != 0) return;
  buffer_[which].append(text);
  if (buffer_[which].size() >= kFlushAt) Flush(which);
}

void Report::Flush(int which) {
  if (handle_[which] < 0 || error_ != 0 || buffer_[which].empty()) return;
  size_t put = 0;
  error_ = dos_.Write(handle_[which], buffer_[which].data(), buffer_[which].size(), &put);
  // A short write without an error code is made an error here, or a cut report would pass as
  // complete.
  if (error_ == 0 && put != buffer_[which].size()) error_ = host::dos_error::kDiskWrite;
  buffer_[which].clear();
}

namespace {

// The first line of a return's entry: its names and the outcome.
void PutTitle(const ReportRow& r, std::string* t) {
  // With a VEP name the title reads "name -> VEP name: outcome"; without one, for example
  // "22222222.1US: skipped".
  std::string title = r.vep_file.empty() ? std::string() : " -> " + r.vep_file;
  title += ": " + std::string(OutcomeName(r.outcome));
  if (r.name_is_host) {
    // A host name has no code page 437 form: it goes out as it is, its
    // control bytes (a line end in a name) as their glyphs.
    for (const char c : HostText(r.zub_file)) {
      // The cast matters where char is signed: a UTF-8 byte from 80h up would be negative, count
      // as less than 20h and be taken for a control byte.
      if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F)
        *t += host::Cp437ToUtf8(std::string_view(&c, 1));
      else
        *t += c;
    }
    Wrap(title, 4, t);
  } else {
    Wrap(r.zub_file + title, 4, t);
  }
}

void PutValues(std::string_view heading, const std::vector<NamedValue>& values, std::string* t) {
  if (values.empty()) return;
  Wrap("    " + std::string(heading) + " (" + std::to_string(values.size()) + "):", 6, t);
  for (const NamedValue& v : values) Wrap(ValueLine(v), 8, t);
}

// The values of forms and copies the transfer carries nothing from.
void PutNotCarried(const std::vector<NamedValue>& values, std::string* t) {
  if (values.empty()) return;
  Wrap("    Not carried by the transfer (" + std::to_string(values.size()) + "):", 6, t);
  // Summarised per form and copy (the values lie form by form), the
  // values beneath.
  for (size_t i = 0; i < values.size();) {
    // Finds the end of the run of values with the same form and copy. Three values of copy 2 give
    // j - i = 3: one summary line and three lines beneath. Only neighbours are grouped, so the
    // order of the list matters.
    size_t j = i;
    while (j < values.size() && values[j].form_name == values[i].form_name &&
           values[j].copy == values[i].copy)
      ++j;
    const NamedValue& v = values[i];
    Wrap(Para("      ").Field(v.form_name + " copy " + std::to_string(v.copy),
                              Count(j - i, "value", "values") + "; the transfer carries nothing from this " +
                                  (v.copy == 1 ? "form" : "copy")),
         8, t);
    // Moves i on to j, which is also the step of the outer loop.
    for (; i < j; ++i)
      Wrap(Para("        ").Field(values[i].line_name, values[i].value), 10, t);
  }
}

// What the printable report tells of a transferred return beyond its title.
void PutTransferred(const ReportRow& r, std::string* t) {
  Wrap(Para("    ")
           .Field("Taxpayer", r.taxpayer)
           .Add("   ")
           .Field("SSN", r.ssn)
           .Add("   ")
           .Field("Filing status", FilingStatusWords(r.filing_status)),
       6, t);
  Para figures("    ");
  figures.Field("AGI", Amount(r.agi))
      .Add("   ")
      .Field("Tax", Amount(r.tax))
      .Add("   ")
      .Field("Refund", Amount(r.refund))
      .Add("   ")
      .Field("Owed", Amount(r.owed));
  // The closing parenthesis is part of the words handed to Count, so it follows the number and the
  // right form of "pass".
  if (!r.settled) figures.Add("   (not settled after " + Count(r.passes, "pass)", "passes)"));
  figures.Add("   ").Field("Values carried", std::to_string(r.carried));
  Wrap(figures, 6, t);
  const LeftBehind& left = r.left_behind;
  PutNotCarried(left.not_carried, t);
  if (!left.also_in_vep.empty()) {
    Wrap("    Also in the VEP return (" + std::to_string(left.also_in_vep.size()) + "):", 6, t);
    for (const FoundValue& f : left.also_in_vep)
      Wrap(ValueLine(f.value).Add(", on VEP form " + std::to_string(f.vep_form) + " copy " +
                                  std::to_string(f.vep_copy) + " line " + std::to_string(f.vep_line)),
           8, t);
  }
  PutValues("To re-enter", left.to_reenter, t);
  if (!r.dropped.empty()) {
    // Not counted as values to re-enter: the ZUB program never showed
    // most of them (unknown forms and lines, system forms).
    PutValues("Dropped by the rewrite", r.dropped, t);
    // The second wording is for rows with a kept original; without one, the user's own backup is
    // the place to look.
    Wrap(r.original.empty()
             ? "    The ZUB return no longer holds them; your backup copy of it as it was before the run does."
             : "    The ZUB return no longer holds them; its original, kept in ORIGINAL, does.",
         6, t);
  }
  if (!r.cut_texts.empty()) {
    Wrap("    Texts that arrived cut:", 6, t);
    for (const CutText& c : r.cut_texts)
      Wrap(Para("      ").Field(c.where, "\"" + c.whole + "\" holds \"" + c.held + "\""), 8, t);
  }
}

}  // namespace

std::string Report::RunReasonRef(const ReportRow& r) const {
  if (r.run_reason.empty()) return "";
  // Numbered in the order first met: the first has no number.
  const auto n = std::find(run_reasons_.begin(), run_reasons_.end(), r.run_reason) - run_reasons_.begin();
  // Index 1 reads "(see above, 2)". Head numbers its "The run stopped" lines by the same rule, so
  // the two must change together.
  return n == 0 ? "the run stopped (see above)" : "the run stopped (see above, " + std::to_string(n + 1) + ")";
}

void Report::AddAttention(const ReportRow& r) {
  ++attention_;
  // Has to come before RunReasonRef is called below, which looks up the reason's position in
  // run_reasons_. A reason shared by many rows is stored once.
  if (!r.run_reason.empty() &&
      std::find(run_reasons_.begin(), run_reasons_.end(), r.run_reason) == run_reasons_.end())
    run_reasons_.push_back(r.run_reason);
  std::string t;
  PutTitle(r, &t);
  if (!r.taxpayer.empty()) Wrap(Para("    ").Field("Taxpayer", r.taxpayer), 6, &t);
  const std::string why = JoinReasons(r.reason, RunReasonRef(r));
  if (!why.empty()) Wrap(Para("    ").Field("Reason", why), 6, &t);
  Wrap(Para("    ").Field("To do", WhatToDo(r.outcome)), 6, &t);
  Put(2, t);
}

// Notes are printed in the head, which is written in Finish, so they may come at any time between
// Begin and Finish.
void Report::Note(std::string line) { notes_.push_back(std::move(line)); }

void Report::Add(const ReportRow& given) {
  ReportRow named;
  const ReportRow* row = &given;
  // A reason the row already has is left alone. The row is copied only when a kept report is found
  // for it; otherwise the caller's row is used directly.
  if (given.outcome == Outcome::kDeclined && given.reason.empty() && !given.name_is_host) {
    // Declined: moved by an earlier run, whose report is kept.
    if (auto it = moved_by_.find(host::Cp437TextToUtf8(given.zub_file)); it != moved_by_.end()) {
      named = given;
      named.reason = std::string(kKeptPrefix) + it->second;
      row = &named;
    }
  }
  const ReportRow& r = *row;
  ++counts_[static_cast<int>(r.outcome)];
  const bool transferred = r.outcome == Outcome::kTransferred;
  const size_t to_enter = transferred ? r.left_behind.to_reenter.size() : 0;
  if (to_enter > 0) {
    ++with_values_;
    values_ += static_cast<int64_t>(to_enter);
  }
  Put(0, CsvRow(r));
  Put(0, "\r\n");
  // Comes before the detail below, because it enters the run's reason in the list from which
  // RunReasonRef takes its number.
  if (NeedsAttention(r.outcome)) AddAttention(r);

  std::string t;
  PutTitle(r, &t);
  if (transferred) PutTransferred(r, &t);
  // The detail refers to the run's reason in the head, while the CSV row above holds it in full,
  // since a CSV has no head to refer to.
  const std::string reason = FullReason(r, RunReasonRef(r));
  if (!reason.empty()) Wrap(Para("    ").Field("Reason", reason), 6, &t);
  if (!r.original.empty()) PutHostLine("    Original kept: " + HostText(r.original), &t);
  Put(1, t);
}

std::string Report::SummaryLine() const { return Counts() + ": see " + std::string(kTextReportName); }

std::string Report::NotWrittenLine() const {
  // Asked now rather than remembered from Begin, so the line tells what stands under the name at
  // this moment.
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
  // error_ is 0 if Finish failed merely because no files were open; then there is no DOS error to
  // name. The exit code is 1 in either case, whatever the rows were.
  if (error_ != 0)
    runtime.WriteLine("The transfer report could not be written (DOS error " + std::to_string(error_) + ")");
  runtime.WriteLine(NotWrittenLine());
  return 1;
}

std::string Report::Counts() const {
  int total = 0;
  // Files that could not be listed are left out of the total but still appear among the others in
  // parentheses. Three transferred and one skipped give "Transferred 3 of 4 returns (1 skipped)".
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

// Values to re-enter alone do not raise the code; a row that NeedsAttention accepts does.
int Report::ExitCode() const { return attention_ > 0 ? 1 : 0; }

std::string Report::Head() {
  std::string h;
  // LookAtEarlier in a later run recognizes the report by this title and finds the date and target
  // directory by their labels, so a change to these words has to be made there too.
  Wrap("ZUB TO VEP TRANSFER REPORT", 2, &h);
  Wrap(Para().Field("Date and time", heading_.date, 23), 23, &h);
  const std::string_view labels[3] = {"ZUB program directory", "Source directory", "Target directory"};
  const std::string* given[3] = {&heading_.program_dir, &heading_.source_dir, &heading_.target_dir};
  for (int i = 0; i < 3; ++i) {
    Wrap(Para().Field(labels[i], given[i]->empty() ? "(none given: the current directory)" : *given[i], 23), 23,
         &h);
    Wrap(Para("  ").Field("host directory", host_dirs_[i].empty() ? "(not found)" : host_dirs_[i], 23), 23,
         &h);
  }
  for (const std::string& note : notes_) Wrap(note, 2, &h);
  h += "\r\n";
  Wrap(Counts(), 2, &h);
  for (int i = 0; i < kOutcomeCount; ++i) {
    if (counts_[i] == 0) continue;
    std::string n(OutcomeName(static_cast<Outcome>(i)));
    // Pads the outcome to 14 characters so that the numbers stand in one column.
    n.resize(14, ' ');
    h += "  " + n + std::to_string(counts_[i]) + "\r\n";
  }
  h += "  values to re-enter: " + std::to_string(values_) + "\r\n\r\n";
  if (attention_ == 0) {
    h += "Needs attention: nothing; every return was transferred or declined.\r\n";
  } else {
    Wrap("Needs attention (" + Count(static_cast<size_t>(attention_), "return", "returns") +
             ", not transferred; each with what to do):",
         2, &h);
    h += "\r\n";
    for (size_t i = 0; i < run_reasons_.size(); ++i) {
      const std::string n = i == 0 ? std::string() : " (" + std::to_string(i + 1) + ")";
      Wrap(Para("  ").Field("The run stopped" + n, run_reasons_[i]), 4, &h);
    }
    if (!run_reasons_.empty()) h += "\r\n";
  }
  return h;
}

void Report::CopyInto(int from, int to) {
  // The file was written up to its end, so reading has to start again from the beginning. What is
  // still in its buffer would be missed, which is why Finish flushes first.
  if (error_ == 0) error_ = dos_.Seek(from, 0);
  std::string chunk(65536, '\0');
  while (error_ == 0) {
    size_t got = 0;
    error_ = dos_.Read(from, chunk.data(), chunk.size(), &got);
    if (error_ != 0 || got == 0) break;
    size_t put = 0;
    error_ = dos_.Write(to, chunk.data(), got, &put);
    if (error_ == 0 && put != got) error_ = host::dos_error::kDiskWrite;
  }
}

bool Report::Finish() {
  // Reached without a successful Begin, or after an earlier Finish or Abandon. error_ stays as it
  // is, so the cause of a failed Begin can still be told.
  if (handle_[0] < 0 || handle_[1] < 0 || handle_[2] < 0) {
    Abandon();
    return false;
  }
  for (int i = 0; i < kFiles; ++i) Flush(i);
  // The printable report: its head (with the counts known only now), the
  // returns that need attention and the detail of every return, each
  // streamed so far, copied over in pieces.
  int out = -1;
  if (error_ == 0) error_ = dos_.Open(kTextReportName, host::OpenMode::kReplacePrivate, &out);
  // Writes past the buffers, straight to the final file, and like Put does nothing once error_ is
  // set.
  auto write = [&](const std::string& text) {
    if (error_ != 0) return;
    size_t put = 0;
    error_ = dos_.Write(out, text.data(), text.size(), &put);
    if (error_ == 0 && put != text.size()) error_ = host::dos_error::kDiskWrite;
  };
  write(Head());
  CopyInto(handle_[2], out);
  write("\r\nReturns, in the order they were taken:\r\n\r\n");
  CopyInto(handle_[1], out);
  // Both files are complete and on the disk before either is put in place:
  // a failure of either leaves the previous pair as it was. The printable
  // report goes first; its date line names the run of the CSV beside it.
  if (error_ == 0) error_ = dos_.Sync(handle_[0]);
  if (error_ == 0) error_ = dos_.Sync(out);
  // The pair that stands is kept under its own name before this one
  // takes the names.
  if (error_ == 0) error_ = KeepEarlier();
  // Close puts the file in place, Discard drops it. The result of Discard is not recorded, because
  // error_ already holds the first failure.
  if (out >= 0) {
    const int rc = error_ == 0 ? dos_.Close(out) : dos_.Discard(out);
    if (error_ == 0) error_ = rc;
  }
  // Looks at error_ again, so if the text report could not be closed, the CSV is dropped instead
  // of standing beside a text from another run.
  const int rc = error_ == 0 ? dos_.Close(handle_[0]) : dos_.Discard(handle_[0]);
  if (error_ == 0) error_ = rc;
  // Discarded on success too: Close would put one of these parts in place as the text report.
  dos_.Discard(handle_[1]);  // the detail and the returns that need attention, copied
  dos_.Discard(handle_[2]);
  // Keeps the destructor's Abandon from discarding the same handles a second time.
  handle_ = {-1, -1, -1};
  return error_ == 0;
}

// Can be called repeatedly, since closed handles are -1. error_ is left untouched, so FinishAndSay
// can still print the number after Begin has failed and cleaned up.
void Report::Abandon() {
  for (int i = 0; i < kFiles; ++i) {
    if (handle_[i] >= 0) dos_.Discard(handle_[i]);
    handle_[i] = -1;
    buffer_[i].clear();
  }
}

}  // namespace handover
