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

Launcher::Launcher(const LauncherUnits& units) : u_(units) {}

std::string Launcher::CurrentDirectory() {
  std::string dir;
  if (u_.dos.CurrentDir(0, &dir) != host::dos_error::kOk) return std::string();
  dir = console::AppendBackslash(dir);
  // A current directory too long for the field would be cut and could name
  // another directory; the empty answer means the current directory too.
  if (static_cast<int>(dir.size()) > kDirectoryFieldLength) return std::string();
  return dir;
}

void Launcher::CloseAllWindows() {
  while (u_.video.WindowCount() > 0) u_.video.CloseWindow();
}

void Launcher::ShowTitle() {
  console::ShowTitleWindow(u_.video, u_.attributes, kTitle);
}

bool Launcher::AskDirectory(DirectoryKind kind, std::string* directory) {
  const DirectoryPrompt p = PromptOf(kind);
  for (;;) {
    bool aborted = false;
    std::string value = kind == DirectoryKind::kSource ? program_dir_ : CurrentDirectory();
    u_.video.OpenWindow(10, p.row, 60, 4, kPromptFill, console::kStyleFrameShadow);
    u_.video.WriteAt(p.first, 10, p.row, kPromptSet);
    u_.video.WriteAt(p.second, 10, p.row + 1, kPromptSet);
    u_.editor.SetEditOptions(true, nullptr);
    u_.keyboard.SetWaitingFor(p.first);
    u_.editor.EditField(value, std::string(kDirectoryFieldLength, 'X'), 11, p.row + 3);
    u_.keyboard.SetWaitingFor("");
    if (u_.keyboard.command() == console::kCmdEsc) aborted = true;
    value = console::AppendBackslash(console::TrimSpaces(value));
    if (aborted) {
      u_.video.CloseWindow();
      u_.boxes.MessageBox(kAbortedMessage, console::PromptKind::kAnyKey, console::kColourClosing);
      return true;
    }
    if (DirectoryIsBad(value, kind)) {
      u_.video.CloseWindow();
      continue;  // what was typed is lost; the default is shown again
    }
    *directory = value;
    return false;
  }
}

