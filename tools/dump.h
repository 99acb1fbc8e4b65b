// The return inspector behind `taxdump`: opens a saved tax data file of
// either edition through the tax data units, the way the converters do
// (the form dictionary of a program directory, the system-forms file of
// that directory loaded too), on private copies in a scratch directory, and
// lists the header and every non-empty field as a table or as JSON.
// Owns the tax data session it sets up (TaxDataSession); a field's bytes are
// decoded and printed by taxdata/fieldtext.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/edition.h"
#include "host/dos.h"
#include "host/runtime.h"
#include "taxdata/dictionary.h"
#include "taxdata/fieldaccess.h"
#include "taxdata/fieldtext.h"
#include "taxdata/returnheader.h"
#include "taxdata/returnstore.h"
#include "taxdata/session.h"
#include "taxdata/taxconsole.h"

namespace tools {

// A console for the tax data units that shows nothing and keeps what they
// report (pause lines, message boxes, I/O errors) for the caller.
class RecordingTaxConsole : public taxdata::TaxConsole {
 public:
  void ReportIoError(std::string_view operation, std::string_view file, int code) override;
  void Pause(std::string_view line) override { pauses.emplace_back(line); }
  void MessageBox(std::string_view text, int, int) override { boxes.emplace_back(text); }
  void ShowCalculating() override {}
  bool CalcIndicatorOn() override { return false; }

  std::vector<std::string> pauses, boxes, io_errors;
};

// The tax data units of one edition over the dictionary of a program
// directory (taxdata::TaxDataUnits), with a console that keeps what they
// report and a run time of their own whose output is captured. The units'
// work runs under Runtime::RunStoppable: a stop (a run-time error, the
// wrong-sized offset file) is reported with its exit code and the lines
// the run time wrote.
class TaxDataSession {
 public:
  TaxDataSession(console::Edition edition, host::Dos& dos, std::string program_dir);
  TaxDataSession(const TaxDataSession&) = delete;
  TaxDataSession& operator=(const TaxDataSession&) = delete;

  // BS_Init (20 buffers), Init_RC, Open_TaxInfo, Open_GroupInfo, Open_DIO.
  // False with a message naming the failed step or the stop.
  bool Open(std::string* error);
  // Open_TD / Close_TD.
  bool OpenFile(std::string_view name, taxdata::TaxFileMode mode, std::string* error);
  bool CloseFile(std::string_view name, taxdata::TaxFileMode mode, std::string* error);

  // Path of a file of the program directory.
  std::string ProgramFile(std::string_view name) const;
  // "TaxSys.us0" or "SysFrm.pr0".
  std::string_view SystemFormsName() const;

  console::Edition edition() const { return edition_; }
  RecordingTaxConsole& console() { return console_; }
  host::Runtime& runtime() { return runtime_; }
  taxdata::Dictionary& dictionary() { return units_.dictionary; }
  taxdata::ReturnStore& store() { return units_.returns; }
  taxdata::FieldAccess& fields() { return units_.fields; }

 private:
  std::string StopText(int code) const;

  console::Edition edition_;
  std::string dir_;
  RecordingTaxConsole console_;
  host::Runtime runtime_;
  taxdata::TaxDataUnits units_;
};

// One decoded field (the decoding is the tax data units' printable form).
using DumpKind = taxdata::FieldKind;
using DumpLine = taxdata::DecodedField;

struct DumpCopy {
  int copy = 0;
  std::vector<DumpLine> lines;
};

struct DumpForm {
  int form = 0;
  uint16_t id = 0;
  std::string name;  // ZUB form name, empty for VEP
  std::vector<DumpCopy> copies;
};

struct DumpResult {
  console::Edition edition = console::Edition::kZub;
  std::string file;
  bool system_forms = false;  // the file is the system-forms file itself
  taxdata::ReturnHeader header{};  // as stored in the file
  std::vector<DumpForm> forms;
  std::vector<std::string> notes;  // what the tax data units reported
};

using taxdata::DecodeField;

// The edition whose form dictionary ("TAXDIDX.us0" / "TAXDIDX.pr0") lies in
// the program directory; when both do, the file's extension decides
// (".?US" ZUB, ".?PR" VEP). False with a message otherwise.
bool DetectEdition(host::Dos& dos, std::string_view program_dir, std::string_view file,
                   console::Edition* edition, std::string* error);

// Loads `file` with the dictionary of `program_dir`, working on copies in
// `scratch_dir` (an empty private directory): neither the file nor its
// folder nor the program directory is changed.
bool DumpTaxFile(host::Dos& dos, std::string_view program_dir, std::string_view file,
                 std::string_view scratch_dir, DumpResult* out, std::string* error);

std::string FormatTable(const DumpResult& r);
std::string FormatJson(const DumpResult& r);

// Publisher text of a header: the length-prefixed text at offset 0, or the
// first 26 characters of an old-format header.
std::string HeaderPublisher(const taxdata::ReturnHeader& header);

}  // namespace tools
