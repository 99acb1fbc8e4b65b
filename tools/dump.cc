/*
 * Turns a saved tax data file into a DumpResult and prints that as a table or as JSON. DumpTaxFile
 * settles the edition, reads the file, writes its copies to the scratch directory, and then opens
 * them through a TaxDataSession, whose Open has to succeed before OpenFile. ReadForms collects the
 * fields from the opened store, while the header is taken straight from the bytes read. Failures
 * travel as false with a message in *error; what the units reported during a successful dump goes
 * to the notes. The two formatters work from the DumpResult alone and do not print the notes, so a
 * caller who wants them shown must do so.
 */
#include "tools/dump.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/ascii.h"
#include "host/bytes.h"
#include "host/codepage.h"
#include "host/errortext.h"
#include "tools/fixture.h"

namespace tools {
namespace {

// Accepts both slash kinds and the drive colon: "C:\TAX\A.1US", "tax/A.1US" and "C:A.1US" all give
// "A.1US". A path that ends in a separator gives an empty name.
std::string BaseName(std::string_view path) {
  const size_t p = path.find_last_of("/\\:");
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

// A directory of that name does not count as existing, so a later ReadAll is not sent to one.
bool Exists(host::Dos& dos, std::string_view path) {
  uint8_t attr = 0;
  return dos.GetAttr(path, &attr) == 0 && !(attr & host::dos_attr::kDirectory);
}

std::string DosErrorText(int code) { return std::string(host::ErrorText(code, host::ErrorWording::kBrief)); }

// Reads the whole file or fails; an empty file is a success with an empty vector. On failure *out
// may hold a partly filled buffer and must not be used.
bool ReadAll(host::Dos& dos, std::string_view path, std::vector<uint8_t>* out, std::string* error) {
  uint8_t attr = 0;
  if (dos.GetAttr(path, &attr) == 0 && (attr & host::dos_attr::kDirectory)) {
    *error = std::string(path) + " is a directory";
    return false;
  }
  int h = -1;
  int rc = dos.Open(path, host::OpenMode::kRead, &h);
  if (rc != 0) {
    *error = "cannot open " + std::string(path) + " (" + DosErrorText(rc) + ")";
    return false;
  }
  int64_t size = 0;
  rc = dos.Size(h, &size);
  if (rc == 0 && size > taxdata::kMaxSavedFileSize) {
    // This return leaves before the common Close below, so it has to release the handle itself.
    dos.Close(h);
    *error = std::string(path) + " is too large for a tax data file";
    return false;
  }
  // When the size could not be had, the vector is emptied and the read skipped, and rc carries the
  // error down to the message.
  out->assign(static_cast<size_t>(rc == 0 ? size : 0), 0);
  size_t got = 0;
  if (rc == 0 && !out->empty()) rc = dos.Read(h, out->data(), out->size(), &got);
  dos.Close(h);
  // A short read without an error code still fails: 900 bytes of an expected 1000 become a disk
  // read error instead of 100 zero bytes at the end.
  if (rc == 0 && got != out->size()) rc = host::dos_error::kDiskRead;
  if (rc != 0) {
    *error = "cannot read " + std::string(path) + " (" + DosErrorText(rc) + ")";
    return false;
  }
  return true;
}

// Creates the file even for an empty vector, in which case just the write is skipped.
bool WriteAll(host::Dos& dos, std::string_view path, const std::vector<uint8_t>& bytes,
              std::string* error) {
  int h = -1;
  int rc = dos.Open(path, host::OpenMode::kCreate, &h);
  if (rc == 0) {
    size_t put = 0;
    if (!bytes.empty()) rc = dos.Write(h, bytes.data(), bytes.size(), &put);
    // DOS reports a full disk as a short count and no error, so the count has to be compared too.
    if (rc == 0 && put != bytes.size()) rc = host::dos_error::kDiskWrite;
    // The file is closed whether or not the write worked. An error from closing counts only when
    // nothing failed earlier, so the message names the first cause.
    const int rc2 = dos.Close(h);
    if (rc == 0) rc = rc2;
  }
  if (rc != 0) *error = "cannot write " + std::string(path) + " (" + DosErrorText(rc) + ")";
  return rc == 0;
}

// A message box text of the units on one line.
std::string OneLine(std::string_view box) {
  std::string s;
  for (char c : box) {
    // Backslash and bar are the line breaks of a box text. A run of them becomes one space and
    // leading ones vanish: "Cannot open||file|" gives "Cannot open file" once the end is trimmed.
    if (c == '\\' || c == '|') {
      if (!s.empty() && s.back() != ' ') s += ' ';
    } else {
      s += c;
    }
  }
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Two lower-case digits for each byte, high half first: the bytes 0Ah FFh give "0aff".
std::string Hex(const uint8_t* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  s.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

// Code page 437 text for a terminal: bytes from 80h as their UTF-8 glyphs,
// control bytes and the quote as escapes.
std::string Readable(std::string_view cp437) {
  // Escaping comes first because it works on the code page 437 bytes; after the conversion a glyph
  // may be several UTF-8 bytes long.
  return host::Cp437TextToUtf8(taxdata::EscapeText(cp437));
}

std::string JsonString(std::string_view cp437) {
  return "\"" + host::Cp437TextToUtf8(taxdata::EscapeText(cp437, taxdata::ControlEscape::kJson)) + "\"";
}

const char* KindName(DumpKind k) {
  switch (k) {
    case DumpKind::kText: return "text";
    case DumpKind::kMark: return "mark";
    case DumpKind::kAmount: return "amount";
    case DumpKind::kReal: return "real";
  }
  // Reached just for a value outside the enumeration. The names have at most six letters, which is
  // the width of the Kind column in FormatTable.
  return "";
}

}  // namespace

// ---------------------------------------------------------------------------

void RecordingTaxConsole::ReportIoError(std::string_view operation, std::string_view file, int code) {
  // Kept as one finished line, such as "Read of A.1US failed (DOS error 5)", which DumpTaxFile
  // adds to its error or to its notes.
  io_errors.push_back(std::string(operation) + " of " + std::string(file) + " failed (DOS error " +
                      std::to_string(code) + ")");
}

namespace {
// The program directory as the units take it: with its separator, or empty.
std::string DirPrefix(const std::string& dir) { return dir.empty() ? std::string() : JoinPath(dir, ""); }
}  // namespace

// Members are built in the order of their declaration, with units_ last, so dir_, console_ and
// runtime_ exist when it receives them, and it is destroyed before them. The prefix is made from
// dir_, since program_dir has been moved from by then.
TaxDataSession::TaxDataSession(console::Edition edition, host::Dos& dos, std::string program_dir)
    : edition_(edition),
      dir_(std::move(program_dir)),
      units_(edition, dos, runtime_, console_, DirPrefix(dir_)) {
  // StopText takes its lines from this captured output.
  runtime_.CaptureOutput(true);
}

// With no program directory the bare name is returned, which DOS looks up in the current
// directory.
std::string TaxDataSession::ProgramFile(std::string_view name) const {
  return dir_.empty() ? std::string(name) : JoinPath(dir_, name);
}

std::string_view TaxDataSession::SystemFormsName() const {
  return taxdata::DictionaryFileName(edition_, taxdata::kSystemForms);
}

// Trailing line ends are dropped before the inner ones become spaces. CR and LF are replaced one
// by one, so "A\r\nB\r\n" ends up as "A  B" with two spaces.
std::string TaxDataSession::StopText(int code) const {
  std::string lines = runtime_.captured_stdout();
  while (!lines.empty() && (lines.back() == '\n' || lines.back() == '\r')) lines.pop_back();
  for (char& c : lines)
    if (c == '\n' || c == '\r') c = ' ';
  std::string s = "the tax data units stopped (exit code " + std::to_string(code) + ")";
  if (!lines.empty()) s += ": " + lines;
  return s;
}

bool TaxDataSession::Open(std::string* error) {
  const std::string where = dir_.empty() ? "the current directory" : dir_;
  const taxdata::DictionaryPaths& paths = units_.paths();
  taxdata::StartupStep failed = taxdata::StartupStep::kNone;
  int stop_code = 0;
  // A false result means the run was stopped partway, so the step in failed says nothing and the
  // exit code is reported instead.
  if (!runtime_.RunStoppable(
          [&] { failed = units_.Open(taxdata::StartupStep::kBlockStore, taxdata::StartupStep::kDataIndex); },
          &stop_code)) {
    *error = StopText(stop_code);
    return false;
  }
  // kNone is the one successful outcome; the other steps set their message and leave through the
  // return false below.
  switch (failed) {
    case taxdata::StartupStep::kNone: return true;
    case taxdata::StartupStep::kBlockStore: *error = "cannot set up the block store"; break;
    case taxdata::StartupStep::kRecalc:
      *error = std::string("cannot load the recalculation index of ") + where +
               (console::IsVep(edition_) ? " (COORD.pr0, INDEX.pr0, LIST.pr0)"
                                : " (TaxOfs.us0, TaxCrd.us0, TaxIndx.us0, TaxList.us0)");
      break;
    case taxdata::StartupStep::kTaxInfo: *error = "cannot load " + paths[taxdata::kTaxInfo]; break;
    case taxdata::StartupStep::kGroupInfo: *error = "cannot load the group tables of " + where; break;
    case taxdata::StartupStep::kDataIndex: *error = "cannot load " + paths[taxdata::kDataIndex]; break;
    case taxdata::StartupStep::kSystemForms: *error = "cannot open " + paths[taxdata::kSystemForms]; break;
  }
  return false;
}

// Tells two failures apart: a stop gives the exit code and the captured lines, a plain refusal by
// Open_TD gives the file name. On success *error is left as it was.
bool TaxDataSession::OpenFile(std::string_view name, taxdata::TaxFileMode mode, std::string* error) {
  bool opened = false;
  int stop_code = 0;
  if (!runtime_.RunStoppable([&] { opened = units_.fields.Open_TD(name, mode); }, &stop_code)) {
    *error = StopText(stop_code);
    return false;
  }
  if (!opened) *error = "cannot open " + std::string(name) + " as a tax data file";
  return opened;
}

// Follows the pattern of OpenFile; a false from Close_TD is reported as a failed save.
bool TaxDataSession::CloseFile(std::string_view name, taxdata::TaxFileMode mode, std::string* error) {
  bool closed = false;
  int stop_code = 0;
  if (!runtime_.RunStoppable([&] { closed = units_.fields.Close_TD(name, mode); }, &stop_code)) {
    *error = StopText(stop_code);
    return false;
  }
  if (!closed) *error = "cannot save " + std::string(name);
  return closed;
}

// ---------------------------------------------------------------------------

bool DetectEdition(host::Dos& dos, std::string_view program_dir, std::string_view file,
                   console::Edition* edition, std::string* error) {
  auto path = [&](std::string_view name) {
    return program_dir.empty() ? std::string(name) : JoinPath(program_dir, name);
  };
  uint8_t attr = 0;
  // Checked before the dictionaries, so a mistyped directory is named as such and not reported as
  // one without a dictionary. An empty name stands for the current directory and needs no check.
  if (!program_dir.empty() &&
      (dos.GetAttr(program_dir, &attr) != 0 || !(attr & host::dos_attr::kDirectory))) {
    *error = "no such program directory: " + std::string(program_dir);
    return false;
  }
  const bool zub = Exists(dos, path(taxdata::DictionaryFileName(console::Edition::kZub, taxdata::kDataIndex)));
  const bool vep = Exists(dos, path(taxdata::DictionaryFileName(console::Edition::kVep, taxdata::kDataIndex)));
  // Exactly one dictionary is there, so it decides and the name of the file is not looked at.
  if (zub != vep) {
    *edition = zub ? console::Edition::kZub : console::Edition::kVep;
    return true;
  }
  // Both flags are equal here, so testing one is enough: false means neither dictionary exists,
  // true means both do.
  if (!zub) {
    *error = "no form dictionary (TAXDIDX.us0 or TAXDIDX.pr0) in " +
             (program_dir.empty() ? std::string("the current directory") : std::string(program_dir));
    return false;
  }
  // Upper case makes "smith.1us" count like "SMITH.1US". Just the last two characters are
  // compared, so the one before them may be anything.
  const std::string base = host::AsciiUpper(BaseName(file));
  if (base.size() >= 2 && base.compare(base.size() - 2, 2, "US") == 0) {
    *edition = console::Edition::kZub;
    return true;
  }
  if (base.size() >= 2 && base.compare(base.size() - 2, 2, "PR") == 0) {
    *edition = console::Edition::kVep;
    return true;
  }
  *error = std::string(program_dir) + " holds both dictionaries and the extension of " +
           std::string(file) + " names neither edition";
  return false;
}

namespace {

// The non-empty fields of every form of the file's kind (returns or system
// forms) that has a copy, as they read.
void ReadForms(TaxDataSession& session, taxdata::TaxFileMode mode, DumpResult* out) {
  taxdata::Dictionary& dict = session.dictionary();
  taxdata::ReturnStore& store = session.store();
  const bool vep = console::IsVep(session.edition());
  for (int form = 1; form <= dict.FormCount(); ++form) {
    // When the system-forms file is loaded beside a return, the store holds forms of both; the
    // mode keeps those of the other file out of the list.
    if (store.ModeOf(form) != mode) continue;
    const taxdata::FormDesc* d = dict.Form(form);
    if (d == nullptr) continue;
    DumpForm df;
    df.form = form;
    df.id = d->id;
    if (!vep) df.name = std::string(taxdata::Dictionary::FormName(form));
    for (int c = 1; c <= d->copy_slots; ++c) {
      if (!store.TD_CopyExists(form, c)) continue;
      DumpCopy dc;
      dc.copy = c;
      for (int line = 1; line <= d->item_count; ++line) {
        if (store.TD_FieldEmpty(form, c, line)) continue;
        // Cleared anew for each field, so no bytes of the previous one remain behind a shorter
        // value.
        uint8_t buf[256] = {};
        const int w = store.TD_ReadField(form, c, line, buf);
        // One unreadable field costs a note, not the dump; the loop goes on with the next line.
        if (w <= 0) {
          out->notes.push_back("form " + std::to_string(form) + " copy " + std::to_string(c) +
                               " line " + std::to_string(line) + " could not be read");
          continue;
        }
        dc.lines.push_back(DecodeField(line, d->items[line - 1].line_id, buf, w));
      }
      // Copies without lines are left out, and so are forms without copies, which lets FormatTable
      // take an empty form list to mean that there is nothing to show.
      if (!dc.lines.empty()) df.copies.push_back(std::move(dc));
    }
    if (!df.copies.empty()) out->forms.push_back(std::move(df));
  }
}

}  // namespace

bool DumpTaxFile(host::Dos& dos, std::string_view program_dir, std::string_view file,
                 std::string_view scratch_dir, DumpResult* out, std::string* error) {
  *out = DumpResult{};
  out->file = std::string(file);
  console::Edition edition;
  if (!DetectEdition(dos, program_dir, file, &edition, error)) return false;
  out->edition = edition;

  std::vector<uint8_t> bytes;
  if (!ReadAll(dos, file, &bytes, error)) return false;
  // A file shorter than the header fills just the start and leaves the rest zero: 100 bytes set
  // the first 100. The test for empty keeps memcpy from being given a null pointer.
  if (!bytes.empty()) std::memcpy(out->header.data(), bytes.data(), std::min<size_t>(bytes.size(), taxdata::kHeaderSize));

  TaxDataSession session(edition, dos, std::string(program_dir));
  // Decided by the name alone, ignoring case and directory. Such a file is opened in system-forms
  // mode and no second copy of the system forms is loaded beside it.
  out->system_forms = host::AsciiUpper(BaseName(file)) == host::AsciiUpper(session.SystemFormsName());

  // Private copies: the units create their work and temporary files beside
  // the file they open.
  const std::string copy = JoinPath(scratch_dir, "RETURN.DAT");
  const std::string sys_copy = JoinPath(scratch_dir, "SYSTEM.DAT");
  if (!WriteAll(dos, copy, bytes, error)) return false;
  const std::string sys_file = session.ProgramFile(session.SystemFormsName());
  bool with_system = false;
  // A missing system-forms file is merely noted and the dump goes on, but one that exists and
  // cannot be read or copied ends it.
  if (!out->system_forms && Exists(dos, sys_file)) {
    std::vector<uint8_t> sys_bytes;
    if (!ReadAll(dos, sys_file, &sys_bytes, error)) return false;
    if (!WriteAll(dos, sys_copy, sys_bytes, error)) return false;
    with_system = true;
  } else if (!out->system_forms) {
    out->notes.push_back("no " + std::string(session.SystemFormsName()) + " in the program directory");
  }

  if (!session.Open(error)) return false;
  // Adds what the console has recorded so far to the message, boxes first and then I/O errors, and
  // returns false so that a caller can return its result directly.
  auto failed = [&](std::string what) {
    RecordingTaxConsole& c = session.console();
    for (const std::string& b : c.boxes) what += ": " + OneLine(b);
    for (const std::string& e : c.io_errors) what += "; " + e;
    *error = what;
    return false;
  };
  std::string why;
  if (with_system && !session.OpenFile(sys_copy, taxdata::kSystemFormsMode, &why))
    return failed("cannot open " + sys_file + " (" + why + ")");
  // The same mode opens the copy and later selects the forms that ReadForms lists.
  const taxdata::TaxFileMode mode = out->system_forms ? taxdata::kSystemFormsMode : taxdata::kReturnMode;
  if (!session.OpenFile(copy, mode, &why)) {
    return failed(std::string(file) + " is not a " + (console::IsVep(edition) ? "VEP" : "ZUB") +
                  " tax data file for this dictionary");
  }

  int stop_code = 0;
  // Reading can be stopped as well. Forms finished before the stop remain in *out, so the result
  // is to be used only when true is returned.
  if (!session.runtime().RunStoppable([&] { ReadForms(session, mode, out); }, &stop_code)) {
    *error = "reading " + std::string(file) + " stopped (exit code " + std::to_string(stop_code) + ")";
    return false;
  }
  // The messages are grouped by kind, pauses, boxes, then I/O errors, and follow the notes made
  // earlier; their order in time is not kept.
  for (const std::string& p : session.console().pauses) out->notes.push_back(p);
  for (const std::string& b : session.console().boxes) out->notes.push_back(OneLine(b));
  for (const std::string& e : session.console().io_errors) out->notes.push_back(e);
  return true;
}

std::string HeaderPublisher(const taxdata::ReturnHeader& h) {
  if (h.OldFormat()) {
    // The old format has no length byte, so the text is the fixed field less its trailing zero
    // bytes. A field of zeros alone gives an empty string.
    size_t n = taxdata::header_at::kOldFormatText;
    while (n > 0 && h[n - 1] == 0) --n;
    return std::string(reinterpret_cast<const char*>(h.data()), n);
  }
  return std::string(h.Publisher());
}

std::string FormatTable(const DumpResult& r) {
  std::string s;
  const auto& h = r.header;
  s += "File: " + host::Cp437TextToUtf8(r.file) + " (" + (console::IsVep(r.edition) ? "VEP" : "ZUB") +
       (r.system_forms ? " system forms" : "") + ")\n";
  s += "Header: publisher \"" + Readable(HeaderPublisher(h)) + "\"" +
       (h.OldFormat() ? " (old format)" : "") + ", stamp " + std::to_string(h.StampWord(0)) + " " +
       std::to_string(h.StampWord(1)) + " " + std::to_string(h.StampWord(2)) + ", flag " +
       std::to_string(h.ReturnFlag()) + "\n";
  if (r.forms.empty()) s += "(no non-empty fields)\n";
  for (const DumpForm& f : r.forms) {
    s += "\nForm " + std::to_string(f.form);
    if (!f.name.empty()) s += " \"" + f.name + "\"";
    s += " (id " + std::to_string(f.id) + ")\n";
    for (const DumpCopy& c : f.copies) {
      s += "  Copy " + std::to_string(c.copy) + "\n";
      s += "     Line     Id  Width  Kind    Value\n";
      for (const DumpLine& l : c.lines) {
        // Holds just the columns before the value, 33 characters when the numbers fit their
        // widths. The value is appended to the string outside the buffer, so its length is not
        // limited by it.
        char b[64];
        std::snprintf(b, sizeof b, "    %5d  %5u  %5d  %-6s  ", l.line, l.line_id, l.width, KindName(l.kind));
        s += b + host::Cp437TextToUtf8(taxdata::FieldValueText(l)) + "\n";
      }
    }
  }
  return s;
}

std::string FormatJson(const DumpResult& r) {
  const auto& h = r.header;
  std::string s = "{\"header\": {\"publisher\": " + JsonString(HeaderPublisher(h)) + ", \"stamp\": [" +
                  std::to_string(h.StampWord(0)) + ", " + std::to_string(h.StampWord(1)) + ", " +
                  std::to_string(h.StampWord(2)) + "], \"hex\": \"" + Hex(h.data(), h.size()) +
                  "\"}, \"forms\": [";
  for (size_t i = 0; i < r.forms.size(); ++i) {
    const DumpForm& f = r.forms[i];
    // The separator is written before each element except the first, so no comma trails and an
    // empty list comes out as "[]".
    if (i) s += ", ";
    s += "{\"form\": " + std::to_string(f.form) + ", \"id\": " + std::to_string(f.id) + ", \"copies\": [";
    for (size_t j = 0; j < f.copies.size(); ++j) {
      const DumpCopy& c = f.copies[j];
      if (j) s += ", ";
      s += "{\"copy\": " + std::to_string(c.copy) + ", \"lines\": [";
      for (size_t k = 0; k < c.lines.size(); ++k) {
        const DumpLine& l = c.lines[k];
        if (k) s += ", ";
        std::string value;
        // Text and marks are quoted and escaped, while amounts and reals stand bare as JSON
        // numbers: an amount of 1200 gives "value": 1200. The stored bytes follow as hex in either
        // case.
        switch (l.kind) {
          case DumpKind::kText:
          case DumpKind::kMark: value = JsonString(l.text); break;
          case DumpKind::kAmount: value = std::to_string(l.amount); break;
          case DumpKind::kReal: value = taxdata::RealText(l.real); break;
        }
        s += "{\"line\": " + std::to_string(l.line) + ", \"id\": " + std::to_string(l.line_id) +
             ", \"width\": " + std::to_string(l.width) + ", \"value\": " + value + ", \"hex\": \"" +
             Hex(l.bytes.data(), l.bytes.size()) + "\"}";
      }
      s += "]}";
    }
    s += "]}";
  }
  s += "]}\n";
  return s;
}

}  // namespace tools
