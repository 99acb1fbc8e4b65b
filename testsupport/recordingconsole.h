// A console for the tax data units under test: shows nothing and keeps
// what they report (I/O errors, pause lines, message boxes, the
// "Calculating" indicator), with the options' indicator flag settable.
// (The taxdump tool has its own, which keeps the reports as text for its
// listing: tools/dump.h.)
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "taxdata/taxconsole.h"

namespace testsupport {

struct IoError {
  std::string operation, file;
  int code;
};

class RecordingConsole : public taxdata::TaxConsole {
 public:
  void ReportIoError(std::string_view op, std::string_view file, int code) override;
  void Pause(std::string_view line) override { pauses.emplace_back(line); }
  void MessageBox(std::string_view text, int prompt, int colour) override;
  void ShowCalculating() override { ++calculating; }
  bool CalcIndicatorOn() override { return indicator; }

  struct Box {
    std::string text;
    int prompt, colour;
  };
  std::vector<IoError> io_errors;
  std::vector<std::string> pauses;
  std::vector<Box> boxes;
  int calculating = 0;
  bool indicator = true;
};

}  // namespace testsupport
