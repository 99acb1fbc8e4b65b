#include "zub2asc/zub2asc.h"

#include <algorithm>
#include <optional>

#include "console/consoleunits.h"
#include "console/paths.h"
#include "console/progressbox.h"
#include "console/strings.h"
#include "console/titlewindow.h"
#include "handover/transferfmt.h"
#include "host/ascii.h"
#include "host/chainenv.h"
#include "host/probe.h"
#include "taxdata/consoleport.h"
#include "taxdata/returnstore.h"
#include "handover/precheck.h"
#include "handover/record.h"
#include "zub2asc/accounting.h"
#include "zub2asc/extract.h"

namespace zub2asc {

bool HasInfoSwitch(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& a) { return host::AsciiEqualNoCase(a, "/INFO"); });
}

// ---- The program's units ----------------------------------------------------------

namespace {

// The getters extraction reads through: the ZUB edition's field access.
class FieldGetters : public ZubGetters {
 public:
  explicit FieldGetters(taxdata::FieldAccess& fields) : fields_(fields) {}
  std::string GetText(int16_t form, int16_t copy, int16_t line) override {
    return fields_.Get_Text(form, copy, line);
  }
  uint8_t GetMark(int16_t form, int16_t copy, int16_t line) override {
    return static_cast<uint8_t>(fields_.Get_Mark(form, copy, line));
  }
  int32_t GetLong(int16_t form, int16_t copy, int16_t line) override {
    return fields_.Get_Long(form, copy, line);
  }
  host::Real6 GetReal(int16_t form, int16_t copy, int16_t line) override {
    return fields_.Get_Real(form, copy, line);
  }

 private:
  taxdata::FieldAccess& fields_;
};

constexpr console::Edition kEdition = console::Edition::kZub;
constexpr handover::CommaRule kCommas = handover::CommaRule::kExactlyTwo;

// A directory of a tax data file's name passes the existence test of the
// file search, but holds no tax data: taken as a new, empty file it would
// give an Asc file of zeros and a save that cannot replace it.
bool IsDirectory(host::Dos& dos, std::string_view path) {
  uint8_t attr = 0;
  return dos.GetAttr(path, &attr) == host::dos_error::kOk && (attr & host::dos_attr::kDirectory) != 0;
}

}  // namespace

Zub2Asc::Zub2Asc(host::Platform& platform)
    : platform_(platform),
      ui_(platform, kEdition, console::ChainOrder::kBeforeOptions),
      port_(ui_.files, ui_.pause, ui_.boxes, ui_.status, &ui_.options()),
      progress_(ui_.video, ui_.attributes, console::ProgressBox::Fill::kFromLastStep, &platform.display) {}

void Zub2Asc::Run() {
  ui_.video.OpenWindow(0, 0, 80, 25, ui_.attributes.AttributeGroup(console::kGroupTitle)[0],
                       console::kStylePlain);
  TakeLocks();
  ui_.options().LoadOptions();
  console::ShowTitleWindow(ui_.video, ui_.attributes, kTitle);
  ui_.boxes.MessageBox(kLoadingMessage, console::PromptKind::kNone, console::kColourNotice);
  platform_.display.MaybeFlush();
  parameter_ = platform_.args.empty() ? std::string() : platform_.args[0];
  dirs_ = handover::TakeParameter(platform_.dos, platform_.runtime, parameter_, kCommas);
  CheckTarget();
  OpenDictionary();
  CheckPhase3();
  TransferList();
  EndOfRun();
}

void Zub2Asc::TakeLocks() {
  // A parameter too long for its strings is refused before anything is
  // written. Then the directories the run writes in: held already when
  // phase 1 handed over, taken here when started by hand. A parameter
  // without its two commas is refused later.
  if (!platform_.args.empty()) handover::CheckParameterFits(platform_.runtime, platform_.args[0]);
  platform_.dos.AcceptHandedOverLocks(platform_.handed_over.locks);
  ui_.locks.Take("");
  handover::TransferDirectories dirs;
  if (platform_.args.empty() || !handover::ParseTransferParameter(platform_.args[0], kCommas, &dirs)) return;
  ui_.locks.Take(dirs.source);
  ui_.locks.Take(dirs.target);
}

