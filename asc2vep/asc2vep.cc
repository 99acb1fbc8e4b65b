#include "asc2vep/asc2vep.h"

#include <cstring>

#include "asc2vep/mapping.h"
#include "console/attributes.h"
#include "console/fileops.h"
#include "console/filesearch.h"
#include "console/keyboard.h"
#include "console/memreserve.h"
#include "console/msgbox.h"
#include "console/options.h"
#include "console/paths.h"
#include "console/pause.h"
#include "console/progress.h"
#include "console/strings.h"
#include "console/utility.h"
#include "console/video.h"
#include "host/pstring.h"
#include "launcher/transferfmt.h"
#include "taxdata/blockstore.h"
#include "taxdata/consoleport.h"
#include "taxdata/dictionary.h"
#include "taxdata/recalc.h"
#include "taxdata/returnstore.h"
#include "zub2asc/ascfile.h"

namespace asc2vep {

// ---- Transfer parameter and file names -----------------------------------

Phase3Directories ParseTransferParameter(std::string_view parameter) {
  Phase3Directories d;
  const std::string p = host::CutTo(parameter, 255);
  if (p.empty()) return d;
  const launcher::TransferCommas commas = launcher::FindTransferCommas(p);
  if (commas.first > 1) d.program = console::AppendBackslash(std::string_view(p).substr(0, commas.first - 1));
  // With a second comma the target is everything after it, unchanged, even
  // when the source between the commas is empty (the current directory):
  // phase 2 wrote the Asc files into that target.
  if (commas.second > 0) {
    const int between = commas.second - commas.first - 1;
    if (between > 0) d.source = console::AppendBackslash(std::string_view(p).substr(commas.first, between));
    d.target = p.substr(commas.second);
  }
  return d;
}

std::string AscPathOf(std::string_view target, std::string_view list_line) {
  return host::CutTo(std::string(target) + console::TrimSpaces(launcher::AscNameByFirstUs(list_line)), 255);
}

std::string ReturnPathOf(std::string_view target, std::string_view list_line) {
  return host::CutTo(std::string(target) + console::TrimSpaces(launcher::VepNameOf(list_line)), 255);
}

std::string UnsavedFilesMessage(int count) {
  return "Transfer incomplete: " + std::to_string(count) +
         (count == 1 ? " file was" : " files were") + " not saved";
}

// ---- The program ---------------------------------------------------------

namespace {

// The mapping's writes go to copy 1 of the current VEP return.
class FieldWriter : public ReturnWriter {
 public:
  explicit FieldWriter(taxdata::FieldAccess& fields) : fields_(fields) {}
  void StampHeader() override { taxdata::ReturnStore::Stamp_Header(fields_.store().Header(), false); }
  uint8_t* Header() override { return fields_.store().Header().data(); }
  void PutText(int form, int line, std::string_view text) override {
    fields_.Put_Text(form, 1, line, text);
  }
  void PutMark(int form, int line, uint8_t mark) override {
    fields_.Put_Mark(form, 1, line, static_cast<char>(mark));
  }
  void PutLong(int form, int line, int32_t value) override { fields_.Put_Long(form, 1, line, value); }

 private:
  taxdata::FieldAccess& fields_;
};

constexpr console::Edition kVep = console::Edition::kVep;

}  // namespace

// The units of one run, built in the start-up order of the programs: text
// screen, file search, memory reserve, keyboard, pause device and status
// line, attribute table, message boxes, checked file operations, the tax
// data units and last the display options (whose exit action saves them).
class Program {
 public:
  Program(host::Platform& platform, const FormUnitsHook& form_units)
      : p_(platform),
        video_(platform.screen, platform.runtime),
        search_(platform.dos),
        reserve_(platform.runtime, kVep),
        keyboard_(platform.keys),
        pause_(video_, keyboard_),
        attributes_(kVep, platform.screen.colour),
        status_(video_, attributes_),
        boxes_(video_, keyboard_, attributes_, kVep),
        files_(platform.dos, boxes_),
        // The options are built last; the port reads them only later.
        port_(files_, pause_, boxes_, status_, &options_),
        blocks_(kVep, platform.dos, platform.runtime, port_),
        dictionary_(kVep, blocks_, port_),
        recalc_(kVep, blocks_, dictionary_, platform.dos, platform.runtime, port_,
                taxdata::RecalcFiles::Default(kVep)),
        store_(kVep, blocks_, dictionary_, recalc_, platform.dos, platform.runtime, port_),
        fields_(kVep, dictionary_, store_, recalc_, platform.dos),
        options_(kVep, platform.dos, platform.runtime, files_, search_, attributes_, platform.args,
                 platform.screen.colour),
        box_(video_, attributes_, &platform.display),
        writer_(fields_),
        mapping_(writer_, box_) {
    if (form_units) form_units(fields_, pause_, boxes_);
  }

  void Run();

 private:
  void ShowTitle();
  // Failed initialisation: the line on standard output, both windows
  // closed, exit code 0.
  [[noreturn]] void InitFailed(std::string_view line);
  void TransferReturn(const std::string& list_line, const std::string& target);
  void WriteTransferOK();

  host::Platform& p_;
  console::Video video_;
  console::FileSearch search_;
  console::MemoryReserve reserve_;
  console::Keyboard keyboard_;
  console::PauseDevice pause_;
  console::Attributes attributes_;
  console::StatusLine status_;
  console::MessageBoxes boxes_;
  console::FileOps files_;
  taxdata::ConsolePort port_;
  taxdata::BlockStore blocks_;
  taxdata::Dictionary dictionary_;
  taxdata::Recalc recalc_;
  taxdata::ReturnStore store_;
  taxdata::FieldAccess fields_;
  console::DisplayOptions options_;
  TransferBox box_;
  FieldWriter writer_;
  Mapping mapping_;

