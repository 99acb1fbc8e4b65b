// The console units a message or I/O error box needs, over an in-memory
// screen whose keys answer every box with Enter and keep a shot of the
// screen as it stood at each wait (one per box shown).
#pragma once
#include "console/attributes.h"
#include "console/edition.h"
#include "console/keyboard.h"
#include "console/msgbox.h"
#include "console/video.h"
#include "host/runtime.h"
#include "host/screen.h"
#include "testsupport/keys.h"

namespace testsupport {

struct BoxRig {
  explicit BoxRig(console::Edition edition = console::Edition::kZub);

  host::Screen screen;
  TestKeys keys;
  host::Runtime runtime;
  console::Video video;
  console::Keyboard keyboard;
  console::Attributes attributes;
  console::MessageBoxes boxes;
};

}  // namespace testsupport