void Zub2Asc::CheckTarget() {
  // Tried with a file made and dropped at once, before any return is
  // rewritten: the access rights alone do not tell a read-only mount.
  std::string host_dir;
  const int rc = platform_.dos.TryCreateIn(dirs_.target, &host_dir);
  if (rc == host::dos_error::kOk) return;
  std::string where = dirs_.target;
  if (!host_dir.empty()) where += " (" + host_dir + ")";
  handover::RefuseRun(platform_.runtime,
                      handover::CannotTransferLine("files can not be made in the target directory " + where +
                                                   " (DOS error " + std::to_string(rc) + ")"));
}

void Zub2Asc::ClearScreen() {
  ui_.video.FillRect(' ', host::Screen::kPlainAttribute, 0, 0, host::Screen::kCols, host::Screen::kRows);
  ui_.video.GotoXY(1, 1);
}

void Zub2Asc::OpenDictionary() {
  tax_.emplace(kEdition, platform_.dos, platform_.runtime, port_, dirs_.program, console::kMaxText);
  taxdata::TaxDataUnits& tax = *tax_;
  const std::string& offsets = tax.recalc.files().offsets;
  if (!ui_.search.FileExists(offsets)) {
    ui_.video.CloseWindow();  // the "Loading data files" box
    ui_.video.CloseWindow();  // the title
    ClearScreen();
    platform_.runtime.WriteLine("\aFile : " + offsets + " NOT found!");
    handover::RefuseRun(platform_.runtime, "Please Check your ZUB program path!");
  }
  tax.returns.SetInfoSwitch(HasInfoSwitch(platform_.args));

  taxdata::StartupStep failed = tax.Open(taxdata::StartupStep::kBlockStore, taxdata::StartupStep::kDataIndex);
  if (failed == taxdata::StartupStep::kNone) {
    failed = IsDirectory(platform_.dos, tax.paths()[taxdata::kSystemForms])
                 ? taxdata::StartupStep::kSystemForms
                 : tax.Open(taxdata::StartupStep::kSystemForms, taxdata::StartupStep::kSystemForms);
  }
  if (failed != taxdata::StartupStep::kNone) {
    const taxdata::StartupFailure f = taxdata::StartupFailureOf(taxdata::StartupPhase::kPhase2, failed);
    handover::RefuseRun(platform_.runtime, f.line, f.exit_code);
  }
  accountant_.emplace(platform_.dos, tax.dictionary, tax.paths()[taxdata::kSystemForms]);
  originals_.emplace(platform_.dos, dirs_.source);
  tax.returns.SetBeforeReplace([this](std::string_view, std::span<const uint8_t> compact) { return KeepOriginal(compact); });
}

int Zub2Asc::KeepOriginal(std::span<const uint8_t> compact) {
  Keeping& k = keeping_;
  if (k.entry == nullptr || k.host_name.empty()) {
    k.why = "its host name is not known";
    return host::dos_error::kPathNotFound;
  }
  const int rc = originals_->Keep(k.path, k.host_name, k.id, k.original, compact, k.still_matches, &k.made, &k.why);
  if (rc == 0) k.entry->original = originals_->KeptPath(k.host_name);
  return rc;
}

void Zub2Asc::TransferList() {
  ui_.video.CloseWindow();  // the "Loading data files" box
  handover::RefuseNonFiles(platform_.dos, platform_.runtime,
                           {kListFile, handover::kPhase1RecordName, handover::kPhase2RecordName});
  // A list that cannot be opened transfers nothing; the run goes on. Once
  // open, its reads run under the run time's I/O check.
  handover::ListStamp stamp;
  handover::TransferListReader list(platform_.dos, platform_.runtime);
  if (!list.TryOpen(kListFile, &stamp)) return;
  // Phase 1's record of this very list gives the order of every return it
  // found: the declined ones between the listed, then what it could not list.
  handover::RecordReader phase1(platform_.dos);
  const bool from_phase1 = phase1.Open(handover::kPhase1RecordName, stamp);
  BeginRecord(stamp, phase1);
  int line_number = 0;
  auto take_line = [&] {
    ++line_number;
    TakeListLine(line_number, list.ReadLine());
  };
  if (from_phase1) {
    handover::Entry e;
    while (phase1.Next(&e)) {
      if (e.kind != handover::Entry::kListLine) {
        Account(e);
        continue;
      }
      while (!list.AtEnd()) {
        const bool blank = handover::ClassifyListLine(list.Peek()).kind == handover::ListLineKind::kBlank;
        take_line();
        if (!blank) break;
      }
    }
  }
  while (!list.AtEnd()) take_line();
  if (!record_.Finish()) {
    record_error_ = record_.error() != 0 ? record_.error() : host::dos_error::kDiskWrite;
    record_.Abandon();
  }
}

