/*
 * Loads the form dictionary through the block store and answers lookups on forms, their lines and
 * the groups that tie lines together. The edition fixes the table sizes in the constructor; the
 * Open_ methods then fill the tables, and lookups are meaningful only after that. Form and line
 * numbers count from 1, while the vectors behind them count from 0. A group lookup finds an index
 * in group_numbers_ and uses the same index in group_coords_, so those two must stay parallel.
 */
#include "taxdata/dictionary.h"

#include <algorithm>
#include <string>

#include "host/bytes.h"

namespace taxdata {

namespace {

// The position is the form number less 1, so the order matters: "1040" is second and therefore
// form 2. Inserting a name would renumber those after it.
constexpr std::string_view kZubFormNames[106] = {
    "1", "1040", "1040A", "1040EZ", "1040P", "2", "201", "201ATT", "2106", "2119", "2441",
    "2441ST1", "2441WS", "3", "3903", "4136", "4137", "4562", "4562G13", "4562H13",
    "4562S21", "4562S25", "4562S26", "4562ST6", "4797", "4835", "4952", "4972", "5329",
    "6251", "6252", "8283", "8453", "8453P", "8606", "8615", "8814", "8815", "A", "A11DT",
    "A14ADT", "A18DT", "A20CST", "A21AST", "A25AST", "B", "BASIC", "BS", "BST2", "BST3", "C",
    "D", "D1LTST", "D1STST", "D2LTST", "D2STST", "DEP", "DEPRWS", "E1", "E2", "E2DT1", "EI",
    "EIC", "EICA", "F", "FEDDT56", "FEDDT7", "FEDST22", "INFO", "INFOIDX", "INT", "INTA",
    "IRA", "IRAA", "K1", "K1F", "M1040", "M1040A", "M1040EZ", "M4562", "MJMS", "MODSET",
    "MSTATE", "OTHTXDT", "PREP", "R", "RWS", "SE1", "SE2", "SETTING", "SETUP", "SSINC",
    "SSTAX", "STBASIC", "SUM", "TP1040", "TPDT", "USRPREP", "W2", "W2P", "W2S", "WSINDX",
    "YRTOYR", "ZAMORTZ", "ZCOPIES", "ZMATRIX"
};

}  // namespace

// Setting the bit on the key lets a caller pass the group with or without it; both find the same
// entry. The first match wins, and -1 means the group has no base entry.
int BaseEntryIndex(std::span<const uint16_t> group_numbers, uint16_t group) {
  const uint16_t key = static_cast<uint16_t>(group | kBaseFieldBit);
  for (size_t k = 0; k < group_numbers.size(); ++k) {
    if (group_numbers[k] == key) return static_cast<int>(k);
  }
  return -1;
}

// The packed form is 6 bytes: line id at 0, width at 2, group at 3, flag at 5. The group sits at
// an odd offset, so the struct cannot simply be copied over it. Decode must keep the same offsets.
void ItemDesc::Encode(uint8_t* out) const {
  host::EncodeU16(out, line_id);
  out[2] = width;
  host::EncodeU16(out + 3, group);
  out[5] = flag;
}

ItemDesc ItemDesc::Decode(const uint8_t* in) {
  ItemDesc d;
  d.line_id = host::DecodeU16(in);
  d.width = in[2];
  d.group = host::DecodeU16(in + 3);
  d.flag = in[5];
  return d;
}

// The size functions read edition_, and several sizes use form_count_. Members are initialised in
// the order the class declares them, so both must be declared before the vectors.
Dictionary::Dictionary(console::Edition edition, BlockStore& store, TaxConsole& console)
    : edition_(edition),
      store_(store),
      console_(console),
      form_count_(console::IsVep(edition) ? 8 : 106),
      taxinfo_(static_cast<size_t>(form_count_ * TaxInfoSize()), 0),
      group_numbers_(static_cast<size_t>(GroupEntries()), 0),
      group_coords_(static_cast<size_t>(GroupEntries())),
      initial_calcs_(static_cast<size_t>(InitialCalcEntries())),
      group_table_(static_cast<size_t>(GroupTableSize()), 0),
      forms_(static_cast<size_t>(form_count_)) {}

int Dictionary::TaxInfoSize() const { return console::IsVep(edition_) ? 57 : 61; }
int Dictionary::GroupEntries() const { return console::IsVep(edition_) ? 29 : 1742; }
int Dictionary::InitialCalcEntries() const { return console::IsVep(edition_) ? 7 : 404; }
int Dictionary::GroupTableSize() const { return console::IsVep(edition_) ? 91 : 2254; }

bool Dictionary::Open_TaxInfo(std::string_view name, int32_t pos) {
  taxinfo_pos_ = pos;
  const int h = store_.BS_Open(name);
  if (h < 0) return false;
  // The read length is the whole table, for example 106 * 61 = 6466 bytes, which fits the 16-bit
  // count.
  store_.BS_Seek(h, pos);
  // The file stays open for the rest of the run.
  return store_.BS_Read(h, taxinfo_.data(), static_cast<uint16_t>(taxinfo_.size()));
}

bool Dictionary::Open_GroupInfo(std::string_view group_numbers, std::string_view coordinates,
                                std::string_view initial_calcs, std::string_view group_table,
                                int32_t p1, int32_t p2, int32_t p3, int32_t p4) {
  const int n = GroupEntries();
  // Sized for the 4-byte coordinates; the group numbers loaded first need only half of it. A
  // failed load returns at once and leaves the tables decoded before it in place.
  std::vector<uint8_t> buf(static_cast<size_t>(n) * 4);
  if (!store_.BS_LoadTable(group_numbers, p1, buf.data(), static_cast<uint16_t>(n * 2))) return false;
  for (int k = 0; k < n; ++k) group_numbers_[k] = host::DecodeU16(&buf[k * 2]);
  if (!store_.BS_LoadTable(coordinates, p2, buf.data(), static_cast<uint16_t>(n * 4))) return false;
  for (int k = 0; k < n; ++k) {
    group_coords_[k].line = host::DecodeU16(&buf[k * 4]);
    group_coords_[k].form = host::DecodeU16(&buf[k * 4 + 2]);
  }
  const int m = InitialCalcEntries();
  buf.assign(static_cast<size_t>(m) * 4, 0);
  if (!store_.BS_LoadTable(initial_calcs, p3, buf.data(), static_cast<uint16_t>(m * 4))) return false;
  for (int k = 0; k < m; ++k) {
    initial_calcs_[k].line = host::DecodeU16(&buf[k * 4]);
    initial_calcs_[k].form = host::DecodeU16(&buf[k * 4 + 2]);
  }
  return store_.BS_LoadTable(group_table, p4 + 2, group_table_.data(),
                             static_cast<uint16_t>(group_table_.size()));
}

bool Dictionary::Open_DIO(std::string_view name, int32_t pos) {
  // Remembered before BS_Open, which answers an already open file with its existing handle. Such a
  // file is left open at the end for its other users.
  const bool was_open = store_.BS_Find(name) >= 0;
  const int h = store_.BS_Open(name);
  if (h < 0) return false;
  store_.BS_Seek(h, pos + 2);
  std::vector<uint8_t> desc(static_cast<size_t>(form_count_) * 16);
  if (!store_.BS_Read(h, desc.data(), static_cast<uint16_t>(desc.size()))) return false;
  // Descriptors are 16 bytes apart, but only the first 8 bytes of each are used.
  for (int f = 0; f < form_count_; ++f) {
    FormDesc& d = forms_[f];
    const uint8_t* p = &desc[static_cast<size_t>(f) * 16];
    d.id = host::DecodeU16(p);
    d.item_count = host::DecodeU16(p + 2);
    d.copy_slots = host::DecodeU16(p + 4);
    d.record_size = host::DecodeU16(p + 6);
    d.items.clear();
  }
  // The item lists follow one another directly, in form order.
  uint8_t item[6];
  // There is no seek between forms: each read moves the position on by 6 bytes, so the
  // descriptors' item counts alone decide where the next form's list starts.
  for (int f = 0; f < form_count_; ++f) {
    FormDesc& d = forms_[f];
    d.items.reserve(d.item_count);
    for (int i = 0; i < d.item_count; ++i) {
      if (!store_.BS_Read(h, item, 6)) return false;
      d.items.push_back(ItemDesc::Decode(item));
    }
  }
  IndexLines();
  if (!was_open && !store_.BS_Close(h)) return false;
  return true;
}

void Dictionary::IndexLines() {
  line_ids_.assign(forms_.size(), {});
  for (size_t f = 0; f < forms_.size(); ++f) {
    auto& v = line_ids_[f];
    const std::vector<ItemDesc>& items = forms_[f].items;
    v.reserve(items.size());
    for (size_t l = 0; l < items.size(); ++l) v.emplace_back(items[l].line_id, static_cast<uint16_t>(l + 1));
    // Stable: of the lines of one id the first stays in front.
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // std::unique drops only neighbouring repeats, so it depends on the sort before it.
    v.erase(std::unique(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
            v.end());
  }
}

int Dictionary::LineById(int form, uint16_t line_id) const {
  const FormDesc* d = Form(form);
  if (d == nullptr) return 0;
  // Without an index for this form the items are scanned in order, which gives the same answer:
  // the first line with that id.
  if (static_cast<size_t>(form) > line_ids_.size()) {
    for (size_t l = 0; l < d->items.size(); ++l)
      if (d->items[l].line_id == line_id) return static_cast<int>(l) + 1;
    return 0;
  }
  const auto& v = line_ids_[form - 1];
  auto it = std::lower_bound(v.begin(), v.end(), std::make_pair(line_id, uint16_t{0}));
  return it != v.end() && it->first == line_id ? it->second : 0;
}

const FormDesc* Dictionary::Form(int form) const {
  if (form < 1 || form > form_count_) return nullptr;
  return &forms_[form - 1];
}

// The pointer refers into the form's item vector, so it must not be kept across another Open_DIO,
// which refills that vector.
const ItemDesc* Dictionary::Item(int form, int line) const {
  const FormDesc* d = Form(form);
  if (d == nullptr || line < 1 || line > static_cast<int>(d->items.size())) return nullptr;
  return &d->items[line - 1];
}

int Dictionary::FormById(uint16_t id) const {
  for (int f = 0; f < form_count_; ++f) {
    if (forms_[f].id == id) return f + 1;
  }
  return 0;
}

// Each line takes 4 bytes, and a line wider than 4 adds its full width on top. Widths 2, 4 and 10
// need 12 + 10 = 22 bytes; a larger size in the descriptor wins.
uint32_t Dictionary::RecordSize(int form) const {
  const FormDesc* d = Form(form);
  if (d == nullptr) return 0;
  uint32_t need = 4u * static_cast<uint32_t>(d->items.size());
  for (const ItemDesc& it : d->items) {
    if (it.width > 4) need += it.width;
  }
  return std::max<uint32_t>(need, d->record_size);
}

// Out-of-range requests read as 0, so the Form_ methods built on it need no checks of their own.
uint8_t Dictionary::TaxInfoByte(int form, int offset) const {
  if (form < 1 || form > form_count_ || offset < 0 || offset >= TaxInfoSize()) return 0;
  return taxinfo_[static_cast<size_t>((form - 1) * TaxInfoSize() + offset)];
}

uint16_t Dictionary::Form_Lines(int form) const {
  // The low byte comes first: bytes 44 and 1 give 44 + 256 = 300.
  return static_cast<uint16_t>(TaxInfoByte(form, 1) | (TaxInfoByte(form, 2) << 8));
}

uint16_t Dictionary::Form_MaxCopies(int form) const {
  return static_cast<uint16_t>(TaxInfoByte(form, 3) | (TaxInfoByte(form, 4) << 8));
}

bool Dictionary::Form_IsSystem(int form) const {
  const FormDesc* d = Form(form);
  if (d == nullptr) return false;
  if (console::IsVep(edition_)) return d->id >= kVepSystemFormId;
  return TaxInfoByte(form, 0) == 3;
}

bool Dictionary::Form_RecalcWhole(int form) const {
  return !console::IsVep(edition_) && TaxInfoByte(form, 50) != 0;
}

bool Dictionary::Find_BaseField(int form, int line, uint16_t* group, int* base_form, int* base_line) {
  *group = 0;
  const ItemDesc* it = Item(form, line);
  // A line without a group is an ordinary case and fails silently; only a group that has no base
  // entry reaches the pause below.
  if (it == nullptr || it->group == 0) return false;
  const uint16_t g = it->group;
  if (BaseFieldOf(g, base_form, base_line)) {
    *group = static_cast<uint16_t>(g & 0x7FFF);
    return true;
  }
  console_.Pause("Base field search failed with group # " + std::to_string(g & 0x7FFF));
  return false;
}

// On failure the two outputs are left untouched, so callers must test the result before using
// them.
bool Dictionary::BaseFieldOf(uint16_t group, int* base_form, int* base_line) const {
  const int k = BaseEntryIndex(group_numbers_, group);
  if (k < 0 || static_cast<size_t>(k) >= group_coords_.size()) return false;
  *base_form = group_coords_[k].form;
  *base_line = group_coords_[k].line;
  return true;
}

bool Dictionary::Member(int form, int line) const {
  const ItemDesc* it = Item(form, line);
  // A group value with the base bit set marks the base field itself, which does not count as a
  // member. Unlike Find_BaseField, a missing base entry gives false without a pause.
  if (it == nullptr || it->group < 1 || it->group >= kBaseFieldBit) return false;
  int bf = 0, bl = 0;
  return BaseFieldOf(it->group, &bf, &bl);
}

std::string_view Dictionary::FormName(int form) {
  // The bound is the size of the name table, not form_count_, so the edition plays no part here.
  if (form < 1 || form > 106) return {};
  return kZubFormNames[form - 1];
}

}  // namespace taxdata
