/*
 * Wires the console units to one shared screen and runtime, with waits answered by Enter and
 * output captured.
 */
#include "testsupport/boxrig.h"

namespace testsupport {

BoxRig::BoxRig(console::Edition edition)
    : keys(screen),
      video(screen, runtime),
      keyboard(keys),
      attributes(edition, true),
      boxes(video, keyboard, attributes, edition) {
  keys.AnswerEnterWhenDone();
  runtime.CaptureOutput(true);
}

}  // namespace testsupport