void Zub2Asc::BeginRecord(const handover::ListStamp& stamp, const handover::RecordReader& phase1) {
  // What the run did beside the returns so far, for the report: the
  // temporary files of interrupted runs removed, the files of the VEP
  // program directory whose owner a replace does not keep.
  handover::RunNotes notes = phase1.notes();
  notes.leftovers += ui_.locks.removed();
  handover::NoteOwnersNotKept(platform_.dos, {console::DisplayOptions::FileName(kEdition)}, &notes);
  // The record phase 3 builds from, named by a run id of its own that only
  // the chain tells phase 3: made before any return is rewritten, or
  // nothing is.
  run_id_ = host::NewRunId();
  if (run_id_.empty() || !record_.Begin(handover::kPhase2RecordName, stamp, run_id_, notes)) {
    const int error = run_id_.empty() ? 0 : record_.error();
    handover::RefuseRun(platform_.runtime, RecordNotMadeLine(error));
  }
  handover::BeginReport(report_, {host::LocalDateTime(), dirs_.program, dirs_.source, dirs_.target}, notes);
}

std::string Zub2Asc::RecordNotMadeLine(int error) {
  return handover::CannotTransferLine("the hand-over record " + std::string(handover::kPhase2RecordName) +
                                     " could not be made (DOS error " + std::to_string(error) +
                                     "); no return was changed");
}

void Zub2Asc::TakeListLine(int line_number, const std::string& line) {
  handover::Entry e;
  const handover::ListLineKind kind = handover::TakeListLine(platform_.runtime, line_number, line, &e);
  if (kind == handover::ListLineKind::kBlank) return;
  if (kind == handover::ListLineKind::kSkipped) {
    // Accounted as it is.
  } else if (stop_.StopBefore(e.name)) {
    e.outcome = handover::Outcome::kNotReached;
    e.reason = stop_.reason();
  } else {
    try {
      TransferReturn(dirs_.source + e.name, dirs_.target, &e);
    } catch (const host::ProgramExit& stop) {
      // A run-time check stopped this return's work (as a rule the Asc
      // file's write): this return failed, the rest is not reached; the run
      // ends with the error once accounted.
      // (With phase 3's build of a VEP return, one of the two per-return
      // catches of the stop outside the program runner.)
      e.outcome = handover::Outcome::kFailed;
      const std::string error = handover::RunTimeErrorPart(stop.code);
      e.reason = std::string(step_) + " " + error;
      e.has_asc = false;
      stop_.StopAt(e.name, stop.code, error);
    }
  }
  Account(e);
}

void Zub2Asc::Account(const handover::Entry& e) {
  record_.Add(e);
  handover::ReportRow row = handover::RowOf(e);
  if (e.outcome == handover::Outcome::kConverted) {
    // Phase 3 replaces this report; it stands only when phase 3 never runs.
    row.outcome = handover::Outcome::kNotReached;
    // Rewritten by this phase: the report says so, and where its original is.
    row.reason = handover::RewrittenReason(e);
    row.run_reason = "phase 3 did not run";
  }
  report_.Add(row);
}

