/*
 * Gathers text until a write ends in a line feed, then shows it in a box until a key is read and
 * starts again empty.
 */
#include "console/pause.h"

#include "console/utility.h"

namespace console {

PauseDevice::PauseDevice(Video& video, Keyboard& keyboard) : video_(video), keyboard_(keyboard) {}

void PauseDevice::Write(std::string_view text) {
  if (text.empty()) return;
  // The buffer never grows past kBufferSize, so the subtraction cannot wrap; text beyond it is
  // dropped.
  buffer_.append(text.substr(0, kBufferSize - buffer_.size()));
  // A line end that no longer fits still ends the line.
  if (text.back() == '\n' && buffer_.back() != '\n') buffer_.back() = '\n';
  if (buffer_.back() == '\n') ShowLine();
}

void PauseDevice::WriteLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  Write(line);
}

void PauseDevice::ShowLine() {
  keyboard_.DiscardPending();
  int n = static_cast<int>(buffer_.size());
  // n still counts CR and LF: ten characters give n = 12, column 32 and width 14.
  video_.OpenWindow(38 - n / 2, 11, n + 2, 5, video_.current_set()[0], kStyleFrameShadow);
  video_.WriteAtPlain("~C Pause ", 36, 10);
  std::string_view text = buffer_;
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  video_.WriteAtPlain(text, 39 - (n - 2) / 2, 13);
  keyboard_.SetWaitingFor(TrimSpaces(text));
  keyboard_.ReadKey();
  keyboard_.SetWaitingFor("");
  video_.CloseWindow();
  buffer_.clear();
}

}  // namespace console
