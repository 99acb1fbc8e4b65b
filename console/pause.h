// The pause device: a text output that collects what is written to it; when
// a write ends in a line feed, the collected line is shown in a box titled
// "Pause" that waits for one key (kit plain read), and the buffer empties.
// Diagnostic lines of the tax data units go here.
#pragma once
#include <string>
#include <string_view>

#include "console/keyboard.h"
#include "console/video.h"

namespace console {

class PauseDevice {
 public:
  static constexpr std::size_t kBufferSize = 255;

  PauseDevice(Video& video, Keyboard& keyboard);
  PauseDevice(const PauseDevice&) = delete;
  PauseDevice& operator=(const PauseDevice&) = delete;

  // Collects text; a write whose last character is a line feed shows the box.
  void Write(std::string_view text);
  // Write(text + CR LF).
  void WriteLine(std::string_view text);
  const std::string& buffer() const { return buffer_; }

 private:
  void ShowLine();

  Video& video_;
  Keyboard& keyboard_;
  std::string buffer_;
};

}  // namespace console
