// screencheck: shows the screen and keyboard as the programs see them. It
// opens the background and title windows the way the programs do, a framed
// and shadowed window with text in every attribute group, and then shows
// for each key pressed its BIOS key word, command code and shift state (in
// hex) until Esc is pressed twice in a row. Exit code 0.
#include <cstdio>
#include <string>

#include "console/attributes.h"
#include "console/edition.h"
#include "console/keyboard.h"
#include "console/video.h"
#include "host/platform.h"
#include "host/programinfo.h"

namespace {

constexpr const char* kUsage =
    "usage: screencheck\n"
    "       screencheck --help | --version\n"
    "\n"
    "Shows the screen and the keyboard as the transfer programs see them: the\n"
    "background and title windows, a framed window with text in every\n"
    "attribute group, and for each key pressed its BIOS key word, command code\n"
    "and shift state (in hex). Esc twice in a row ends it (exit code 0).\n"
    "It needs a terminal of at least 80 x 25 with cursor addressing (TERM);\n"
    "without a terminal the keys come from standard input.\n";

std::string Centred(const std::string& text, size_t width) {
  if (text.size() >= width) return text.substr(0, width);
  size_t left = (width - text.size()) / 2;
  return std::string(left, ' ') + text + std::string(width - text.size() - left, ' ');
}

void Check(host::Platform& p) {
  console::Video video(p.screen, p.runtime);
  console::Attributes attributes(console::Edition::kZub, p.screen.colour);
  console::Keyboard keyboard(p.keys);
  const console::AttributeSet title = attributes.AttributeGroup(console::kGroupTitle);

  video.HiddenCursor();
  video.OpenWindow(0, 0, 80, 25, title[0], console::kStylePlain);
  video.OpenWindow(1, 1, 77, 3, title[0], console::kStyleFrameShadow);
  video.WriteAt(Centred("SCREEN AND KEYBOARD CHECK", 76), 2, 2, title);

  // Interior rows 7..20: the frame lies on rows 6 and 21, the shadow on 22.
  video.OpenWindow(10, 7, 60, 14, 0x3F, console::kStyleFrameShadow);
  for (int g = 0; g < console::kAttributeGroups; ++g) {
    char line[64];
    std::snprintf(line, sizeof line, "~AGroup %2d  A ~BB attribute ~CC attribute ~DD attribute", g);
    video.WriteAt(line, 12, 8 + g, attributes.AttributeGroup(g));
  }
  const console::AttributeSet text = {0x3F, 0x9F, 0xE0, 0x8F};
  video.WriteAt("Press keys; ~CEsc~A twice in a row ends.", 12, 19, text);

  int escapes = 0;
  while (escapes < 2) {
    keyboard.ReadCommandKey();
    char line[64];
    std::snprintf(line, sizeof line, "key %04X cmd %02X shift %X", keyboard.key_word(),
                  keyboard.command(), keyboard.shift_state());
    video.WriteAt(std::string(line) + std::string(58 - std::string(line).size(), ' '), 12, 20,
                  text);
    escapes = keyboard.key_word() == 0x011B ? escapes + 1 : 0;
  }
  while (video.WindowCount() > 0) video.CloseWindow();
}

}  // namespace

int main(int argc, char** argv) {
  if (int code = host::AnswerInfoRequest(argc, argv, {"screencheck", kUsage}); code >= 0) return code;
  return host::RunProgram(argc, argv, Check);
}
