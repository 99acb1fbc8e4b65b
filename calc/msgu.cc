/*
 * Turns a message number into a box of text by two table lookups: the number entry gives a
 * directory index, and the directory record gives the position, packed length and last line.
 * ShowMessage reads the packed bytes into compressed_, expands them behind the title in lines_ and
 * hands the console a supplier that cuts strings out of that buffer. Attach sets both capacities,
 * and later requests reuse the same buffers.
 */
#include "calc/msgu.h"

#include "host/bytes.h"
#include "host/pstring.h"

namespace calc {

void RecordingMessages::Pause(std::string_view line) { pauses.emplace_back(line); }

uint8_t RecordingMessages::PlaceBox(const console::LineSupplier& lines, int n, uint8_t prompt_kind,
                                    uint8_t colour_kind) {
  std::vector<std::string> box;
  // n is the index of the last line, not a count: n = 1 records the title and one text line.
  for (int i = 0; i <= n; ++i) box.push_back(lines(i));
  boxes.push_back(std::move(box));
  prompts.emplace_back(prompt_kind, colour_kind);
  return 1;
}

MsgU::MsgU(MessageConsole& console, host::Runtime& runtime)
    : console_(console), runtime_(runtime), numbers_(kMessages * kEntrySize, 0) {}

void MsgU::Attach(taxdata::BlockStore& store, int handle, int32_t base, std::vector<uint8_t> numbers,
                  std::vector<uint8_t> directory, uint16_t compressed_capacity, uint16_t line_capacity) {
  store_ = &store;
  handle_ = handle;
  base_ = base;
  numbers_ = std::move(numbers);
  // A short table is padded with zeros and a long one cut to 298 * 4 = 1192 bytes, so ShowMessage
  // needs no check beyond number < kMessages.
  numbers_.resize(kMessages * kEntrySize, 0);
  directory_ = std::move(directory);
  compressed_.assign(compressed_capacity, 0);
  line_capacity_ = line_capacity;
  lines_.assign(static_cast<size_t>(kLineSize) + line_capacity, 0);
}

void MsgU::Stop(std::string_view line) {
  // Halt does not return, so the line has to be shown first.
  console_.Pause(line);
  runtime_.Halt(1);
}

uint8_t MsgU::ShowMessage(uint16_t number, std::string_view title, uint8_t prompt_kind,
                          uint8_t colour_kind) {
  // A store without a message file has no text to show for any number:
  // its buffers have no room, whatever the (empty) directory says.
  if (store_ == nullptr) Stop(kCompressedTooBig);
  // Numbers beyond the table and indexes beyond the directory name no
  // message; they read as an empty record rather than outside the tables.
  uint16_t d = 0xFFFF;
  // Number 277 reads the word at byte 277 * 4 + 2 = 1110.
  if (number < kMessages) d = host::DecodeU16(&numbers_[static_cast<size_t>(number) * kEntrySize + 2]);
  uint8_t record[kRecordSize] = {};
  const size_t at = static_cast<size_t>(d) * kRecordSize;
  if (at + kRecordSize <= directory_.size()) std::copy_n(directory_.begin() + static_cast<long>(at), kRecordSize, record);
  const int32_t position = host::DecodeI32(record + 4);
  const int last_line = record[9];
  const uint16_t length = host::DecodeU16(record + 13);

  store_->BS_Seek(handle_, base_ + position);
  if (length > compressed_.size()) Stop(kCompressedTooBig);
  // An empty record has length 0 and skips the read, so it still gets a box, with the title alone.
  if (length > 0 && !store_->BS_Read(handle_, compressed_.data(), length)) return 0;
  const std::span<const uint8_t> packed(compressed_.data(), length);
  if (taxdata::SplayCoder::Expanded_Length(packed) > line_capacity_) Stop(kExpandedTooBig);
  // Without this, a shorter text would leave lines of the previous message behind it.
  std::fill(lines_.begin(), lines_.end(), 0);
  coder_.Expand_Text(packed, std::span<uint8_t>(lines_.data() + kLineSize, line_capacity_));
  host::PString<80>(host::CutTo(title, 80)).Store(lines_.data());

  // Lines beyond the buffer are empty.
  const console::LineSupplier supplier = [this](int i) -> std::string {
    const size_t off = static_cast<size_t>(i) * kLineSize;
    if (i < 0 || off + kLineSize > lines_.size()) return std::string();
    return host::PString<80>::Load(lines_.data() + off).str();
  };
  // The supplier reads lines_ when called, so its strings must be taken before the next request
  // overwrites the buffer.
  return console_.PlaceBox(supplier, last_line, prompt_kind, colour_kind);
}

void MsgU::ShowError(uint16_t number) {
  ShowMessage(number, kErrorTitle, static_cast<uint8_t>(console::PromptKind::kAnyKey), console::kColourError);
}

}  // namespace calc
