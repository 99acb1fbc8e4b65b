// The console units of one program, built in start-up order: text screen,
// file search, memory reserve, keyboard, pause device, attribute table,
// status line, message boxes, checked file operations, directory locks,
// then the display options and the chaining unit in the order the program
// asks for. The two register exit actions, which run newest first, so their
// order decides whether a hand-over saves the options first. Owns the
// units; the program keeps it alive until the exit actions are done.
#pragma once
#include <optional>

#include "console/attributes.h"
#include "console/chain.h"
#include "console/edition.h"
#include "console/fileops.h"
#include "console/filesearch.h"
#include "console/keyboard.h"
#include "console/memreserve.h"
#include "console/msgbox.h"
#include "console/options.h"
#include "console/pause.h"
#include "console/progress.h"
#include "console/transferlocks.h"
#include "console/video.h"
#include "host/platform.h"

namespace console {

// Where the chaining unit stands beside the display options.
enum class ChainOrder {
  kNone,             // no hand-over (phase 3)
  kBeforeOptions,    // the options are saved, then the next program starts (phase 2)
  kAfterOptions,     // a hand-over skips the options' save (phase 1)
};

class ConsoleUnits {
 public:
  ConsoleUnits(host::Platform& platform, Edition edition, ChainOrder chain);
  ConsoleUnits(const ConsoleUnits&) = delete;
  ConsoleUnits& operator=(const ConsoleUnits&) = delete;

  DisplayOptions& options() { return *options_; }
  const DisplayOptions& options() const { return *options_; }
  // Only with a ChainOrder other than kNone.
  Chain& chain() { return *chain_; }

  Video video;
  FileSearch search;
  MemoryReserve reserve;
  Keyboard keyboard;
  PauseDevice pause;
  Attributes attributes;
  StatusLine status;
  MessageBoxes boxes;
  FileOps files;
  TransferLocks locks;

 private:
  std::optional<Chain> chain_;
  std::optional<DisplayOptions> options_;
};

}  // namespace console
