// The message text store MsgU: shows VEP's numbered messages. A request
// looks the number up in the message-number table and the directory, reads
// the compressed text from the message file through the paged block store,
// expands it into a buffer of 81-byte lines (line 0 the title) and shows
// the lines as a centred message box. Phase 3 attaches no message file:
// both buffers have no room, so a request ends the program with the stop
// "Compressed text too big in MsgU!" (exit code 1) after the pause box.
// Owns the store's tables, its two buffers and the coder that expands, and
// the consoles a store shows through: a program's console units, or one
// that records.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/msgbox.h"
#include "console/pause.h"
#include "host/runtime.h"
#include "taxdata/blockstore.h"
#include "taxdata/splay.h"

namespace calc {

// What the store needs of the console: the pause device and the placement
// of a box of lines 0..n.
class MessageConsole {
 public:
  virtual ~MessageConsole() = default;
  virtual void Pause(std::string_view line) = 0;
  virtual uint8_t PlaceBox(const console::LineSupplier& lines, int n, uint8_t prompt_kind,
                           uint8_t colour_kind) = 0;
};

// The console units of a program.
class ConsoleMessages : public MessageConsole {
 public:
  ConsoleMessages(console::PauseDevice& pause, console::MessageBoxes& boxes) : pause_(pause), boxes_(boxes) {}
  void Pause(std::string_view line) override { pause_.WriteLine(line); }
  uint8_t PlaceBox(const console::LineSupplier& lines, int n, uint8_t prompt_kind,
                   uint8_t colour_kind) override {
    return boxes_.PlaceBox(lines, n, static_cast<console::PromptKind>(prompt_kind), colour_kind);
  }

 private:
  console::PauseDevice& pause_;
  console::MessageBoxes& boxes_;
};

// A console that keeps what the store shows instead of showing it: the
// pause lines (the store's stop), the lines of each box and its prompt and
// colour kinds; every box answers 1. For `taxdump --recalc`, which
// reports a stop as its error, and for the tests.
class RecordingMessages : public MessageConsole {
 public:
  void Pause(std::string_view line) override;
  uint8_t PlaceBox(const console::LineSupplier& lines, int n, uint8_t prompt_kind,
                   uint8_t colour_kind) override;

  std::vector<std::string> pauses;
  std::vector<std::vector<std::string>> boxes;
  std::vector<std::pair<int, int>> prompts;  // prompt kind, colour kind
};

class MsgU {
 public:
  static constexpr int kMessages = 298;     // entries of the message-number table
  static constexpr int kEntrySize = 4;      // word 2 of an entry: the directory index
  static constexpr int kRecordSize = 15;    // directory record
  static constexpr int kLineSize = 81;      // string[80]
  static constexpr std::string_view kCompressedTooBig = "Compressed text too big in MsgU!";
  static constexpr std::string_view kExpandedTooBig = "Expanded text too big in MsgU!";
  static constexpr std::string_view kErrorTitle = "Error!";

  // A store with no message file attached (both capacities 0).
  MsgU(MessageConsole& console, host::Runtime& runtime);
  MsgU(const MsgU&) = delete;
  MsgU& operator=(const MsgU&) = delete;

  // Attaches a message file open in the block store: the position of the
  // message data, the message-number table (kMessages entries), the
  // directory records and the two buffer capacities in bytes.
  void Attach(taxdata::BlockStore& store, int handle, int32_t base, std::vector<uint8_t> numbers,
              std::vector<uint8_t> directory, uint16_t compressed_capacity, uint16_t line_capacity);

  // Shows message `number` under `title`; returns what the box returns, 0
  // when the compressed text cannot be read. Ends the program (exit code 1)
  // when a buffer is too small for the text.
  uint8_t ShowMessage(uint16_t number, std::string_view title, uint8_t prompt_kind, uint8_t colour_kind);
  // ShowMessage with the title "Error!", any key, the error colours.
  void ShowError(uint16_t number);

 private:
  [[noreturn]] void Stop(std::string_view line);

  MessageConsole& console_;
  host::Runtime& runtime_;
  taxdata::BlockStore* store_ = nullptr;
  int handle_ = 0;
  int32_t base_ = 0;
  std::vector<uint8_t> numbers_;
  std::vector<uint8_t> directory_;
  std::vector<uint8_t> compressed_;  // capacity = size
  std::vector<uint8_t> lines_;       // line 0 (the title), then the capacity
  uint16_t line_capacity_ = 0;
  taxdata::SplayCoder coder_;
};

}  // namespace calc