void Zub2Asc::TransferReturn(std::string path, std::string_view target, handover::Entry* e) {
  path = handover::ZubNameOf(path);
  step_ = "the ZUB return could not be read";
  // Checked before it is opened: a damaged return is left as it is. The
  // check's one look at the file also tells a missing one and what kind of
  // file it is (a directory, a FIFO or a device is damaged).
  ZubAccount account = accountant_->Account(path);
  if (account.missing) {
    platform_.runtime.WriteLine(path + " NOT found!");
    e->outcome = handover::Outcome::kUnreadable;
    e->reason = "the file no longer exists";
    return;
  }
  if (account.state != ZubFileState::kSound) {
    e->outcome = account.state == ZubFileState::kUnreadable ? handover::Outcome::kUnreadable
                                                            : handover::Outcome::kDamaged;
    e->reason = account.reason;
    return;
  }
  Keeping& k = keeping_;
  k = Keeping();
  k.entry = e;
  k.path = path;
  k.host_name = originals_->HostNameOf(path);
  k.id = account.identity;
  k.original = account.saved;
  const std::string accounted_note = AccountKept(&account);
  progress_.Open("Transferring " + console::FileNamePart(path));
  progress_.Step(1);
  // Opened from the bytes the check read: the return is read once.
  if (tax_->fields.Open_TD_Read(path, taxdata::kReturnMode, std::move(account.saved), account.identity)) {
    ConvertOpened(path, target, &account, accounted_note, e);
  } else {
    e->outcome = handover::Outcome::kUnreadable;
    e->reason = "the tax data units could not open it";
  }
  // The next return's box starts from an empty one with an empty title.
  progress_.Open("");
  progress_.Step(0);
}

std::string Zub2Asc::AccountKept(ZubAccount* account) {
  Keeping& k = keeping_;
  const std::string kept = originals_->KeptPath(k.host_name);
  if (kept.empty()) return std::string();
  k.entry->original = kept;
  k.still_matches = originals_->IsCompactVersion(k.host_name, account->saved);
  if (!k.still_matches && originals_->IsKeptOriginal(kept, account->saved)) {
    // Kept, but a run that stopped before it put the compact version in
    // place: the return is its original still.
    k.still_matches = true;
  } else if (k.still_matches) {
    ZubAccount first = accountant_->Account(kept);
    if (first.state == ZubFileState::kSound) {
      account->left_behind = std::move(first.left_behind);
      account->dropped = std::move(first.dropped);
      account->mapped_texts = std::move(first.mapped_texts);
    } else {
      k.still_matches = false;
    }
  }
  if (k.still_matches) return std::string();
  return "the return changed since its original was kept: the values are those of the current return";
}

void Zub2Asc::ConvertOpened(const std::string& path, std::string_view target, ZubAccount* account,
                            const std::string& accounted_note, handover::Entry* e) {
  progress_.Step(5);
  step_ = "the Asc file could not be written";
  const std::string asc_path = WriteAsc(path, target);
  step_ = "the ZUB return could not be rewritten";
  e->outcome = handover::Outcome::kConverted;
  e->has_asc = platform_.dos.Identify(asc_path, &e->asc) == host::dos_error::kOk;
  // Stands for a sync of the Asc file: phase 3 checks its bytes by it.
  e->has_asc_sum = e->has_asc;
  e->asc_sum = handover::Checksum({image_.data(), image_.size()});
  auto named = [](std::vector<AccountedValue>& from, std::vector<handover::NamedValue>* to) {
    for (AccountedValue& v : from)
      to->push_back({std::move(v.form_name), v.copy, v.line, std::move(v.line_name), std::move(v.value)});
  };
  named(account->left_behind, &e->left_behind);
  named(account->dropped, &e->dropped);
  e->texts = std::move(account->mapped_texts);
  e->reason = accounted_note;
  // The ZUB return stays as it was when it cannot be rewritten; its
  // original is kept before it is.
  const bool rewritten = tax_->fields.Close_TD(path, taxdata::kReturnMode);
  keeping_.entry = nullptr;
  for (const host::Dos::OwnerNotKept& o : platform_.dos.TakeOwnersNotKept())
    e->reason = handover::OwnerNotKeptReason(o.owner, o.group);
  if (!rewritten) NotRewritten(path, asc_path, e);
}

