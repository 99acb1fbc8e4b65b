/*
 * Passes the tax data units' console calls to the console units given at construction; its own
 * state is two flags that limit repeated full-disk boxes.
 */
#include "taxdata/consoleport.h"

#include "host/dos.h"

namespace taxdata {

void ConsolePort::ReportIoError(std::string_view operation, std::string_view file, int code) {
  const bool full = code == host::dos_error::kDiskWrite;
  // Tested before the flag is set below, so the first full-disk report still gets its box.
  if (full && one_disk_full_box_ && disk_full_) return;  // shown once already
  if (full) disk_full_ = true;
  files_.ReportIoError(operation, file, code);
}

void ConsolePort::Pause(std::string_view line) { pause_.WriteLine(line); }

void ConsolePort::MessageBox(std::string_view text, int prompt_kind, int colour_kind) {
  boxes_.MessageBox(text, static_cast<console::PromptKind>(prompt_kind), static_cast<uint8_t>(colour_kind));
}

void ConsolePort::ShowCalculating() { status_.ShowProgress(console::kProgressCalculating); }

bool ConsolePort::CalcIndicatorOn() {
  return options_ != nullptr && options_->calculating_flag();
}

}  // namespace taxdata
