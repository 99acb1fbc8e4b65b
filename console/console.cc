// One program's console units. See console.h.
#include "console/console.h"

#include <optional>

namespace console {

Console::Console(host::Platform& platform, Edition edition, Program program)
    : platform_(platform), edition_(edition), program_(program), units_(std::make_shared<Units>()) {
  host::Runtime& rt = platform.runtime;
  // The oldest exit action holds the units, so it runs (and lets them go)
  // only after every unit's own exit action; also when a unit's start-up
  // stops the program half-way.
  rt.PushExitAction([keep = units_] {});
  Units& u = *units_;
  u.video.emplace(platform.screen, rt);
  if (program != Program::kTransfer) u.chain.emplace(platform.dos, rt);
  u.search.emplace(platform.dos);
  u.reserve.emplace(rt, edition);
  u.keyboard.emplace(platform.keys);
  u.pause.emplace(*u.video, *u.keyboard);
  u.attributes.emplace(edition, platform.screen.colour);
  u.status.emplace(*u.video, *u.attributes);
  u.boxes.emplace(*u.video, *u.keyboard, *u.attributes, edition);
  u.files.emplace(platform.dos, *u.boxes);
  u.options.emplace(edition, platform.dos, rt, *u.files, *u.search, *u.attributes, platform.args,
                    platform.screen.colour);
  if (program == Program::kTransfer) u.chain.emplace(platform.dos, rt);
}

}  // namespace console
