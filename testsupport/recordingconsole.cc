/*
 * Appends each report with its own copy of the text, so tests can read it after the caller's
 * strings are gone.
 */
#include "testsupport/recordingconsole.h"

namespace testsupport {

void RecordingConsole::ReportIoError(std::string_view op, std::string_view file, int code) {
  io_errors.push_back({std::string(op), std::string(file), code});
}

void RecordingConsole::MessageBox(std::string_view text, int prompt, int colour) {
  boxes.push_back({std::string(text), prompt, colour});
}

}  // namespace testsupport