bool Launcher::DirectoryIsBad(std::string_view directory, DirectoryKind kind) {
  // A directory that leaves no room for a file name is refused, never cut.
  if (!handover::DirectoryFits(directory)) {
    u_.boxes.MessageBox(kPathNotFoundMessage, console::PromptKind::kAnyKey, console::kColourError);
    return true;
  }
  // Two folders that differ only in case are told apart by their host
  // names alone, which a prompt that upper-cases cannot give.
  if (std::vector<std::string> candidates; u_.dos.Ambiguous(directory, &candidates)) {
    u_.boxes.MessageBox(AmbiguousMessage(candidates), console::PromptKind::kAnyKey, console::kColourError);
    return true;
  }
  const std::string pattern = std::string(directory) + "*.*";
  for (;;) {
    host::SearchRec rec;
    const int rc = u_.dos.FindFirst(pattern, 0x3F, &rec);
    if (rc == host::dos_error::kOk || rc == host::dos_error::kNoMoreFiles) {
      // Tried with a file that is made and dropped at once: the access
      // rights alone do not tell a read-only mount.
      if (kind != DirectoryKind::kTarget || u_.dos.TryCreateIn(directory) == host::dos_error::kOk) return false;
      u_.boxes.MessageBox(kTargetNotWritableMessage, console::PromptKind::kAnyKey, console::kColourError);
      return true;
    }
    if (rc == host::dos_error::kPathNotFound) {
      u_.boxes.MessageBox(kPathNotFoundMessage, console::PromptKind::kAnyKey, console::kColourError);
      return true;
    }
    const uint8_t answer =
        u_.boxes.MessageBox(kDiskErrorMessage, console::PromptKind::kYesNo, console::kColourError);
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

int Launcher::DriveNumberOf(std::string_view path) {
  const std::string p = console::TrimSpaces(path);
  if (p.size() >= 2 && p[1] == ':') {
    const char d = host::AsciiUpper(p[0]);
    if (d >= 'A' && d <= 'Z') return d - 'A' + 1;
  }
  return 0;
}

bool Launcher::EnoughFreeSpace(std::string_view target) {
  // The host answers for the file system that holds the target directory;
  // a drive other than C: is an invalid drive (-1).
  std::string where = console::TrimSpaces(target);
  if (where.empty()) where = ".";
  const int64_t free = u_.dos.FreeSpace(where);
  if (free < kFreeBytesNeeded) {
    u_.boxes.MessageBox(kFreeSpaceMessage, console::PromptKind::kAnyKey, console::kColourError);
    u_.runtime.WriteLine(FreeSpaceLine(free));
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
  if (!u_.search.FileExists(vep_path) || override_all_) return true;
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
  u_.boxes.MessageBox(message, console::PromptKind::kNone, console::kColourError);
  u_.keyboard.SetWaitingFor(console::MessageBoxes::FirstTextLine(message));
  char key = 0;
  do {
    // The kit's plain read: a key without a character gives 0, then its
    // scan code taken as a character.
    key = host::AsciiUpper(static_cast<char>(u_.keyboard.ReadKey()));
  } while (key != 'Y' && key != 'N' && key != 'A');
  u_.keyboard.SetWaitingFor("");
  u_.video.CloseWindow();
  if (key == 'A') override_all_ = true;
  return key == 'N';
}

void Launcher::Run() {
  override_all_ = existing_ == ExistingReturns::kReplace;
  listed_ = false;
  const console::AttributeSet group0 = u_.attributes.AttributeGroup(console::kGroupTitle);
  u_.video.OpenWindow(0, 0, 80, 25, group0[0], console::kStylePlain);
  u_.locks.Take("");  // the VEP program directory, before its options file
  // Before the options file is first replaced: whether its owner stays.
  run_notes_ = handover::RunNotes();
  handover::NoteOwnersNotKept(u_.dos, {console::DisplayOptions::FileName(console::Edition::kZub)}, &run_notes_);
  u_.options.LoadOptions();
  ShowTitle();

  if (AskDirectory(DirectoryKind::kProgram, &program_dir_)) return CloseAllWindows();

  host::SearchRec search;
  int found = host::dos_error::kNoMoreFiles;
  for (;;) {
    if (AskDirectory(DirectoryKind::kSource, &source_dir_)) return CloseAllWindows();
    u_.locks.Take(source_dir_);
    search = host::SearchRec();
    found = u_.dos.FindFirst(source_dir_ + std::string(kReturnPattern), host::dos_attr::kArchive,
                             &search);
    if (found == host::dos_error::kOk) break;
    u_.boxes.MessageBox(kNoDataFilesMessage, console::PromptKind::kContinue, console::kColourError);
    if (u_.keyboard.command() == console::kCmdEsc) {
      u_.video.CloseWindow();
      u_.boxes.MessageBox(kAbortedMessage, console::PromptKind::kAnyKey, console::kColourClosing);
      return CloseAllWindows();
    }
    // Enter: a new source prompt opens over the old one.
  }

  if (AskDirectory(DirectoryKind::kTarget, &target_dir_)) return CloseAllWindows();
  u_.locks.Take(target_dir_);

  handover::TransferListWriter list(u_.dos, u_.runtime);
  list.Create(handover::kTransferListName);
  // What only this phase knows goes to the later ones in a record tied to
  // this very list: the returns declined here, in the order taken.
  handover::ListStamp stamp;
  std::vector<handover::Entry> taken;
  int lines = 0;
  for (; found == host::dos_error::kOk; found = u_.dos.FindNext(&search)) {
    if (!EnoughFreeSpace(target_dir_)) {
      list.Close();  // the names listed so far remain; phase 2 is not started
      CloseAllWindows();
      u_.runtime.Halt(1);  // no transfer happened
    }
    handover::Entry e;
    e.name = search.name;
    if (WantReturn(source_dir_ + search.name, target_dir_)) {
      list.WriteName(search.name);
      stamp.Add(handover::FormatListLine(search.name));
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
  handover::RecordWriter record(u_.dos);
  run_notes_.leftovers = u_.locks.removed();
  if (record.Begin(handover::kPhase1RecordName, stamp, "", run_notes_)) {
    for (const handover::Entry& e : taken) record.Add(e);
    for (const handover::Entry& e : UnlistableReturns(u_.dos, source_dir_)) record.Add(e);
    record.Finish();
  }

  CloseAllWindows();
  if (!listed_) {
    // Every return declined: nothing for phase 2 to do, and no report (the
    // earlier run's stays); the counts say how the run ended.
    handover::Report tally(u_.dos);
    for (const handover::Entry& e : taken) tally.Add(handover::RowOf(e));
    u_.runtime.WriteLine(tally.Counts());
    return;
  }
  u_.runtime.WriteLine(kLoadingLine);
  const std::string parameter = handover::BuildTransferParameter(program_dir_, source_dir_, target_dir_);
  std::string next;
  if (u_.search.FindOnPath(kNextProgram, &next)) u_.chain.ChainTo(next, parameter);
  u_.runtime.WriteLine(kCannotTransferLine);
  u_.runtime.Halt(1);  // a transfer that did not happen is not a success
}

std::string StartRefusal(host::Dos& dos) {
  const std::vector<std::string> missing = handover::MissingVepProgramFiles(dos);
  if (missing.empty()) return std::string();
  return handover::CannotTransferLine(handover::Phase3Missing(true, "", missing));
}

TransferProgram::TransferProgram(host::Platform& platform)
    : ui_(platform, console::Edition::kZub, console::ChainOrder::kAfterOptions),
      editor_(ui_.video, ui_.keyboard),
      launcher_({platform.dos, platform.runtime, ui_.video, ui_.keyboard, ui_.attributes, ui_.boxes, ui_.search,
                 ui_.options(), ui_.chain(), editor_, ui_.locks}) {
  auto has = [&](std::string_view option) {
    return std::find(platform.options.begin(), platform.options.end(), option) != platform.options.end();
  };
  // Both together are refused before the program starts.
  if (has(handover::kSkipExisting)) launcher_.SetExistingReturns(ExistingReturns::kSkip);
  if (has(handover::kReplaceExisting)) launcher_.SetExistingReturns(ExistingReturns::kReplace);
}

}  // namespace launcher
