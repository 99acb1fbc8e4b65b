#include "launcher/launcher.h"

#include "handover/report.h"

#include <algorithm>

#include "console/fileops.h"
#include "console/memreserve.h"
#include "console/paths.h"
#include "console/strings.h"
#include "host/codepage.h"
#include "console/titlewindow.h"
#include "console/utility.h"
#include "handover/phaseusage.h"
#include "handover/precheck.h"
#include "handover/record.h"
#include "handover/report.h"
#include "host/ascii.h"
#include "launcher/sourcescan.h"
#include "handover/transferfmt.h"

namespace launcher {
namespace {

// The prompt texts' attribute set: A is the prompt fill, B-D the colour
// defaults; used on colour and monochrome screens alike.
constexpr console::AttributeSet kPromptSet = {0x3F, 0x9F, 0xE0, 0x8F};
constexpr uint8_t kPromptFill = 0x3F;

struct DirectoryPrompt {
  int row;
  const char* first;
  const char* second;
};

DirectoryPrompt PromptOf(DirectoryKind kind) {
  switch (kind) {
    case DirectoryKind::kProgram:
      return {7, "Enter the drive or directory path where your", "ZUB Program files are located :"};
    case DirectoryKind::kSource:
      return {13, "Enter the Source drive or directory path where your",
              "ZUB data files are located : "};
    case DirectoryKind::kTarget:
      break;
  }
  return {20, "Enter the Target drive or directory path where your", "VEP data files will be located : "};
}

}  // namespace

Launcher::Launcher(host::Platform& platform)
    : dos_(platform.dos),
      runtime_(platform.runtime),
      ui_(platform, console::Edition::kZub, console::ChainOrder::kAfterOptions),
      editor_(ui_.video, ui_.keyboard) {
  auto has = [&](std::string_view option) {
    return std::find(platform.options.begin(), platform.options.end(), option) != platform.options.end();
  };
  // Both together are refused before the program starts.
  if (has(handover::kSkipExisting)) existing_ = ExistingReturns::kSkip;
  if (has(handover::kReplaceExisting)) existing_ = ExistingReturns::kReplace;
}

std::string Launcher::CurrentDirectory() {
  std::string dir;
  if (dos_.CurrentDir(0, &dir) != host::dos_error::kOk) return std::string();
  dir = console::AppendBackslash(dir);
  // A current directory too long for the field would be cut and could name
  // another directory; the empty answer means the current directory too.
  if (static_cast<int>(dir.size()) > kDirectoryFieldLength) return std::string();
  return dir;
}

void Launcher::CloseAllWindows() {
  while (ui_.video.WindowCount() > 0) ui_.video.CloseWindow();
}

void Launcher::ShowTitle() {
  console::ShowTitleWindow(ui_.video, ui_.attributes, kTitle);
}

bool Launcher::AskDirectory(DirectoryKind kind, std::string* directory) {
  const DirectoryPrompt p = PromptOf(kind);
  for (;;) {
    bool aborted = false;
    std::string value = kind == DirectoryKind::kSource ? program_dir_ : CurrentDirectory();
    ui_.video.OpenWindow(10, p.row, 60, 4, kPromptFill, console::kStyleFrameShadow);
    ui_.video.WriteAt(p.first, 10, p.row, kPromptSet);
    ui_.video.WriteAt(p.second, 10, p.row + 1, kPromptSet);
    editor_.SetEditOptions(true, nullptr);
    ui_.keyboard.SetWaitingFor(p.first);
    editor_.EditField(value, std::string(kDirectoryFieldLength, 'X'), 11, p.row + 3);
    ui_.keyboard.SetWaitingFor("");
    if (ui_.keyboard.command() == console::kCmdEsc) aborted = true;
    value = console::AppendBackslash(console::TrimSpaces(value));
    if (aborted) {
      ui_.video.CloseWindow();
      ui_.boxes.MessageBox(kAbortedMessage, console::PromptKind::kAnyKey, console::kColourClosing);
      return true;
    }
    if (DirectoryIsBad(value, kind)) {
      ui_.video.CloseWindow();
      continue;  // what was typed is lost; the default is shown again
    }
    *directory = value;
    return false;
  }
}

bool Launcher::DirectoryIsBad(std::string_view directory, DirectoryKind kind) {
  // A directory that leaves no room for a file name is refused, never cut.
  if (!handover::DirectoryFits(directory)) {
    ui_.boxes.MessageBox(kPathNotFoundMessage, console::PromptKind::kAnyKey, console::kColourError);
    return true;
  }
  // Two folders that differ only in case are told apart by their host
  // names alone, which a prompt that upper-cases cannot give.
  if (std::vector<std::string> candidates; dos_.Ambiguous(directory, &candidates)) {
    ui_.boxes.MessageBox(AmbiguousMessage(candidates), console::PromptKind::kAnyKey, console::kColourError);
    return true;
  }
  const std::string pattern = std::string(directory) + "*.*";
  for (;;) {
    host::SearchRec rec;
    const int rc = dos_.FindFirst(pattern, 0x3F, &rec);
    if (rc == host::dos_error::kOk || rc == host::dos_error::kNoMoreFiles) {
      // Tried with a file that is made and dropped at once: the access
      // rights alone do not tell a read-only mount.
      if (kind != DirectoryKind::kTarget || dos_.TryCreateIn(directory) == host::dos_error::kOk) return false;
      ui_.boxes.MessageBox(kTargetNotWritableMessage, console::PromptKind::kAnyKey, console::kColourError);
      return true;
    }
    if (rc == host::dos_error::kPathNotFound) {
      ui_.boxes.MessageBox(kPathNotFoundMessage, console::PromptKind::kAnyKey, console::kColourError);
      return true;
    }
    const uint8_t answer =
        ui_.boxes.MessageBox(kDiskErrorMessage, console::PromptKind::kYesNo, console::kColourError);
    if (answer != 'Y') return true;
  }
}

std::string Launcher::AmbiguousMessage(const std::vector<std::string>& candidates) {
  std::string names;
  for (size_t i = 0; i < candidates.size() && i < 3; ++i) {
    std::string one;
    const std::string name = handover::CandidateNames({candidates[i]});
    if (!host::HostToCp437(name, &one)) one = name;
    names += "\\|" + one;
  }
  if (candidates.size() > 3) names += "\\|(and " + std::to_string(candidates.size() - 3) + " more)";
  return std::string(kAmbiguousMessageHead) + names + std::string(kAmbiguousMessageAdvice);
}

bool Launcher::EnoughFreeSpace(std::string_view target) {
  // The host answers for the file system that holds the target directory;
  // a drive other than C: is an invalid drive (-1).
  std::string where = console::TrimSpaces(target);
  if (where.empty()) where = ".";
  const int64_t free = dos_.FreeSpace(where);
  if (free < kFreeBytesNeeded) {
    ui_.boxes.MessageBox(kFreeSpaceMessage, console::PromptKind::kAnyKey, console::kColourError);
    runtime_.WriteLine(FreeSpaceLine(free));
    return false;
  }
  return true;
}

std::string Launcher::FreeSpaceLine(int64_t free) {
  return handover::CannotTransferLine(
      "each return needs at least 2,000 bytes free on the target drive (" +
      (free < 0 ? std::string("the drive is not valid") : std::to_string(free) + " bytes free") +
      "); no return was transferred");
}

bool Launcher::WantReturn(std::string_view path, std::string_view target) {
  const std::string name = console::FileNamePart(path);
  const std::string vep_path = handover::VepPathOf(target, handover::VepNameOf(name));
  if (!ui_.search.FileExists(vep_path) || override_all_) return true;
  if (existing_ == ExistingReturns::kSkip) return false;
  return !ConfirmOverwrite(vep_path);
}

std::string Launcher::OverwriteMessage(std::string_view vep_path) {
  std::string m = "|~C Warning ~A \\The Vep data file, ";
  m += console::FileNamePart(vep_path);
  m += " already exists in your \\";
  m += "target directory. ";
  m += "Do you wish to override it ? \\";
  m += " \\";
  m += "            Press Y to override this return only\\";
  m += "            Press N if you do not wish to override \\";
  m += "            Press A to override all returns";
  return m;  // longer than 255 characters; shown whole
}

bool Launcher::ConfirmOverwrite(std::string_view vep_path) {
  const std::string message = OverwriteMessage(vep_path);
  ui_.boxes.MessageBox(message, console::PromptKind::kNone, console::kColourError);
  ui_.keyboard.SetWaitingFor(console::MessageBoxes::FirstTextLine(message));
  char key = 0;
  do {
    // The kit's plain read: a key without a character gives 0, then its
    // scan code taken as a character.
    key = host::AsciiUpper(static_cast<char>(ui_.keyboard.ReadKey()));
  } while (key != 'Y' && key != 'N' && key != 'A');
  ui_.keyboard.SetWaitingFor("");
  ui_.video.CloseWindow();
  if (key == 'A') override_all_ = true;
  return key == 'N';
}

void Launcher::Run() {
  override_all_ = existing_ == ExistingReturns::kReplace;
  listed_ = false;
  const console::AttributeSet group0 = ui_.attributes.AttributeGroup(console::kGroupTitle);
  ui_.video.OpenWindow(0, 0, 80, 25, group0[0], console::kStylePlain);
  ui_.locks.Take("");  // the VEP program directory, before its options file
  // Before the options file is first replaced: whether its owner stays.
  run_notes_ = handover::RunNotes();
  handover::NoteOwnersNotKept(dos_, {console::DisplayOptions::FileName(console::Edition::kZub)}, &run_notes_);
  ui_.options().LoadOptions();
  ShowTitle();

  host::SearchRec search;
  if (AskDirectories(&search)) return CloseAllWindows();
  const std::vector<handover::Entry> taken = ListReturns(&search);

  CloseAllWindows();
  if (!listed_) {
    // Every return declined: nothing for phase 2 to do, and no report (the
    // earlier run's stays); the counts say how the run ended.
    handover::Report tally(dos_);
    for (const handover::Entry& e : taken) tally.Add(handover::RowOf(e));
    runtime_.WriteLine(tally.Counts());
    return;
  }
  runtime_.WriteLine(kLoadingLine);
  const std::string parameter = handover::BuildTransferParameter(program_dir_, source_dir_, target_dir_);
  std::string next;
  if (ui_.search.FindOnPath(kNextProgram, &next)) ui_.chain().ChainTo(next, parameter);
  runtime_.WriteLine(kCannotTransferLine);
  runtime_.Halt(1);  // a transfer that did not happen is not a success
}

bool Launcher::AskDirectories(host::SearchRec* search) {
  if (AskDirectory(DirectoryKind::kProgram, &program_dir_)) return true;
  for (;;) {
    if (AskDirectory(DirectoryKind::kSource, &source_dir_)) return true;
    ui_.locks.Take(source_dir_);
    *search = host::SearchRec();
    if (dos_.FindFirst(source_dir_ + std::string(kReturnPattern), host::dos_attr::kArchive, search) ==
        host::dos_error::kOk)
      break;
    ui_.boxes.MessageBox(kNoDataFilesMessage, console::PromptKind::kContinue, console::kColourError);
    if (ui_.keyboard.command() == console::kCmdEsc) {
      ui_.video.CloseWindow();
      ui_.boxes.MessageBox(kAbortedMessage, console::PromptKind::kAnyKey, console::kColourClosing);
      return true;
    }
    // Enter: a new source prompt opens over the old one.
  }
  if (AskDirectory(DirectoryKind::kTarget, &target_dir_)) return true;
  ui_.locks.Take(target_dir_);
  return false;
}

std::vector<handover::Entry> Launcher::ListReturns(host::SearchRec* search) {
  handover::TransferListWriter list(dos_, runtime_);
  list.Create(handover::kTransferListName);
  // What only this phase knows goes to the later ones in a record tied to
  // this very list: the returns declined here, in the order taken.
  handover::ListStamp stamp;
  std::vector<handover::Entry> taken;
  int lines = 0;
  for (int found = host::dos_error::kOk; found == host::dos_error::kOk; found = dos_.FindNext(search)) {
    if (!EnoughFreeSpace(target_dir_)) {
      list.Close();  // the names listed so far remain; phase 2 is not started
      CloseAllWindows();
      runtime_.Halt(1);  // no transfer happened
    }
    handover::Entry e;
    e.name = search->name;
    if (WantReturn(source_dir_ + search->name, target_dir_)) {
      list.WriteName(search->name);
      stamp.Add(handover::FormatListLine(search->name));
      listed_ = true;
      e.kind = handover::Entry::kListLine;
      e.line_number = ++lines;
    } else {
      e.kind = handover::Entry::kDeclined;
      e.outcome = handover::Outcome::kDeclined;
    }
    taken.push_back(std::move(e));
  }
  list.Close();
  handover::RecordWriter record(dos_);
  run_notes_.leftovers = ui_.locks.removed();
  if (record.Begin(handover::kPhase1RecordName, stamp, "", run_notes_)) {
    for (const handover::Entry& e : taken) record.Add(e);
    for (const handover::Entry& e : UnlistableReturns(dos_, source_dir_)) record.Add(e);
    record.Finish();
  }
  return taken;
}

std::string StartRefusal(host::Dos& dos) {
  const std::vector<std::string> missing = handover::MissingVepProgramFiles(dos);
  if (missing.empty()) return std::string();
  return handover::CannotTransferLine(handover::Phase3Missing(true, "", missing));
}

}  // namespace launcher
