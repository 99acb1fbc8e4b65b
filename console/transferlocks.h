// One run at a time per directory: the advisory locks a transfer holds on
// the directories it works in (the VEP program directory, the source and
// the target), taken through host::Dos, which keeps them for the rest of
// the chain of programs. A directory that another transfer holds ends the
// program with exit code 1: one message box with a terminal, one line on
// standard output without one. A file system that cannot lock lets the run
// go on after one warning line. Under its lock, a directory is cleared of
// the temporary files of interrupted runs. Owns the choice of box or line
// and the count of the files removed.
#pragma once
#include <string>
#include <string_view>

#include "host/dos.h"
#include "host/runtime.h"

namespace console {

class MessageBoxes;

class TransferLocks {
 public:
  // boxes may be nullptr (then the line is written in any case).
  TransferLocks(host::Dos& dos, host::Runtime& runtime, MessageBoxes* boxes, bool terminal);
  TransferLocks(const TransferLocks&) = delete;
  TransferLocks& operator=(const TransferLocks&) = delete;

  // Locks the directory (a DOS path, empty = the current directory); ends
  // the program (Halt(1)) when another transfer is using it. A directory
  // that cannot be found is left to the caller's own check. Once locked,
  // the temporary files that interrupted runs left there are removed
  // (host::Dos::RemoveLeftovers), before anything is written.
  void Take(std::string_view directory);
  // How many such files this program removed.
  int removed() const { return removed_; }
  // The report's line for `count` removed files.
  static std::string RemovedLine(int count);

  static std::string BusyLine(std::string_view directory);
  static std::string BusyMessage(std::string_view directory);
  static std::string UnsupportedLine(std::string_view directory);

 private:
  host::Dos& dos_;
  host::Runtime& runtime_;
  MessageBoxes* boxes_;
  bool terminal_;
  bool warned_ = false;  // the warning is written once
  int removed_ = 0;
};

}  // namespace console