  zub2asc::AscImage asc_;
  // The header as it stood after the last open that succeeded: the buffer
  // is shared with the system-forms file, which is saved with it at the end.
  taxdata::ReturnHeader good_header_{};
  // Files whose save failed in this run (returns and the system forms).
  int unsaved_ = 0;
};

void Program::ShowTitle() {
  const console::AttributeSet set = attributes_.AttributeGroup(console::kGroupTitle);
  video_.OpenWindow(1, 1, 77, 3, set[0], console::kStyleFrameShadow);
  video_.WriteAt(console::CentreCopy(kTitle, 76), 2, 2, set);
}

void Program::InitFailed(std::string_view line) {
  p_.runtime.WriteLine(line);
  video_.CloseWindow();
  video_.CloseWindow();
  // Exit code 1: nothing was transferred, the run must not pass for done.
  p_.runtime.Halt(1);
}

void Program::WriteTransferOK() {
  // Errors are ignored: the marker is a courtesy, nothing reads it.
  int h = -1;
  if (p_.dos.Open(kMarkerFile, host::OpenMode::kCreate, &h) != 0) return;
  static constexpr char kLine[] = "Transfer.OK\r\n";
  size_t put = 0;
  p_.dos.Write(h, kLine, sizeof kLine - 1, &put);
  p_.dos.Close(h);
}

void Program::TransferReturn(const std::string& list_line, const std::string& target) {
  const std::string asc_path = AscPathOf(target, list_line);
  if (console::TrimSpaces(asc_path).empty()) return;  // empty line, empty target
  if (HasDirectoryPart(list_line)) {
    p_.runtime.WriteLine(SkippedLineMessage(list_line));
    return;
  }
  // Read before the return is opened: a missing or short Asc file stops the
  // run with the run-time error before this return is touched.
  zub2asc::ReadAscFile(p_.dos, p_.runtime, asc_path, &asc_);
  const std::string return_path = ReturnPathOf(target, list_line);
  const std::string title = TransferTitle(list_line);
  box_.ShowTransferBox(true, false, title, 0);
  if (fields_.Open_TD(return_path, 0)) {
    mapping_.MapAscRecord(asc_, list_line);
    WriteTransferOK();
    // A return that could not be saved (its I/O error box has been shown)
    // keeps what it held before; the run must not end as a success.
    if (!fields_.Close_TD(return_path, 0)) ++unsaved_;
    good_header_ = store_.Header();
  } else {
    // A rejected return (not compatible, old format) leaves its header in
    // the shared buffer; put the last sound one back so that the
    // system-forms file is never saved with it.
    store_.Header() = good_header_;
  }
  box_.ShowTransferBox(false, false, title, 0);
  p_.display.MaybeFlush();
}

void Program::Run() {
  video_.FillRect(' ', 0x07, 0, 0, host::Screen::kCols, host::Screen::kRows);
  video_.OpenWindow(0, 0, 80, 25, attributes_.AttributeGroup(console::kGroupTitle)[0],
                    console::kStylePlain);
  ShowTitle();

  const std::string parameter = p_.args.empty() ? std::string() : p_.args[0];
  const Phase3Directories dirs = ParseTransferParameter(parameter);

  if (!blocks_.BS_Init(20)) {
    p_.runtime.WriteLine("Can not Initinitalize");
    p_.runtime.Halt(0);
  }
  options_.LoadOptions();
  if (!recalc_.Init_RC(0)) InitFailed("Init_RC Failed)");
  if (!dictionary_.Open_TaxInfo("TAXINFO.pr0", 0)) InitFailed("Opening Form Files (TAXFINFO)");
  if (!dictionary_.Open_GroupInfo("Is_GpNum.pr0", "Is_Coord.pr0", "TAXINT.pr0", "TaxGroup.pr0", 0,
                                  0, 0, 0))
    InitFailed("Opening (Group, IS and DO Info)");
  if (!dictionary_.Open_DIO("TAXDIDX.pr0", 0)) InitFailed("Open_DIO Failed");
  if (!fields_.Open_TD(kSystemFormsFile, 1)) InitFailed("Open_TD Failed");
  // A system-forms file that had to be created leaves the header buffer
  // empty; saved so, the file would be refused by every later open.
  if (host::PString<127>::Load(store_.Header().data()).view() != taxdata::ReturnStore::kPublisher)
    taxdata::ReturnStore::Stamp_Header(store_.Header(), false);
  good_header_ = store_.Header();

  console::IoCheckedText list(p_.dos, p_.runtime, launcher::kTransferListName);
  list.Reset();
  while (!list.Eof()) {
    const std::string line = list.ReadLine();
    TransferReturn(line, dirs.target);
  }
  list.Close();

  if (!fields_.Close_TD(kSystemFormsFile, 1)) ++unsaved_;
  boxes_.MessageBox(kFinishedMessage, console::kPromptAnyKey, console::kColourClosing);
  video_.CloseWindow();
  video_.CloseWindow();
  if (unsaved_ > 0) {
    p_.runtime.WriteLine(UnsavedFilesMessage(unsaved_));
    p_.runtime.Halt(1);
  }
}

void RunAsc2Vep(host::Platform& platform, const FormUnitsHook& form_units) {
  Program program(platform, form_units);
  // The exit actions (the options save) refer to the units.
  host::RunThenExitActions(platform, [&] { program.Run(); });
}

}  // namespace asc2vep
