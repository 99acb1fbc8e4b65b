// What a stored ZUB return holds beyond what the transfer carries. Before a
// return is opened, its saved bytes are checked: a file that cannot be a
// saved return (not a regular file, too short, a block, item, pointer or
// length running past the end, bytes left unread by the form chain) is
// damaged and must not be opened, since the loader would read it as
// something else and the rewrite would lose what it holds. For a sound
// return it lists the values that no mapped value carries (left behind)
// and what the load and rewrite lose (dropped), so that the preparer can
// re-enter them, and the whole ZUB text of every mapped text line.
// Owns the check of a saved return's bytes against the loader's reading of
// them and the model of what that load and the rewrite keep; the file is
// read once into memory, never opened through the tax data units.
//
// A value is left behind when the loaded return holds it (not all zero, at
// the dictionary's width), its line is no calculated item (flag bit 0), its
// form no system form, and no mapped value carries it: a mapped value
// carries the field that phase 2's getter reads for each ZUB line the
// mapping uses (copy 1; a linked line's base field). Dropped is what the
// load and the rewrite lose: items of unknown forms or lines, copy blocks
// outside the copy slots, system-form blocks inside a return, values under
// a linked member line, the part of a value saved wider than its line, and
// a value that a later item of the same field replaces; calculated lines
// never count.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "handover/record.h"
#include "host/dos.h"
#include "taxdata/returnheader.h"

namespace taxdata {
class Dictionary;
}

namespace zub2asc {

enum class ZubFileState { kSound, kDamaged, kUnreadable };

// An empty save: the header and a form count of 0.
inline constexpr int64_t kEmptyZubReturnSize = taxdata::kEmptySavedFileSize;
// The most the block store can address in one file; a larger file is
// damaged and is not read.
inline constexpr int64_t kMaxZubReturnSize = taxdata::kMaxSavedFileSize;

// One value named so that a preparer can find it in the ZUB program.
struct AccountedValue {
  int form = 0;           // form number in the dictionary, 0 when it knows no such form
  uint16_t form_id = 0;   // as stored
  std::string form_name;  // ZUB form name, or "form id N"
  int copy = 0;
  int line = 0;           // line number, 0 when the form knows no such line
  uint16_t line_id = 0;   // as stored
  std::string line_name;  // "line N", or "line id N"
  std::string value;      // as taxdump prints it (code page 437)
};

// The whole ZUB text behind one mapped text value (as phase 2's getter
// reads it, linked lines from their base field), as phase 2's record
// carries it.
using MappedText = handover::MappedText;

struct ZubAccount {
  ZubFileState state = ZubFileState::kSound;
  std::string reason;  // why damaged or unreadable, for the report
  bool missing = false;  // unreadable: the name holds no file (or a link to none)
  std::vector<AccountedValue> left_behind;
  std::vector<AccountedValue> dropped;
  std::vector<MappedText> mapped_texts;
  // A sound return's saved bytes as the check read them, and the file they
  // were read from: the open takes them as they are, and the rewrite
  // replaces the file only while the name still holds that file.
  std::vector<uint8_t> saved;
  host::FileIdentity identity;
};

class ZubAccountant {
 public:
  // The mapped lines and the dictionary's lookups are prepared once; the
  // system-forms file is read on first need and kept (phase 2 loads it once).
  ZubAccountant(host::Dos& dos, const taxdata::Dictionary& dictionary, std::string system_forms);
  ~ZubAccountant();
  ZubAccountant(const ZubAccountant&) = delete;
  ZubAccountant& operator=(const ZubAccountant&) = delete;

  // Checks and accounts the saved ZUB return at `path` (a DOS path) with the
  // open ZUB dictionary and the system-forms file (loaded first as the units
  // do). Reads the files only; never changes them.
  ZubAccount Account(std::string_view path);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zub2asc
