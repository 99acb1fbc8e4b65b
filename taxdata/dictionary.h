// The form dictionary: the TaxInfo records, the form descriptors with their
// item descriptors, the group tables (base fields of linked items) and the
// initial-calculation list (TAXINT) of one tax product, loaded once through
// the block store and read-only afterwards. Owns those tables; the copy
// position tables of the open tax data files belong to the return store.
//
// Layouts (little-endian):
//   TaxInfo record (VEP 57, ZUB 61 bytes): 0 form kind (ZUB: 3 = system
//     form), 1 word line count, 3 word maximum copies, 50 (ZUB) recalculate
//     the whole form when a copy is created.
//   Data index file: a word that is skipped, one 16-byte form descriptor per
//     form (word id, word item count, word copy slots, word copy record
//     size, 8 bytes ignored), then each form's 6-byte item descriptors in
//     form order (word line id, byte width, word group, byte ZUB flag).
//   Group number table (words) pairs entry by entry with the coordinate
//     table ((line, form) word pairs); the base field of group g is the
//     entry whose number is 32768 + g. TAXINT: (line, form) word pairs.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/edition.h"
#include "taxdata/blockstore.h"
#include "taxdata/taxconsole.h"

namespace taxdata {

struct ItemDesc {
  uint16_t line_id = 0;
  uint8_t width = 0;
  uint16_t group = 0;  // 0 unlinked, 1..32767 member, 32768 + g base field
  uint8_t flag = 0;    // ZUB: calculated item
  // The 6 bytes as stored in the data index and in saved files.
  void Encode(uint8_t* out) const;
  static ItemDesc Decode(const uint8_t* in);
};

struct FormDesc {
  uint16_t id = 0;
  uint16_t item_count = 0;
  uint16_t copy_slots = 0;
  uint16_t record_size = 0;  // as stored
  std::vector<ItemDesc> items;
};

struct FieldCoord {
  uint16_t line = 0;
  uint16_t form = 0;
};

// The group number table marks the base entry of group g as g + 32768.
inline constexpr uint16_t kBaseFieldBit = 0x8000;
// Index of the base entry of `group` in a group number table, -1 when the
// table holds none. The one search for a base field.
int BaseEntryIndex(std::span<const uint16_t> group_numbers, uint16_t group);

class Dictionary {
 public:
  static constexpr uint16_t kVepSystemFormId = 65000;
  static constexpr int kZubFormM1040 = 77;

  Dictionary(console::Edition edition, BlockStore& store, TaxConsole& console);
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;

  // VEP 8 forms, ZUB 106.
  int FormCount() const { return form_count_; }
  int TaxInfoSize() const;     // 57 or 61
  int GroupEntries() const;    // 29 or 1742
  int InitialCalcEntries() const;  // 7 or 404
  int GroupTableSize() const;  // 91 or 2254

  bool Open_TaxInfo(std::string_view name, int32_t pos);
  bool Open_GroupInfo(std::string_view group_numbers, std::string_view coordinates,
                      std::string_view initial_calcs, std::string_view group_table,
                      int32_t p1, int32_t p2, int32_t p3, int32_t p4);
  bool Open_DIO(std::string_view name, int32_t pos);

  // Forms are 1..FormCount(); any other number answers 0 / false.
  uint16_t Form_Lines(int form) const;
  uint16_t Form_MaxCopies(int form) const;
  bool Form_IsSystem(int form) const;
  // The base field of a linked item. False (group 0) for an unlinked item;
  // false after a "Base field search failed with group # N" pause line when
  // the group has no base entry.
  bool Find_BaseField(int form, int line, uint16_t* group, int* base_form, int* base_line);
  // The base field of a group (1..32767), without a pause line: false when
  // the group table holds no base entry for it.
  bool BaseFieldOf(uint16_t group, int* base_form, int* base_line) const;
  // Whether the line is a member whose value lives in its base field: a
  // linked line (group 1..32767) whose group has a base entry.
  bool Member(int form, int line) const;

  // Form descriptor and item descriptor (line 1..item count), or nullptr.
  const FormDesc* Form(int form) const;
  const ItemDesc* Item(int form, int line) const;
  // Form number of a descriptor id, 0 when none.
  int FormById(uint16_t id) const;
  // The first line of the form with the line id, 0 when none.
  int LineById(int form, uint16_t line_id) const;
  // Size of a copy record of the form: the stored size, raised to what its
  // items need (4 per line plus the widths above 4) so records never overlap.
  uint32_t RecordSize(int form) const;
  // Raw TaxInfo byte (0 outside the record).
  uint8_t TaxInfoByte(int form, int offset) const;
  // ZUB: the TaxInfo flag "recalculate the whole form" (byte 50).
  bool Form_RecalcWhole(int form) const;
  const std::vector<FieldCoord>& InitialCalcs() const { return initial_calcs_; }
  const std::vector<uint16_t>& GroupNumbers() const { return group_numbers_; }
  const std::vector<FieldCoord>& GroupCoords() const { return group_coords_; }
  // ZUB form names ("1", "1040", ... "ZMATRIX"), empty outside 1..106.
  static std::string_view FormName(int form);

  console::Edition edition() const { return edition_; }

 private:
  console::Edition edition_;
  BlockStore& store_;
  TaxConsole& console_;
  int form_count_;
  int32_t taxinfo_pos_ = 0;
  std::vector<uint8_t> taxinfo_;
  std::vector<uint16_t> group_numbers_;
  std::vector<FieldCoord> group_coords_;
  std::vector<FieldCoord> initial_calcs_;
  std::vector<uint8_t> group_table_;
  std::vector<FormDesc> forms_;  // index form - 1
  // Per form (index form - 1): (line id, first line of that id), by id.
  std::vector<std::vector<std::pair<uint16_t, uint16_t>>> line_ids_;
  void IndexLines();
};

}  // namespace taxdata
