// The transfer program (phase 1), its units and its main sequence: asks for the ZUB program, source
// and target directories in framed prompt windows, checks each, finds the
// ZUB returns ("*.?US") in the source directory, decides per return
// (2,000 free bytes on the target drive, question before an existing VEP
// return would be overwritten), writes the chosen names into the transfer
// list "Transfer.ssn" and hands over to "Zub2Asc.Exe" with the transfer
// parameter. Owns its console units and line editor, and the run's state:
// the three directories, OverrideAll, what is done with existing VEP
// returns and whether anything was listed. Nothing in the source or target
// directory is written.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "console/attributes.h"
#include "console/chain.h"
#include "console/consoleunits.h"
#include "console/fileops.h"
#include "console/filesearch.h"
#include "console/keyboard.h"
#include "console/memreserve.h"
#include "console/msgbox.h"
#include "console/options.h"
#include "console/transferlocks.h"
#include "console/video.h"
#include "handover/record.h"
#include "host/dos.h"
#include "host/platform.h"
#include "host/runtime.h"
#include "launcher/editor.h"

namespace launcher {

// Kinds of directory prompt.
enum class DirectoryKind { kSource, kTarget, kProgram };

// What is done with a return whose VEP return is already in the target
// directory: the question asked, N to it (--skip-existing) or A to the
// first (--replace-existing), without showing it.
enum class ExistingReturns { kAsk, kSkip, kReplace };

// The system's texts of the transfer program.
inline constexpr std::string_view kTitle = "ZUB TO VEP TRANSFER PROGRAM (PHASE 1)";
inline constexpr std::string_view kAbortedMessage = " \\    Transfer Aborted !!";
inline constexpr std::string_view kNoDataFilesMessage =
    " Error \\ There are no Vantrel Data Files\\ in the Source directory Specified ";
inline constexpr std::string_view kPathNotFoundMessage =
    "|~C \xFE\xFE\xFE Error \xFE\xFE\xFE ~A\\|Path Not Found";
inline constexpr std::string_view kDiskErrorMessage =
    "|~C \xFE\xFE\xFE DISK Error \xFE\xFE\xFE ~A\\|Disk Drive is not ready, Continue ?";
inline constexpr std::string_view kFreeSpaceMessage =
    " Error \\ For each file transfered you must have at least  2,000 Bytes free on your "
    "target drive";
inline constexpr std::string_view kTargetNotWritableMessage =
    "|~C \xFE\xFE\xFE Error \xFE\xFE\xFE ~A\\|Can not write in the Target directory";
// A directory that several folders match without regard to case: the
// head, then a line for each of up to three of them, then the advice.
inline constexpr std::string_view kAmbiguousMessageHead =
    "|~C \xFE\xFE\xFE Error \xFE\xFE\xFE ~A\\|Several folders have this name:";
inline constexpr std::string_view kAmbiguousMessageAdvice =
    "\\|Rename all but one of them,\\|or start from inside the one you mean";
inline constexpr std::string_view kLoadingLine = "Loading Pass #2, wait one moment....";
inline constexpr std::string_view kCannotTransferLine = "Can not transfer";
inline constexpr std::string_view kNextProgram = "Zub2Asc.Exe";
inline constexpr std::string_view kReturnPattern = "*.?US";
constexpr int64_t kFreeBytesNeeded = 2000;
// The prompts' mask: 53 positions of any character, letters upper-cased.
constexpr int kDirectoryFieldLength = 53;

// The transfer program. Owns its units: the console units, built in
// start-up order (in this program the chaining unit comes after the
// display options, so a hand-over skips the options' save), and the line
// editor. It must outlive the exit actions its units register
// (host::RunProgramOf keeps it; tests: until Runtime::RunExitActions is
// done). The options --skip-existing and --replace-existing set what is
// done with existing VEP returns.
class Launcher {
 public:
  explicit Launcher(host::Platform& platform);
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  // The main sequence, from the background window to the hand-over.
  // Returns when the user ended it with Esc or nothing was listed (exit
  // code 0); the hand-over ends the program through Chain::ChainTo; the
  // free-space refusal and a missing phase 2 halt with exit code 1; an I/O
  // error on the transfer list ends it with the run-time error.
  void Run();

  // Opens the title window and writes the centred title.
  void ShowTitle();
  // One directory prompt of the kind; true when the user aborted (the
  // "Transfer Aborted" box has been shown and the prompt closed). A
  // confirmed directory stays on the screen in its open prompt window.
  bool AskDirectory(DirectoryKind kind, std::string* directory);
  // True if the directory cannot be used (after its error box); a target
  // directory must take new files as well.
  bool DirectoryIsBad(std::string_view directory, DirectoryKind kind = DirectoryKind::kProgram);
  // The box for a directory that several folders match: up to three of them.
  static std::string AmbiguousMessage(const std::vector<std::string>& candidates);
  // True if at least 2,000 bytes are free on the target's drive; otherwise
  // shows the free-space box and writes its line (FreeSpaceLine), which
  // also reaches a run without a terminal.
  bool EnoughFreeSpace(std::string_view target);
  // The line of a refusal for `free` bytes (-1: an invalid drive).
  static std::string FreeSpaceLine(int64_t free);
  // True if the return at path is to be listed (see ExistingReturns).
  bool WantReturn(std::string_view path, std::string_view target);
  // The overwrite question; true if the user answered N (do not overwrite).
  bool ConfirmOverwrite(std::string_view vep_path);
  // The overwrite question's message for a VEP path.
  static std::string OverwriteMessage(std::string_view vep_path);

  const std::string& program_directory() const { return program_dir_; }
  const std::string& source_directory() const { return source_dir_; }
  const std::string& target_directory() const { return target_dir_; }
  bool override_all() const { return override_all_; }
  bool listed() const { return listed_; }
  console::Video& video() { return ui_.video; }
  LineEditor& editor() { return editor_; }

 private:
  // Current directory of the current drive with a backslash appended.
  std::string CurrentDirectory();
  void CloseAllWindows();
  // The three directory prompts, the source's until it holds a ZUB return
  // (its search left at the first); true when the user aborted.
  bool AskDirectories(host::SearchRec* search);
  // Lists the returns found from `search` on, writes phase 1's record;
  // answers the entries taken.
  std::vector<handover::Entry> ListReturns(host::SearchRec* search);

  host::Dos& dos_;
  host::Runtime& runtime_;
  console::ConsoleUnits ui_;
  LineEditor editor_;
  std::string program_dir_, source_dir_, target_dir_;
  ExistingReturns existing_ = ExistingReturns::kAsk;
  bool override_all_ = false;
  bool listed_ = false;
  handover::RunNotes run_notes_;  // for the report, through phase 1's record
};

// Before anything is drawn or loaded: the line that refuses a start from a
// directory without the VEP program files, which phase 3 opens there
// ("Can not transfer: ..."); empty when they are all there.
std::string StartRefusal(host::Dos& dos);

}  // namespace launcher
