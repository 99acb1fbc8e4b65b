// What the tax data units need from the console: the I/O error box of the
// checked file operations, the pause device for diagnostic lines, message
// boxes, the status-line progress text and the options flag that lets the
// recalculation index show it. The units talk to the console only through
// this interface, so a test can record what they report; ConsolePort
// (taxdata/consoleport.h) forwards it to the real console units.
#pragma once
#include <cstdint>
#include <string_view>

#include "console/msgbox.h"

namespace taxdata {

class TaxConsole {
 public:
  virtual ~TaxConsole() = default;
  // The I/O error box of a checked file operation ("Reset", "Rewrite",
  // "BlockRead", "BlockWrite", "Seek", "FileSize", "Close") that failed with
  // the DOS error `code` on `file`.
  virtual void ReportIoError(std::string_view operation, std::string_view file, int code) = 0;
  // One line on the pause device (a "Pause" box that waits for a key).
  virtual void Pause(std::string_view line) = 0;
  // A message box with a prompt kind and a colour kind (the numbers of
  // console::PromptKind and console's colour kinds).
  virtual void MessageBox(std::string_view text, int prompt_kind, int colour_kind) = 0;
  // The error box the units show: any key closes it.
  void ErrorBox(std::string_view text) {
    MessageBox(text, static_cast<int>(console::PromptKind::kAnyKey), console::kColourError);
  }
  // ShowProgress(0): "Calculating" into the status line.
  virtual void ShowCalculating() = 0;
  // Byte 93 of the options record: whether the calculation indicator is on.
  virtual bool CalcIndicatorOn() = 0;
};

// A console that shows nothing (tools that run without a screen).
class SilentTaxConsole : public TaxConsole {
 public:
  void ReportIoError(std::string_view, std::string_view, int) override {}
  void Pause(std::string_view) override {}
  void MessageBox(std::string_view, int, int) override {}
  void ShowCalculating() override {}
  bool CalcIndicatorOn() override { return false; }
};

}  // namespace taxdata
