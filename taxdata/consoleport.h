// The tax data units' console (TaxConsole) over the real console units:
// the I/O error box of the checked file operations, the pause device, the
// message boxes, the status line and the options record. Programs build one
// and hand it to the tax data units.
#pragma once
#include <string_view>

#include "console/fileops.h"
#include "console/msgbox.h"
#include "console/options.h"
#include "console/pause.h"
#include "console/progress.h"
#include "taxdata/taxconsole.h"

namespace taxdata {

class ConsolePort : public TaxConsole {
 public:
  // `options` may be null (no options record: the indicator stays off).
  ConsolePort(console::FileOps& files, console::PauseDevice& pause, console::MessageBoxes& boxes,
              console::StatusLine& status, const console::DisplayOptions* options)
      : files_(files), pause_(pause), boxes_(boxes), status_(status), options_(options) {}

  void ReportIoError(std::string_view operation, std::string_view file, int code) override;
  void Pause(std::string_view line) override;
  void MessageBox(std::string_view text, int prompt_kind, int colour_kind) override;
  void ShowCalculating() override;
  bool CalcIndicatorOn() override;

  // A full disk (DOS error 101) reported at least once.
  bool disk_full() const { return disk_full_; }
  // With on, the I/O error box of a full disk is shown once per run: every
  // later report of it is silent (a program that stops at a full disk).
  void SetOneDiskFullBox(bool on) { one_disk_full_box_ = on; }

 private:
  console::FileOps& files_;
  console::PauseDevice& pause_;
  console::MessageBoxes& boxes_;
  console::StatusLine& status_;
  const console::DisplayOptions* options_;
  bool disk_full_ = false;
  bool one_disk_full_box_ = false;
};

}  // namespace taxdata
