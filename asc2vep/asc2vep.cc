#include "asc2vep/asc2vep.h"

#include <algorithm>
#include <cstring>

#include "asc2vep/mapping.h"
#include "calc/settle.h"
#include "handover/leftbehind.h"
#include "handover/precheck.h"
#include "handover/record.h"
#include "handover/report.h"
#include "console/consoleunits.h"
#include "console/paths.h"
#include "console/progressbox.h"
#include "console/strings.h"
#include "console/titlewindow.h"
#include "console/utility.h"
#include "host/pstring.h"
#include "handover/transferfmt.h"
#include "taxdata/consoleport.h"
#include "taxdata/returnstore.h"
#include "taxdata/session.h"
#include "handover/ascfile.h"

namespace asc2vep {

// ---- Transfer parameter and file names -----------------------------------

std::string AscPathOf(std::string_view target, std::string_view name) {
  return host::CutTo(std::string(target) + handover::AscNameOf(name), console::kMaxText);
}

std::string ReturnPathOf(std::string_view target, std::string_view name) {
  return host::CutTo(std::string(target) + handover::VepNameOf(name), console::kMaxText);
}

std::string UnsavedFilesMessage(const std::vector<std::string>& files) {
  const size_t count = files.size();
  std::string m = "Transfer incomplete: " + std::to_string(count) + (count == 1 ? " file was" : " files were") +
                  " not saved: ";
  for (size_t i = 0; i < count && i < kUnsavedNamed; ++i) m += (i == 0 ? "" : ", ") + files[i];
  if (count > kUnsavedNamed) m += " and " + std::to_string(count - kUnsavedNamed) + " more (see Transfer.txt)";
  return m;
}

// ---- The program ---------------------------------------------------------

namespace {
constexpr console::Edition kVep = console::Edition::kVep;
}  // namespace

void FieldWriter::StampHeader() { taxdata::ReturnStore::Stamp_Header(Return(), false); }
uint8_t* FieldWriter::Header() { return Return().data(); }
taxdata::ReturnHeader& FieldWriter::Return() { return fields_.store().Header(taxdata::kReturnMode); }
void FieldWriter::PutText(int form, int line, std::string_view text) { fields_.Put_Text(form, 1, line, text); }
void FieldWriter::PutMark(int form, int line, uint8_t mark) {
  fields_.Put_Mark(form, 1, line, static_cast<char>(mark));
}
void FieldWriter::PutLong(int form, int line, int32_t value) { fields_.Put_Long(form, 1, line, value); }

Asc2Vep::Asc2Vep(host::Platform& platform, const FormUnitsHook& form_units)
    : p_(platform),
      without_record_(std::find(platform.options.begin(), platform.options.end(), kWithoutRecordOption) !=
                      platform.options.end()),
      ui_(platform, kVep, console::ChainOrder::kNone),
      port_(ui_.files, ui_.pause, ui_.boxes, ui_.status, &ui_.options()),
      tax_(kVep, platform.dos, platform.runtime, port_, ""),
      box_(ui_.video, ui_.attributes, console::ProgressBox::Fill::kCell, &platform.display),
      writer_(tax_.fields),
      mapping_(writer_, box_) {
  if (form_units) form_units(tax_.fields, ui_.pause, ui_.boxes);
}

Asc2Vep::Asc2Vep(host::Platform& platform, FormUnitsOf form_units_of)
    : Asc2Vep(platform, form_units_of(platform)) {}

void Asc2Vep::Fail(taxdata::StartupStep step, bool close_windows) {
  const taxdata::StartupFailure f = taxdata::StartupFailureOf(taxdata::StartupPhase::kPhase3, step);
  p_.runtime.WriteLine(f.line);
  if (close_windows) {
    ui_.video.CloseWindow();
    ui_.video.CloseWindow();
  }
  p_.runtime.Halt(f.exit_code);
}

void Asc2Vep::WriteTransferOK() {
  // Its content never changes: put in place once a run, when first due.
  if (!marker_placed_) PutMarker();
}

void Asc2Vep::PutMarker() {
  // Errors are ignored: the marker is a courtesy, nothing reads it.
  marker_placed_ = false;
  int h = -1;
  if (p_.dos.Open(kMarkerFile, host::OpenMode::kReplace, &h) != 0) return;
  p_.dos.SkipSync(h);  // nothing reads it: not worth a sync
  static constexpr char kLine[] = "Transfer.OK\r\n";
  size_t put = 0;
  p_.dos.Write(h, kLine, sizeof kLine - 1, &put);
  if (p_.dos.Close(h) != 0) return;
  marker_placed_ = p_.dos.Identify(kMarkerFile, &marker_) == host::dos_error::kOk;
}

void Asc2Vep::KeepMarker() {
  // Removed or replaced during the run: this run's is put back, so that
  // after a run it is there when a return has been transferred.
  if (!marker_placed_) return;
  host::FileIdentity now;
  if (p_.dos.Identify(kMarkerFile, &now) != host::dos_error::kOk || !(now == marker_)) PutMarker();
}

void Asc2Vep::ReportChanged(std::string_view path) {
  // An I/O error has had its box; another program's save keeps its file.
  if (tax_.returns.TD_CloseError() == host::dos_error::kFileChanged)
    p_.runtime.WriteLine(std::string(path) + " not saved: " +
                         std::string(taxdata::ReturnStore::kChangedReason));
}

void Asc2Vep::Take(const handover::Entry& e, bool from_record) {
  handover::ReportRow row = handover::RowOf(e);
  if (e.outcome == handover::Outcome::kConverted) {
    row.left_behind = handover::DivideLeftBehind(e.left_behind);
    row.dropped = e.dropped;
    if (stop_.StopBefore(e.name)) {
      row.outcome = handover::Outcome::kNotReached;
      // Phase 2 rewrote it: the report says so, and where its original is.
      row.reason = handover::RewrittenReason(e);
      row.run_reason = stop_.reason();
      if (disk_full_) unsaved_.push_back(ReturnPathOf(target_, e.name));
    } else if (!Build(e, from_record, &row)) {
      report_.Add(row);
      return;
    }
    if (!from_record && row.outcome != handover::Outcome::kNotReached)
      row.reason = row.reason.empty() ? std::string(kUncheckedReason)
                                      : row.reason + "; " + std::string(kUncheckedReason);
  }
  report_.Add(row);
}

bool Asc2Vep::Build(const handover::Entry& e, bool from_record, handover::ReportRow* row) {
  if (!ReadAsc(e, from_record, row)) return true;
  const std::string rewrite = e.reason;  // the ZUB rewrite's failure, if any
  try {
    TransferReturn(e.name, e.texts, row);
  } catch (const host::ProgramExit& stop) {
    // A stop at a key wait while this return was built (a signal, no keys
    // left at an error box): accounted, then the run ends with it.
    stop_.StopAt(e.name, stop.code);
    row->outcome = handover::Outcome::kFailed;
    row->reason = "the run stopped while its VEP return was built (exit code " + std::to_string(stop.code) + ")";
    return false;
  }
  if (row->outcome == handover::Outcome::kTransferred) row->reason = rewrite;
  return true;
}

bool Asc2Vep::ReadAsc(const handover::Entry& e, bool from_record, handover::ReportRow* row) {
  const std::string asc_path = AscPathOf(target_, e.name);
  host::FileIdentity read_from;
  const int rc = handover::ReadAscFile(p_.dos, asc_path, &asc_, &read_from);
  // Never a VEP return from an Asc file that is not the one phase 2 wrote.
  auto refuse = [&](std::string reason) {
    row->outcome = handover::Outcome::kFailed;
    row->reason = std::move(reason);
    return false;
  };
  static constexpr std::string_view kReplaced = "the Asc file was changed or replaced after phase 2 wrote it";
  if (rc != host::dos_error::kOk) {
    host::FileIdentity now;
    if (from_record && p_.dos.Identify(asc_path, &now) == host::dos_error::kOk && (!e.has_asc || !(now == e.asc)))
      return refuse(std::string(kReplaced));
    // A missing or short Asc file is the run-time error: reported now, and
    // the run ends with it after this return is accounted.
    p_.runtime.ReportRunError(rc, asc_path);
    const std::string error = handover::RunTimeErrorPart(rc);
    stop_.Stop("phase 3 stopped at " + e.name + " " + error, rc);
    return refuse("the Asc file could not be read " + error);
  }
  if (!from_record) return true;
  if (!e.has_asc || !(read_from == e.asc)) return refuse(std::string(kReplaced));
  // Same file, other bytes: written over with its date put back, or its
  // data never reached the disk before a crash (phase 2 does not sync it).
  if (e.has_asc_sum && handover::Checksum({asc_.data(), asc_.size()}) != e.asc_sum)
    return refuse("the Asc file does not hold what phase 2 wrote (changed since, or lost in a crash)");
  return true;
}

void Asc2Vep::TransferReturn(const std::string& name, const std::vector<handover::MappedText>& texts,
                             handover::ReportRow* row) {
  const std::string return_path = ReturnPathOf(target_, name);
  row->outcome = handover::Outcome::kFailed;
  // A directory, a FIFO or a device at the name is neither read nor
  // replaced.
  if (host::FileKind kind; p_.dos.Kind(return_path, &kind) == host::dos_error::kOk &&
                           kind != host::FileKind::kRegular) {
    row->reason = "the name of the VEP return holds " + std::string(host::KindName(kind)) +
                  ", not a file: move it away to transfer this return";
    return;
  }
  box_.Open(TransferTitle(name));
  std::string other_ssn;
  if (!tax_.fields.Open_TD(return_path, taxdata::kReturnMode)) {
    row->reason = "the existing VEP return was refused by its header check (not compatible or unreadable)";
  } else if (BelongsToAnother(&other_ssn)) {
    // Updated, it would hold this taxpayer's values in its mapped lines and
    // the other one's in all the rest: left exactly as it is.
    tax_.fields.Drop_TD(taxdata::kReturnMode);
    row->reason = "the existing VEP return belongs to another taxpayer (SSN " + other_ssn +
                  "): move it away to transfer this return";
  } else {
    MapAndSave(return_path, name, texts, row);
  }
  if (port_.disk_full()) {
    // A full disk ends the run once: this return failed, the rest waits.
    disk_full_ = true;
    row->outcome = handover::Outcome::kFailed;
    row->reason = "the target disk is full (DOS error 101)";
    stop_.Stop("the target disk is full", stop_.code());
  }
  // The screen is not sent with the title alone: the terminal shows this
  // box until the next return's box is drawn and sent.
  box_.Close();
}

void Asc2Vep::MapAndSave(const std::string& return_path, const std::string& name,
                         const std::vector<handover::MappedText>& texts, handover::ReportRow* row) {
  mapping_.MapAscRecord(asc_, name);
  // The system-forms file is saved with the header of the last return
  // mapped.
  tax_.returns.Header(taxdata::kSystemFormsMode) = tax_.returns.Header(taxdata::kReturnMode);
  WriteTransferOK();
  // A return that could not be saved (its I/O error box has been shown)
  // keeps what it held before; the run must not end as a success.
  if (tax_.fields.Close_TD(return_path, taxdata::kReturnMode) && !port_.disk_full()) {
    row->outcome = handover::Outcome::kTransferred;
    for (const host::Dos::OwnerNotKept& o : p_.dos.TakeOwnersNotKept())
      row->reason = handover::OwnerNotKeptReason(o.owner, o.group);
    row->carried = Mapping::CarriedValues(asc_);
    ReturnFigures(return_path, texts, row);
  } else {
    unsaved_.push_back(return_path);
    const bool changed = tax_.returns.TD_CloseError() == host::dos_error::kFileChanged;
    row->reason = changed ? std::string(taxdata::ReturnStore::kChangedReason) : "the VEP return could not be saved";
    ReportChanged(return_path);
  }
}

bool Asc2Vep::BelongsToAnother(std::string* existing) {
  const std::string held = console::TrimSpaces(tax_.fields.Get_Text(kSsnForm, 1, kSsnLine));
  const std::string old_digits = SsnDigits(held), new_digits = SsnDigits(Mapping::SsnOf(asc_));
  *existing = held;
  return !old_digits.empty() && !new_digits.empty() && old_digits != new_digits;
}

void Asc2Vep::ReturnFigures(const std::string& return_path, const std::vector<handover::MappedText>& texts,
                            handover::ReportRow* row) {
  // The copy is opened from the bytes just saved and dropped unsaved:
  // nothing of it reaches the disk, and the saved return stays as written.
  if (tax_.fields.Open_TD_Copy(return_path, taxdata::kReturnMode, tax_.returns.LastSaved())) {
    // The left-behind values that the return holds as written.
    handover::VepValues written;
    written.Read(tax_.returns, tax_.fields.dictionary());
    handover::FindInVep(written, &row->left_behind);
    auto text = [&](int form, int line) { return console::TrimSpaces(tax_.fields.Get_Text(form, 1, line)); };
    const std::string first = text(2, 3), last = text(2, 1);
    row->taxpayer = first.empty() || last.empty() ? first + last : first + " " + last;
    row->ssn = text(2, 6);
    CutTexts(texts, row);
    row->passes = calc::RecalcUntilSettled(tax_.fields, calc::kMaxRecalcPasses, &row->settled);
    // Line 117 is computed from the status marks the transfer wrote.
    row->filing_status = std::to_string(tax_.fields.Get_Long(1, 1, 117));
    row->agi = tax_.fields.Get_Long(1, 1, 58);
    row->tax = tax_.fields.Get_Long(1, 1, 100);
    row->refund = tax_.fields.Get_Long(1, 1, 111);
    row->owed = tax_.fields.Get_Long(1, 1, 113);
    tax_.fields.Drop_TD(taxdata::kReturnMode);
  }
}

void Asc2Vep::CutTexts(const std::vector<handover::MappedText>& texts, handover::ReportRow* row) {
  // A text arrived cut when the VEP line holds less than the whole ZUB
  // text. Without phase 2's record only the Asc file's text is known.
  auto cut = [&](std::string where, int form, int line, std::string_view whole) {
    const std::string sent = console::TrimSpaces(whole);
    const std::string held = console::TrimSpaces(tax_.fields.Get_Text(form, 1, line));
    if (held != sent)
      row->cut_texts.push_back(
          {std::move(where) + " (VEP form " + std::to_string(form) + " line " + std::to_string(line) + ")", sent,
           held});
  };
  if (!texts.empty()) {
    for (const handover::MappedText& t : texts)
      cut(std::string(taxdata::Dictionary::FormName(t.form)) + " line " + std::to_string(t.line), t.vep_form,
          t.vep_line, t.text);
  } else {
    for (const MapEntry& m : MappingTable())
      if (m.kind == MapKind::kText) cut("Asc text", m.form, m.line, asc_.Text(m.record, m.asc_lines[0]));
  }
}

void Asc2Vep::Run() {
  handover::TransferListReader list(p_.dos, p_.runtime);
  handover::RecordReader record(p_.dos);
  const bool have_record = TakeParameterAndRecord(&list, &record);
  StartUp();
  port_.SetOneDiskFullBox(true);
  // What the run did beside the returns: the temporary files of
  // interrupted runs removed, the files of the VEP program directory whose
  // owner a replace does not keep.
  handover::RunNotes notes = record.notes();
  notes.leftovers += ui_.locks.removed();
  handover::NoteOwnersNotKept(p_.dos, {kSystemFormsFile, console::DisplayOptions::FileName(kVep)}, &notes);
  handover::BeginReport(report_, {host::LocalDateTime(), dirs_.program, dirs_.source, dirs_.target}, notes);
  if (have_record && stop_.code() == 0) {
    handover::Entry e;
    while (record.Next(&e)) Take(e, true);
  } else {
    TakeListLines(list);
  }
  list.Close();
  EndOfRun();
}

bool Asc2Vep::TakeParameterAndRecord(handover::TransferListReader* list, handover::RecordReader* record) {
  // Any number of commas: the target is all after the second.
  dirs_ = handover::TakeParameter(p_.dos, p_.runtime, p_.args.empty() ? std::string() : p_.args[0],
                                  handover::CommaRule::kFirstTwo);
  target_ = dirs_.target;
  // The directories this phase writes in: held already when phase 2 handed
  // over, taken here when started by hand.
  p_.dos.AcceptHandedOverLocks(p_.handed_over.locks);
  ui_.locks.Take("");
  ui_.locks.Take(dirs_.target);
  handover::RefuseNonFiles(p_.dos, p_.runtime, {handover::kTransferListName, handover::kPhase2RecordName});
  handover::ListStamp stamp;
  list->Open(handover::kTransferListName, &stamp);
  // Phase 2's record of this list says what it converted in this run and
  // which Asc files it wrote. Started by the chain, this phase builds only
  // from the record of the run that started it; started by hand, from a
  // record of this list, or with --without-record from every Asc file the
  // list names.
  const bool have_record = record->Open(handover::kPhase2RecordName, stamp);
  const bool chained = p_.handed_over.present;
  if (chained && !(have_record && !p_.handed_over.run_id.empty() && record->run_id() == p_.handed_over.run_id)) {
    p_.runtime.WriteLine(std::string(kNoRecordOfRunLine));
    stop_.Stop(std::string(kNoRecordOfRunReason), 1);
  } else if (!chained && !have_record && !without_record_) {
    handover::RefuseRun(p_.runtime, kPhase2FirstLine);
  }
  return have_record;
}

void Asc2Vep::StartUp() {
  ui_.video.FillRect(' ', host::Screen::kPlainAttribute, 0, 0, host::Screen::kCols, host::Screen::kRows);
  ui_.video.OpenWindow(0, 0, 80, 25, ui_.attributes.AttributeGroup(console::kGroupTitle)[0],
                       console::kStylePlain);
  console::ShowTitleWindow(ui_.video, ui_.attributes, kTitle);
  // The display options are loaded between the block store and the rest
  // of the start-up.
  taxdata::StartupStep failed = tax_.Open(taxdata::StartupStep::kBlockStore, taxdata::StartupStep::kBlockStore);
  if (failed != taxdata::StartupStep::kNone) Fail(failed, false);
  ui_.options().LoadOptions();
  failed = tax_.Open(taxdata::StartupStep::kRecalc, taxdata::StartupStep::kSystemForms);
  if (failed != taxdata::StartupStep::kNone) Fail(failed, true);
  // A system-forms file that had to be created has an empty header; saved
  // so, the file would be refused by every later open. Until a return is
  // mapped, the file keeps its own.
  if (!tax_.returns.Header(taxdata::kSystemFormsMode).OfPublisher())
    taxdata::ReturnStore::Stamp_Header(tax_.returns.Header(taxdata::kSystemFormsMode), false);
}

void Asc2Vep::TakeListLines(handover::TransferListReader& list) {
  for (int n = 1; !list.AtEnd(); ++n) {
    handover::Entry e;
    const handover::ListLineKind kind = handover::TakeListLine(p_.runtime, n, list.ReadLine(), &e);
    if (kind == handover::ListLineKind::kBlank) continue;
    if (kind == handover::ListLineKind::kReturn) e.outcome = handover::Outcome::kConverted;
    Take(e, false);
  }
}

void Asc2Vep::EndOfRun() {
  KeepMarker();
  if (stop_.code() == 0) {
    // What can still be saved safely: the system forms (their own disk may
    // have room).
    if (!tax_.fields.Close_TD(kSystemFormsFile, taxdata::kSystemFormsMode)) {
      unsaved_.emplace_back(kSystemFormsFile);
      ReportChanged(kSystemFormsFile);
    }
    p_.dos.SyncDirectories();  // the saved returns are durable before the run says so
  }
  // The report is in place, and the summary line written, before the last
  // box: a run that ends there (the keys run out, a signal, the terminal
  // closed) keeps them.
  if (!unsaved_.empty()) p_.runtime.WriteLine(UnsavedFilesMessage(unsaved_));
  const int code = handover::FinishReport(report_, p_.runtime, stop_, unsaved_.empty() ? 0 : 1);
  if (stop_.code() == 0) {
    if (!disk_full_) ui_.boxes.MessageBox(kFinishedMessage, console::PromptKind::kAnyKey, console::kColourClosing);
    ui_.video.CloseWindow();
    ui_.video.CloseWindow();
  }
  if (code != 0) p_.runtime.Halt(code);
}

}  // namespace asc2vep
