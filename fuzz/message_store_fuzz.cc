// The message store over an attached message file: the message-number
// table, the directory records and the message file come from the input
// (parts 1 to 3; the first two input bytes pick the buffer capacities),
// and every message number is shown through a console that takes each
// line of the box. Reads stay inside the tables and buffers; a text too
// big for its buffer is the store's stop (exit code 1), nothing else.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calc/msgu.h"
#include "fuzz/fuzz_support.h"
#include "host/runtime.h"
#include "taxdata/blockstore.h"
#include "taxdata/taxconsole.h"

namespace {

class TakeAllLines : public calc::MessageConsole {
 public:
  void Pause(std::string_view) override {}
  uint8_t PlaceBox(const console::LineSupplier& lines, int n, uint8_t, uint8_t) override {
    for (int i = 0; i <= n; ++i) fuzz::Check(lines(i).size() <= 80, "a message line holds at most 80 characters");
    return 'Y';
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint16_t compressed_cap = static_cast<uint16_t>(data[0] * 16);
  const uint16_t line_cap = static_cast<uint16_t>(data[1] * 81);
  const auto parts = fuzz::SplitParts(data + 2, size - 2, 3);
  auto bytes = [&](size_t i) {
    return i < parts.size() ? std::vector<uint8_t>(parts[i].begin(), parts[i].end()) : std::vector<uint8_t>();
  };
  const std::string file = fuzz::ScratchFile("MESSAGES.DAT");
  fuzz::WriteHostFile(file, parts.size() > 2 ? parts[2] : std::string_view());

  host::Runtime runtime;
  runtime.CaptureOutput(true);
  taxdata::SilentTaxConsole tax_console;
  taxdata::BlockStore store(console::Edition::kVep, host::HostDos(), runtime, tax_console);
  fuzz::Check(store.BS_Init(taxdata::BlockStore::kBlockBuffers), "the block store starts");
  const int h = store.BS_Open(file);
  fuzz::Check(h >= 0, "the message file opens");
  TakeAllLines console;
  calc::MsgU messages(console, runtime);
  messages.Attach(store, h, 0, bytes(0), bytes(1), compressed_cap, line_cap);
  for (int number = 0; number <= calc::MsgU::kMessages; ++number) {
    try {
      messages.ShowMessage(static_cast<uint16_t>(number), "Title", 3, 2);
    } catch (const host::ProgramExit& e) {
      fuzz::Check(e.code == 1, "the store's stop ends with exit code 1");
    }
  }
  store.BS_Close(h);
  return 0;
}
