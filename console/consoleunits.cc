/*
 * Builds one program's units so that each finds the ones it needs, then places the optional
 * chaining unit around the display options.
 */
#include "console/consoleunits.h"

namespace console {

// Initialisation follows the class's declaration order, so units passed to others must stay
// declared first.
ConsoleUnits::ConsoleUnits(host::Platform& p, Edition edition, ChainOrder chain)
    : video(p.screen, p.runtime),
      search(p.dos),
      reserve(p.runtime, edition),
      keyboard(p.keys),
      pause(video, keyboard),
      attributes(edition, p.screen.colour),
      status(video, attributes),
      boxes(video, keyboard, attributes, edition),
      files(p.dos, boxes),
      locks(p.dos, p.runtime, &boxes, p.display.IsTerminal()) {
  if (chain == ChainOrder::kBeforeOptions) chain_.emplace(p.dos, p.runtime);
  options_.emplace(edition, p.dos, p.runtime, files, search, attributes, p.args, p.screen.colour);
  if (chain == ChainOrder::kAfterOptions) chain_.emplace(p.dos, p.runtime);
}

}  // namespace console
