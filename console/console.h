// One program's console units, built in the start-up order of the programs:
// the text screen, chaining (converters) and file search, the memory
// reserve, keyboard and pause device, the attribute table with its start-up
// choice, the status line, message boxes, checked file operations and last
// the display options module; in the launcher the chaining unit comes after
// the display options, so a hand-over to the next phase skips the options
// save. Owns the units. They stay alive until the program's exit sequence
// is over (their exit actions use them), even when the Console object
// itself goes out of scope with the program's main sequence.
#pragma once
#include <memory>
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
#include "console/video.h"
#include "host/platform.h"

namespace console {

enum class Program { kTransfer, kZub2Asc, kAsc2Vep };

class Console {
 public:
  // Builds every unit; a failed memory reserve halts ("Out of Memory!").
  Console(host::Platform& platform, Edition edition, Program program);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  host::Platform& platform() { return platform_; }
  Edition edition() const { return edition_; }
  Program program() const { return program_; }

  Video& video() { return *units_->video; }
  FileSearch& search() { return *units_->search; }
  Chain& chain() { return *units_->chain; }
  MemoryReserve& reserve() { return *units_->reserve; }
  Keyboard& keyboard() { return *units_->keyboard; }
  PauseDevice& pause() { return *units_->pause; }
  Attributes& attributes() { return *units_->attributes; }
  StatusLine& status() { return *units_->status; }
  MessageBoxes& boxes() { return *units_->boxes; }
  FileOps& files() { return *units_->files; }
  DisplayOptions& options() { return *units_->options; }

 private:
  struct Units {
    std::optional<Video> video;
    std::optional<FileSearch> search;
    std::optional<Chain> chain;
    std::optional<MemoryReserve> reserve;
    std::optional<Keyboard> keyboard;
    std::optional<PauseDevice> pause;
    std::optional<Attributes> attributes;
    std::optional<StatusLine> status;
    std::optional<MessageBoxes> boxes;
    std::optional<FileOps> files;
    std::optional<DisplayOptions> options;
  };

  host::Platform& platform_;
  Edition edition_;
  Program program_;
  std::shared_ptr<Units> units_;
};

}  // namespace console