void Zub2Asc::NotRewritten(const std::string& path, const std::string& asc_path, handover::Entry* e) {
  Keeping& k = keeping_;
  if (k.made) {
    originals_->Drop(k.host_name);  // kept by this run for a rewrite that did not happen
    e->original.clear();
  }
  const int code = tax_->returns.TD_CloseError();
  const std::string why = k.why.empty() ? taxdata::ReturnStore::CloseErrorReason(code)
                                        : k.why + " (DOS error " + std::to_string(code) + ")";
  platform_.runtime.WriteLine(path + " not rewritten: " + why);
  if (code != host::dos_error::kFileChanged) {
    e->reason = "the ZUB return could not be rewritten: " + why;
    return;
  }
  // Another program saved the return meanwhile: what the Asc file holds is
  // the version before, which is not to be moved.
  e->outcome = handover::Outcome::kFailed;
  e->reason = why + ": run again to move the new version";
  e->has_asc = e->has_asc_sum = false;
  e->left_behind.clear();
  e->dropped.clear();
  e->texts.clear();
  platform_.dos.Erase(asc_path);
}

std::string Zub2Asc::WriteAsc(std::string_view path, std::string_view target) {
  FieldGetters getters(tax_->fields);
  Extractor extractor(getters);
  progress_.Step(6);
  extractor.FillForm1040(image_);
  progress_.Step(8);
  extractor.FillScheduleA(image_);
  progress_.Step(10);
  extractor.FillBasic(image_);
  const std::string asc_path = std::string(target) + handover::AscNameOf(console::FileNamePart(path));
  handover::WriteAscFile(platform_.dos, platform_.runtime, asc_path, image_,
                         [&](int step) { progress_.Step(step); });
  return asc_path;
}

void Zub2Asc::EndOfRun() {
  ui_.video.CloseWindow();
  ClearScreen();
  stop_.TakeLateSignal();
  if (stop_.code() != 0) StopWithReport(0);
  if (!missing_line_.empty()) {
    platform_.runtime.WriteLine(missing_line_);
    StopWithReport(1);
  }
  if (record_error_ != 0) {
    // Phase 3 would have nothing to build from: the run ends here.
    platform_.runtime.WriteLine("The hand-over record " + std::string(handover::kPhase2RecordName) +
                                " could not be written (DOS error " + std::to_string(record_error_) +
                                "): phase 3 was not started");
    StopWithReport(1);
  }
  platform_.runtime.WriteLine("");
  platform_.runtime.WriteLine("Loading Pass #3, wait one moment....");
  std::string full;
  if (ui_.search.FindOnPath(kNextProgram, &full)) {
    report_.Abandon();  // phase 3 writes the report of the whole run
    ui_.chain().ChainTo(full, parameter_, run_id_);
  }
  platform_.runtime.WriteLine("Can NOT chain to " + std::string(kNextProgram));
  StopWithReport(1);
}

void Zub2Asc::CheckPhase3() {
  std::string full;
  const bool found = ui_.search.FindOnPath(kNextProgram, &full);
  const std::vector<std::string> missing = handover::MissingVepProgramFiles(platform_.dos);
  std::string lacking;
  if (found && missing.empty()) {
    // Found is not yet runnable (a script whose interpreter is missing, a
    // program for another machine): asked for its version, it must answer.
    std::string host_path;
    const int rc = platform_.dos.Resolve(full, &host_path);
    const host::ProbeResult probe =
        rc == host::dos_error::kOk ? host::ProbeProgram(host_path, "--version", kProbeSeconds) : host::ProbeResult{};
    if (probe.answered()) return;
    lacking = std::string(kNextProgram) + " does not run (" + host_path + ": " +
              (rc == host::dos_error::kOk ? probe.Why(kProbeSeconds) : "DOS error " + std::to_string(rc)) + ")";
  } else {
    lacking = handover::Phase3Missing(found, kNextProgram, missing);
  }
  missing_line_ = handover::CannotTransferLine(lacking);
  stop_.Stop("phase 3 cannot run (" + lacking + ")", 0);
}

void Zub2Asc::StopWithReport(int code) {
  platform_.runtime.Halt(handover::FinishReport(report_, platform_.runtime, stop_, code));
}

}  // namespace zub2asc
