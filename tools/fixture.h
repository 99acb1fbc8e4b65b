// Test installations: an independent writer (it shares no code with the
// tax data units that read them) of the layouts of both products, built in
// memory first so that tests can look at the bytes, and written through
// host::Dos. This unit holds what the writers share: the dictionary model,
// the two products' headers, a saved tax data file item by item or value
// by value, and writing a set of files. The dictionaries are
// tools/fixturedict.h, the program directories tools/fixtureinstall.h (with
// the form rules of tools/fixturerules.h), the returns
// tools/fixturereturns.h.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "console/edition.h"
#include "host/dos.h"
#include "taxdata/filecodec.h"
#include "taxdata/returnheader.h"

namespace tools {

// ZUB form numbers of the forms the transfer reads, and a few others the
// generated returns hold.
namespace zub_form {
constexpr int k1040 = 2;
constexpr int kScheduleA = 39;
constexpr int kScheduleB = 46;
constexpr int kBasic = 47;
constexpr int kDep = 57;
constexpr int kM1040 = 77;
constexpr int kSetting = 90;
constexpr int kSetup = 91;
constexpr int kSum = 95;
constexpr int kW2 = 99;
}  // namespace zub_form

// VEP form numbers.
namespace vep_form {
constexpr int kIncome = 1;       // Form 1040 lines and totals
constexpr int kTaxpayer = 2;     // identification data
constexpr int kDeductions = 3;   // deduction worksheet
constexpr int kCredits = 4;
constexpr int kNotes = 5;
constexpr int kSummary = 6;      // tax summary (reads form 1)
constexpr int kEstimates = 7;    // quarterly estimates (copies)
constexpr int kPrinter = 8;      // printer set-up, a system form
}  // namespace vep_form

enum class ValueKind { kText, kMark, kAmount, kReal };

struct FixtureItem {
  uint16_t line_id = 0;
  uint8_t width = 0;
  uint16_t group = 0;  // 0 unlinked, 1..32767 member, 32768 + g base field
  uint8_t flag = 0;    // ZUB calculated item
  ValueKind kind = ValueKind::kAmount;
  std::string label;
};

struct FixtureForm {
  std::string name;
  uint16_t id = 0;
  uint16_t copies = 1;   // maximum copies = copy slots
  uint8_t kind = 1;      // TaxInfo byte 0 (ZUB 3 = system form)
  bool recalc_whole = false;  // ZUB TaxInfo byte 50
  bool system = false;
  std::vector<FixtureItem> items;
  // 4 per line plus the widths of the lines wider than 4.
  uint16_t RecordSize() const;
};

struct FixtureCoord {
  uint16_t line = 0;
  uint16_t form = 0;
  friend bool operator==(const FixtureCoord&, const FixtureCoord&) = default;
};

struct FixtureDictionary {
  console::Edition edition = console::Edition::kZub;
  std::vector<FixtureForm> forms;                 // index form - 1
  std::vector<uint16_t> group_numbers;            // full table (29 / 1742)
  std::vector<FixtureCoord> group_coords;         // same length
  std::vector<FixtureCoord> taxint;               // full table (7 / 404)

  const FixtureForm& Form(int form) const { return forms.at(form - 1); }
  const FixtureItem& Item(int form, int line) const { return Form(form).items.at(line - 1); }
  // Base field of a linked item; false for an unlinked one.
  bool BaseField(int form, int line, int* base_form, int* base_line) const;
};

// One generated file.
struct FixtureFile {
  std::string name;
  std::vector<uint8_t> bytes;
};
using FileSet = std::vector<FixtureFile>;

// The old-format header of ZUB returns and of "TaxSys.us0": 26 characters
// without a length byte, the publisher at 1..17 and "90" at 23.
taxdata::ReturnHeader ZubHeader();
// A current header: length-prefixed publisher, stamp words 3, 90, 1.
taxdata::ReturnHeader CurrentHeader();

// A saved tax data file item by item, as it lies on file: any form ids,
// copy numbers, line ids and widths, also those that the tax programs never
// write (for files that the loader must cope with).
using RawItem = taxdata::SavedItem;
using RawCopy = taxdata::SavedCopy;
using RawForm = taxdata::SavedForm;
// Header, form count, then the blocks one after the other (the codec's
// encoder): each block's next-block position is where the following block
// starts, 0 in the last.
std::vector<uint8_t> WriteSavedFile(const taxdata::ReturnHeader& header, const std::vector<RawForm>& forms);

// The values of one tax data file, keyed by (form, copy, line); each value
// holds exactly the line's width in bytes. Values of linked items are kept
// in their base field, as the tax programs keep them.
class TaxFileBuilder {
 public:
  // mode 0 a return, 1 the system-forms file: only forms of that mode are
  // accepted.
  TaxFileBuilder(const FixtureDictionary& dict, int mode);

  void SetHeader(const taxdata::ReturnHeader& header) { header_ = header; }
  const taxdata::ReturnHeader& header() const { return header_; }

  // Each returns false (and stores nothing) for a field outside the
  // dictionary, of the other mode, or a value of the wrong width.
  bool SetText(int form, int copy, int line, std::string_view text);  // cut to width - 1
  bool SetMark(int form, int copy, int line, char mark);
  bool SetAmount(int form, int copy, int line, int32_t value);
  bool SetReal(int form, int copy, int line, double value);
  bool SetBytes(int form, int copy, int line, const std::vector<uint8_t>& bytes);

  // The stored bytes of a field (after link resolution); empty vector when
  // nothing was set.
  std::vector<uint8_t> Get(int form, int copy, int line) const;
  using Key = std::tuple<int, int, int>;  // form, copy, line (base field)
  const std::map<Key, std::vector<uint8_t>>& values() const { return values_; }

  // The saved form: header, form blocks in form order, copies ascending,
  // non-zero fields in line order.
  std::vector<uint8_t> Save() const;
  // The form blocks that Save writes.
  std::vector<RawForm> Blocks() const;

 private:
  bool Resolve(int* form, int* copy, int* line) const;

  const FixtureDictionary& dict_;
  int mode_;
  taxdata::ReturnHeader header_{};
  std::map<Key, std::vector<uint8_t>> values_;
};

// Little-endian words appended to, or set in, a file being built.
using taxdata::PutU16;
using taxdata::PutU32;
void SetU16(std::vector<uint8_t>* v, size_t at, uint16_t x);

// Writes the files into the directory `dir` (a DOS or host path that must
// exist). Returns 0 or the DOS error code, with a message naming the file.
int WriteFiles(host::Dos& dos, std::string_view dir, const FileSet& files, std::string* error);

// Joins a directory and a file name with one separator.
std::string JoinPath(std::string_view dir, std::string_view name);

}  // namespace tools
