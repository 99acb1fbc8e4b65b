// Display options and the "TaxOpt" options file. See options.h.
#include "console/options.h"

#include <algorithm>
#include <utility>

#include "console/paths.h"
#include "host/ascii.h"
#include "host/bytes.h"
#include "host/pstring.h"

namespace console {

namespace {

constexpr const char* kProblemLine = "Problem creating opt";

// Printer fields of the VEP edition.
constexpr size_t kPrinterString1 = 211;
constexpr size_t kPrinterString2 = 232;
constexpr size_t kPrinterMarks = 254;  // 5 marks, 254..258
constexpr size_t kSecondMarks = 259;   // 2 marks, 259..260

void PutPair(std::vector<uint8_t>& r, size_t at, uint16_t a, uint16_t b) {
  host::EncodeU16(&r[at], a);
  host::EncodeU16(&r[at + 2], b);
}

// The printer rule of a newly created VEP options file.
void ApplyPrinterRule(std::vector<uint8_t>& r) {
  bool other_chosen = false;
  for (size_t i = kPrinterMarks + 1; i <= kPrinterMarks + 4; ++i) other_chosen |= r[i] == 'X';
  r[kPrinterMarks] = other_chosen ? ' ' : 'X';
  r[kSecondMarks + 1] = r[kSecondMarks] == 'X' ? ' ' : 'X';
  host::PString<20> s1, s2;
  if (r[kPrinterMarks] != 'X' && r[kPrinterMarks + 1] != 'X') {
    s1 = std::string_view("1B2D01");  // underline on
    s2 = std::string_view("1B2D00");  // underline off
  }
  s1.Store(&r[kPrinterString1]);
  s2.Store(&r[kPrinterString2]);
}

}  // namespace

DisplayOptions::DisplayOptions(Edition edition, host::Dos& dos, host::Runtime& runtime,
                               FileOps& files, FileSearch& search, Attributes& attributes,
                               std::vector<std::string> args, bool colour_screen)
    : edition_(edition),
      dos_(dos),
      runtime_(runtime),
      files_(files),
      search_(search),
      attributes_(attributes),
      args_(std::move(args)),
      colour_screen_(colour_screen),
      record_(RecordSize(edition), 0) {
  runtime_.PushExitAction([this] { SaveOptions(); });
}

std::string DisplayOptions::FileName(Edition edition) {
  return edition == Edition::kZub ? "TaxOpt.us0" : "TaxOpt.pr0";
}

size_t DisplayOptions::RecordSize(Edition edition) {
  return edition == Edition::kZub ? kZubOptionsSize : kVepOptionsSize;
}

bool DisplayOptions::ChooseColour(const std::vector<std::string>& args, bool colour_screen) {
  for (const std::string& a : args) {
    std::string u = host::AsciiUpper(a);
    if (u == "/CE" || u == "/CC" || u == "EGA" || u == "CGA") return true;
  }
  for (const std::string& a : args) {
    std::string u = host::AsciiUpper(a);
    if (u == "/CM" || u == "MONO") return false;
  }
  return colour_screen;
}

std::vector<uint8_t> DisplayOptions::DefaultRecord(Edition edition, std::string_view current_dir) {
  std::vector<uint8_t> r(RecordSize(edition), 0);
  const AttributeTable& colour = Attributes::DefaultColour(edition);
  const AttributeTable& mono = Attributes::DefaultMonochrome();
  std::copy(colour.begin(), colour.end(), r.begin() + kOptionsColourOffset);
  std::copy(mono.begin(), mono.end(), r.begin() + kOptionsMonoOffset);
  host::EncodeU16(&r[88], 0);
  host::EncodeU16(&r[90], 10);
  r[92] = 0;
  r[kOptionsCalculatingOffset] = 1;
  r[94] = 1;
  r[95] = 1;
  r[96] = 0;
  r[97] = 0;
  r[98] = 1;
  host::PString<64>(AppendBackslash(current_dir)).Store(&r[kOptionsDirectoryOffset]);
  if (edition == Edition::kZub) {
    PutPair(r, 164, 1, 1);
    host::EncodeU16(&r[168], 1);
    host::EncodeU16(&r[170], 3);
    for (size_t at = 172; at <= 184; at += 4) PutPair(r, at, 1, 1);
    host::EncodeU16(&r[188], 1);
    r[190] = 1;
    host::EncodeU16(&r[191], 1);
    host::EncodeU16(&r[193], 1);
  } else {
    for (size_t at = 164; at <= 180; at += 4) PutPair(r, at, 1, 1);
    host::EncodeU16(&r[184], 1);
    host::EncodeU16(&r[186], 1);
    // 188..253 stay zero apart from the printer fields below.
    ApplyPrinterRule(r);
    r[261] = 1;
  }
  return r;
}

bool DisplayOptions::HasTables(const std::vector<uint8_t>& record) {
  auto zero = [&](size_t at) {
    return std::all_of(record.begin() + static_cast<std::ptrdiff_t>(at),
                       record.begin() + static_cast<std::ptrdiff_t>(at + kAttributeTableSize),
                       [](uint8_t b) { return b == 0; });
  };
  return !zero(kOptionsColourOffset) && !zero(kOptionsMonoOffset);
}

std::vector<uint8_t> DisplayOptions::Defaults() {
  std::string dir;
  if (dos_.CurrentDir(0, &dir) != 0) dir.clear();
  return DefaultRecord(edition_, dir);
}

void DisplayOptions::LoadOptions() {
  const std::string name = FileName(edition_);
  const uint16_t size = static_cast<uint16_t>(record_.size());
  RecordFile f;
  FileOps::Assign(f, name);
  std::fill(record_.begin(), record_.end(), 0);
  if (search_.FileExists(name)) {
    if (!files_.Reset(f, 1)) {
      // Nothing could be read: the screens keep readable default colours,
      // and the user's file is not replaced at exit by a record that was
      // never read from it.
      runtime_.WriteLine(kProblemLine);
      record_ = Defaults();
      loaded_ = false;
      SelectTable();
      return;
    }
    // The whole record in one read. A short or unreadable file, or one
    // whose colour or monochrome table is all zero (the usual leftover of
    // a crash or a full disk), gives the defaults, which the exit saves.
    const bool read = files_.BlockRead(f, record_.data(), size);
    files_.Close(f);
    if (!read) runtime_.WriteLine(kProblemLine);
    if (!read || !HasTables(record_)) record_ = Defaults();
  } else if (files_.Rewrite(f, 1)) {
    record_ = Defaults();
    if (files_.BlockWrite(f, record_.data(), size)) {
      files_.Close(f);
    } else {
      dos_.Discard(f.handle);  // its box is shown; nothing is left
    }
  } else {
    // The file cannot be created: keep readable default colours in memory
    // (an all-zero table would draw every screen black on black).
    record_ = Defaults();
  }
  loaded_ = true;
  SelectTable();
}

void DisplayOptions::SelectTable() {
  AttributeTable t;
  size_t at = UseColour() ? kOptionsColourOffset : kOptionsMonoOffset;
  std::copy(record_.begin() + at, record_.begin() + at + kAttributeTableSize, t.begin());
  attributes_.SetActiveAttributes(t);
}

void DisplayOptions::SaveOptions() {
  if (!loaded_) return;
  const AttributeTable& active = attributes_.active();
  size_t at = UseColour() ? kOptionsColourOffset : kOptionsMonoOffset;
  std::copy(active.begin(), active.end(), record_.begin() + at);
  // A table of zeros would draw every later screen black on black.
  if (!HasTables(record_)) {
    const std::vector<uint8_t> defaults = Defaults();
    std::copy(defaults.begin(), defaults.begin() + kOptionsMonoOffset + kAttributeTableSize,
              record_.begin());
  }
  // The record goes into a fresh file that then replaces the options file
  // in one step: a full disk or a crash while saving leaves the user's
  // settings as they were, never a cut-off file. A failure shows the I/O
  // error box and the program goes on ending.
  RecordFile f;
  FileOps::Assign(f, FileName(edition_));
  if (!files_.Rewrite(f, 1)) return;
  if (files_.BlockWrite(f, record_.data(), static_cast<uint16_t>(record_.size()))) {
    files_.Close(f);
  } else {
    dos_.Discard(f.handle);  // a failed write is never put in place
  }
}

}  // namespace console
