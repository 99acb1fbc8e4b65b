#include "console/transferlocks.h"

#include "console/msgbox.h"

namespace console {

namespace {

// The directory as the user typed it, "." for the current one; in a box
// "\" would break the line, so it is shown with "/".
std::string Shown(std::string_view directory, bool in_box) {
  std::string d = directory.empty() ? std::string(".") : std::string(directory);
  if (in_box)
    for (char& c : d)
      if (c == '\\') c = '/';
  return d;
}

}  // namespace

TransferLocks::TransferLocks(host::Dos& dos, host::Runtime& runtime, MessageBoxes* boxes,
                               bool terminal)
    : dos_(dos), runtime_(runtime), boxes_(boxes), terminal_(terminal) {}

std::string TransferLocks::BusyLine(std::string_view directory) {
  return "Another transfer is using that directory: " + Shown(directory, false);
}

std::string TransferLocks::BusyMessage(std::string_view directory) {
  return " Error \\Another transfer is using that directory:\\" + Shown(directory, true) +
         "\\Please wait until it has finished.";
}

std::string TransferLocks::UnsupportedLine(std::string_view directory) {
  return "Warning: the directory " + Shown(directory, false) +
         " cannot be locked; no other transfer may use it at the same time";
}

std::string TransferLocks::RemovedLine(int count) {
  return "Removed " + std::to_string(count) + (count == 1 ? " temporary file" : " temporary files") +
         " (.zubtovep-temp.*) that an interrupted transfer had left behind";
}

void TransferLocks::Take(std::string_view directory) {
  const host::DirLock lock = dos_.LockDirectory(directory);
  if (lock == host::DirLock::kLocked) {
    // No other transfer writes here now: what such a name holds was left.
    int n = 0;
    if (dos_.RemoveLeftovers(directory, &n) == host::dos_error::kOk) removed_ += n;
  }
  if (lock == host::DirLock::kLocked || lock == host::DirLock::kFailed) return;
  // The messages name the current directory by its path.
  std::string current;
  if (directory.empty() && dos_.CurrentDir(0, &current) == host::dos_error::kOk) directory = current;
  switch (lock) {
    case host::DirLock::kLocked:
    case host::DirLock::kFailed:
      return;
    case host::DirLock::kUnsupported:
      if (!warned_) runtime_.WriteLine(UnsupportedLine(directory));
      warned_ = true;
      return;
    case host::DirLock::kBusy:
      if (terminal_ && boxes_ != nullptr) {
        boxes_->MessageBox(BusyMessage(directory), PromptKind::kAnyKey, kColourError);
      } else {
        runtime_.WriteLine(BusyLine(directory));
      }
      runtime_.Halt(1);
  }
}

}  // namespace console
