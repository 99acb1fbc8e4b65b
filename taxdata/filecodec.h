// The codec of the saved tax data file, the one reading of its bytes: the
// decoder tells, without touching a file, what the load makes of each form
// block, copy block and item (with its file position), and the encoder
// writes the bytes of a file from its forms. The return file store loads
// and saves through it; the accountant, the fixture writer and the tools
// read and write saved files with it. Owns the saved layout:
//
//   header (ReturnHeader, 256 bytes), word N, then N form blocks: word form
//   id, word copy count, 32-bit position of the next form block (0 in the
//   last), then copy blocks: word copy number, word item count, then per
//   item its 6-byte item descriptor and exactly width bytes of value.
//
// The load's reading: a form block of a form the file's kind does not hold
// (an unknown id, or a form of the other kind) is stepped over through its
// next position, as are the copy blocks beyond the form's copy slots;
// blocks are only followed forwards, and the walk ends at a block it cannot
// step over. A copy block of a form that is loaded creates its copy; an
// item is written into the first line of its line id, its value cut or
// zero-extended to the line's width.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "taxdata/dictionary.h"
#include "taxdata/returnheader.h"

namespace taxdata {

// ---- The encoder ----------------------------------------------------------

// A saved file item by item, as it lies on file: any form ids, copy numbers,
// line ids and widths, also those that the tax programs never write.
struct SavedItem {
  uint16_t line_id = 0;
  uint16_t group = 0;
  uint8_t flag = 0;
  std::vector<uint8_t> bytes;  // the saved width is bytes.size() (at most 255)
  bool operator==(const SavedItem&) const = default;
};
struct SavedCopy {
  uint16_t copy = 0;
  std::vector<SavedItem> items;
  bool operator==(const SavedCopy&) const = default;
};
struct SavedForm {
  uint16_t id = 0;
  std::vector<SavedCopy> copies;
  bool operator==(const SavedForm&) const = default;
};

// Header, form count, then the blocks one after the other; each block's
// next position is where the following block starts, 0 in the last.
std::vector<uint8_t> EncodeSavedFile(const ReturnHeader& header, const std::vector<SavedForm>& forms);

// Little-endian words appended to a file being built.
void PutU16(std::vector<uint8_t>* v, uint16_t x);
void PutU32(std::vector<uint8_t>* v, uint32_t x);

// ---- The decoder ----------------------------------------------------------

// What the load does with one saved item.
enum class ItemFate : uint8_t {
  kLoaded,       // written into its line
  kWider,        // written into its line, cut: saved wider than the dictionary's width
  kMember,       // written under a linked member line, whose value lives in the base field
  kUnknownLine,  // a line id the form does not know: skipped
  kCopyOutside,  // a copy number, or a copy block, outside the form's copy slots: skipped
  kUnknownForm,  // a form block of an id the dictionary does not know: stepped over
  kSystemForm,   // a form block of the other kind (a system form in a return): stepped over
};
// The load writes the item into a field (its own line).
constexpr bool WrittenByLoad(ItemFate f) {
  return f == ItemFate::kLoaded || f == ItemFate::kWider || f == ItemFate::kMember;
}

struct DecodedItem {
  int form = 0;  // form number, 0 when the dictionary knows no form of this id
  uint16_t form_id = 0;
  int copy = 0;
  int line = 0;  // 0 when the form knows no line of this id
  ItemDesc saved;       // the descriptor as saved (its width: the saved width)
  uint32_t value = 0;   // file position of the value (saved.width bytes)
  ItemFate fate = ItemFate::kLoaded;
};

struct DecodedCopy {
  int form = 0;
  uint16_t copy = 0;
  uint32_t at = 0;          // file position of the copy block
  uint32_t first_item = 0;  // its items: items[first_item, first_item + item_count)
  uint32_t item_count = 0;
  bool loaded = false;      // read by the load (its form loaded, the block within the slots)
};

struct DecodedForm {
  uint16_t id = 0;
  uint16_t copies = 0;  // as saved
  int32_t next = 0;     // as saved
  uint32_t at = 0;      // file position of the block
  int form = 0;         // form number, 0 when unknown
  bool loaded = false;  // a form of the file's kind
  uint32_t first_copy = 0;  // its copy blocks: copies[first_copy, first_copy + copy_count)
  uint32_t copy_count = 0;
};

// How a read past the end of the bytes counts: as zeros (as the block store
// reads a file, up to kMaxSavedFileSize) or as damage.
enum class PastEnd { kZeros, kDamage };

struct DecodedFile {
  ReturnHeader header;
  uint16_t form_count = 0;
  std::vector<DecodedForm> forms;
  std::vector<DecodedCopy> copies;
  std::vector<DecodedItem> items;  // in file order
  // The byte ranges [from, to) that the walk read, in the order read
  // (adjacent ones joined): the load's reads, and the blocks it steps over
  // where they lie whole before the next block.
  std::vector<std::pair<uint32_t, uint32_t>> read;
  // False when a read ran past the end (or past kMaxSavedFileSize): what
  // lies before it is decoded, and `failure` says what and where.
  bool complete = true;
  std::string failure;
};

// Decodes `bytes` as the load of a file of `mode` (0 a return, 1 the
// system-forms file, -1 either kind) reads them with the dictionary.
// Without a dictionary the layout alone is read: every block in place, one
// after the other, every copy and item kLoaded with form and line 0.
// Reads nothing but `bytes`; `out` is reused.
void DecodeSavedFile(std::span<const uint8_t> bytes, const Dictionary* dictionary, int mode, PastEnd past_end,
                     DecodedFile* out);
// The first non-zero byte that no read of the decoding reached, -1 when none.
int64_t FirstUnread(std::span<const uint8_t> bytes, const DecodedFile& decoded);
// The forms as they lie, every decoded block with its copies and items (the
// values as saved): encoded with the header, the bytes of a file that the
// encoder wrote.
std::vector<SavedForm> SavedForms(std::span<const uint8_t> bytes, const DecodedFile& decoded);

}  // namespace taxdata
