#include "zub2asc/accounting.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

#include "console/fileops.h"
#include "host/bytes.h"
#include "host/dos.h"
#include "taxdata/dictionary.h"
#include "taxdata/fieldtext.h"
#include "taxdata/returnstore.h"
#include "handover/ascfile.h"
#include "handover/mappingtable.h"

namespace zub2asc {

namespace {

constexpr int kHeaderSize = 256;

// What the load does with one saved item.
enum class Fate : uint8_t {
  kLoaded,       // written into its field
  kUnknownForm,  // a form block of an id the dictionary does not know
  kSystemForm,   // a form block of the other mode (a system form in a return)
  kCopyOutside,  // a copy number or copy block outside the form's slots
  kUnknownLine,  // a line id the form does not know
  kMember,       // a linked member line: its value lives in the base field
};

// One saved item as the loader reads it.
struct Item {
  int form = 0;  // 0 when the dictionary knows no form of this id
  uint16_t form_id = 0;
  int copy = 0;
  int line = 0;  // 0 when the form knows no line of this id
  taxdata::ItemDesc saved;
  uint32_t value = 0;  // file offset of the saved value (saved.width bytes)
  Fate fate = Fate::kLoaded;
};

uint64_t FieldKey(int form, int copy, int line) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(form)) << 34) |
         (static_cast<uint64_t>(static_cast<uint32_t>(copy) & 0x1FFFF) << 17) |
         (static_cast<uint64_t>(static_cast<uint32_t>(line)) & 0x1FFFF);
}

bool AllZero(const uint8_t* p, size_t n) {
  return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

// The bytes of a saved file; positions past its end read as zero (as the
// block store reads them).
struct Bytes {
  std::span<const uint8_t> data;
  uint8_t At(uint64_t pos) const { return pos < data.size() ? data[pos] : 0; }
  void Copy(uint64_t pos, size_t n, uint8_t* out) const {
    for (size_t i = 0; i < n; ++i) out[i] = At(pos + i);
  }
};

std::string Num(int64_t v) { return std::to_string(v); }

}  // namespace

// The dictionary's lookups, the carried fields and the saved-file reader.
struct ZubAccountant::Impl {
  Impl(host::Dos& d, const taxdata::Dictionary& dict, std::string sys)
      : dos(d), dictionary(dict), system_forms(std::move(sys)) {
    PrepareLines();
    PrepareMapping();
  }

  host::Dos& dos;
  const taxdata::Dictionary& dictionary;
  std::string system_forms;

  // Per form (index form - 1): (line id, line) sorted by id, the first
  // line of each id only (the loader takes the first match).
  std::vector<std::vector<std::pair<uint16_t, uint16_t>>> line_ids;
  // Fields that mapped values carry, as FieldKey, sorted.
  std::vector<uint64_t> carried;
  // The ZUB line and the VEP line of every mapped text, in table order.
  std::vector<MappedText> mapped_texts;

  bool system_loaded = false;
  std::vector<uint8_t> system_bytes;
  std::vector<Item> system_items;
  std::vector<uint32_t> system_final;  // indexes of the items each field keeps, by field

  // Reused per return.
  std::vector<uint8_t> bytes;
  std::vector<Item> items;
  std::vector<uint32_t> final_items;
  std::vector<std::pair<uint32_t, uint32_t>> covered;
  std::vector<uint8_t> marks;  // per item: kLeftBehind, kDropped
  static constexpr uint8_t kLeftBehind = 1, kDropped = 2;

  int ModeOf(int form) const {
    return dictionary.Form_IsSystem(form) ? taxdata::kSystemFormsMode : taxdata::kReturnMode;
  }

  int LineOf(int form, uint16_t line_id) const {
    if (form < 1 || form > static_cast<int>(line_ids.size())) return 0;
    const auto& v = line_ids[form - 1];
    auto it = std::lower_bound(v.begin(), v.end(), std::make_pair(line_id, uint16_t{0}));
    return it != v.end() && it->first == line_id ? it->second : 0;
  }

  const taxdata::ItemDesc* ItemOf(int form, int line) const { return dictionary.Item(form, line); }

  bool Calculated(int form, int line) const {
    const taxdata::ItemDesc* it = ItemOf(form, line);
    return it != nullptr && (it->flag & 1) != 0;
  }

  // The base entry of a group, as the getters look it up (no pause line).
  bool BaseEntry(uint16_t group, int* base_form, int* base_line) const {
    const uint16_t key = static_cast<uint16_t>(group | 0x8000);
    const auto& numbers = dictionary.GroupNumbers();
    const auto& coords = dictionary.GroupCoords();
    for (size_t k = 0; k < numbers.size() && k < coords.size(); ++k) {
      if (numbers[k] == key) {
        *base_form = coords[k].form;
        *base_line = coords[k].line;
        return true;
      }
    }
    return false;
  }

  // A member line whose value lives in its base field: the save skips it.
  bool Member(int form, int line) const {
    const taxdata::ItemDesc* it = ItemOf(form, line);
    if (it == nullptr || it->group < 1 || it->group > 32767) return false;
    int bf = 0, bl = 0;
    return BaseEntry(it->group, &bf, &bl);
  }

  // The field phase 2's getter reads for copy 1 of (form, line).
  void GetterField(int form, int line, int* f, int* c, int* l) const {
    const taxdata::ItemDesc* it = ItemOf(form, line);
    int bf = 0, bl = 0;
    if (it != nullptr && it->group != 0 && BaseEntry(it->group, &bf, &bl)) {
      *f = bf;
      *c = std::min<int>(1, dictionary.Form_MaxCopies(bf));
      *l = bl;
      return;
    }
    *f = form;
    *c = 1;
    *l = line;
  }

  void PrepareLines() {
    line_ids.resize(static_cast<size_t>(std::max(dictionary.FormCount(), 0)));
    for (int f = 1; f <= dictionary.FormCount(); ++f) {
      const taxdata::FormDesc* d = dictionary.Form(f);
      if (d == nullptr) continue;
      auto& v = line_ids[f - 1];
      v.reserve(d->items.size());
      for (size_t l = 0; l < d->items.size(); ++l)
        v.emplace_back(d->items[l].line_id, static_cast<uint16_t>(l + 1));
      std::stable_sort(v.begin(), v.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      v.erase(std::unique(v.begin(), v.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              v.end());
    }
  }

  void PrepareMapping() {
    for (const handover::MapEntry& e : handover::MappingTable()) {
      const int form = handover::AscLayout(e.record).form;
      // Every Asc field the value comes from, by its ZUB line.
      for (int k = 0; k < e.count; ++k) {
        const int line = e.asc_lines[k];
        int f = 0, c = 0, l = 0;
        GetterField(form, line, &f, &c, &l);
        carried.push_back(FieldKey(f, c, l));
        if (e.kind == handover::MapKind::kText) mapped_texts.push_back({form, line, e.form, e.line, std::string()});
      }
    }
    std::sort(carried.begin(), carried.end());
    carried.erase(std::unique(carried.begin(), carried.end()), carried.end());
  }

  bool Carried(int form, int copy, int line) const {
    return std::binary_search(carried.begin(), carried.end(), FieldKey(form, copy, line));
  }

  // ---- The reader: the loader's walk over a saved file ----------------------

  struct Walk {
    Walk(const Impl& i, Bytes f, int m, bool s, std::vector<Item>& it,
         std::vector<std::pair<uint32_t, uint32_t>>& c)
        : impl(i), file(f), mode(m), strict(s), items(it), covered(c) {}
    const Impl& impl;
    Bytes file;
    int mode;
    bool strict;  // a read past the end is damage (else it reads zeros)
    std::vector<Item>& items;
    std::vector<std::pair<uint32_t, uint32_t>>& covered;
    uint64_t pos = 0;
    std::string reason;

    // Reads n bytes at pos (as the block store: never beyond 4 MiB).
    bool Read(size_t n, const char* what, int block) {
      const uint64_t end = pos + n;
      if (end > static_cast<uint64_t>(kMaxZubReturnSize) ||
          (strict && end > file.data.size())) {
        reason = std::string(what) + (block > 0 ? " of form block " + Num(block) : std::string()) +
                 " at offset " + Num(static_cast<int64_t>(pos)) +
                 " runs past the end of the file (" + Num(static_cast<int64_t>(file.data.size())) +
                 " bytes)";
        return false;
      }
      Cover(pos, end);
      pos = end;
      return true;
    }
    void Cover(uint64_t from, uint64_t to) {
      if (from >= to) return;
      if (!covered.empty() && covered.back().second == from) {
        covered.back().second = static_cast<uint32_t>(to);
      } else {
        covered.emplace_back(static_cast<uint32_t>(from), static_cast<uint32_t>(to));
      }
    }
    uint16_t Word(uint64_t at) const {
      return static_cast<uint16_t>(file.At(at) | (file.At(at + 1) << 8));
    }

    // The copy blocks that the loader reads of a known form.
    bool LoadCopies(int form, int count, int block) {
      const taxdata::FormDesc* d = impl.dictionary.Form(form);
      for (int k = 0; k < count; ++k) {
        const uint64_t at = pos;
        if (!Read(4, "a copy block", block)) return false;
        const uint16_t copy = Word(at), n = Word(at + 2);
        const bool valid = copy >= 1 && copy <= d->copy_slots;
        for (int i = 0; i < n; ++i) {
          const uint64_t desc_at = pos;
          if (!Read(6, "an item", block)) return false;
          uint8_t desc[6];
          file.Copy(desc_at, 6, desc);
          Item it;
          it.form = form;
          it.form_id = d->id;
          it.copy = copy;
          it.saved = taxdata::ItemDesc::Decode(desc);
          it.line = impl.LineOf(form, it.saved.line_id);
          it.value = static_cast<uint32_t>(pos);
          if (!Read(it.saved.width, "the value of an item", block)) return false;
          it.fate = !valid ? Fate::kCopyOutside
                    : it.line == 0 ? Fate::kUnknownLine
                    : impl.Member(form, it.line) ? Fate::kMember
                                                : Fate::kLoaded;
          items.push_back(it);
        }
      }
      return true;
    }

    // Copy blocks that the loader steps over (an unknown or other-mode form,
    // copies beyond the slots), read here to account for their items. Only
    // when they lie whole before `limit` do they count as read; otherwise
    // their bytes are judged as bytes nothing reads.
    void SkippedCopies(uint64_t from, int count, uint64_t limit, int form, uint16_t id, Fate fate) {
      limit = std::min<uint64_t>(limit, file.data.size());
      const size_t first = items.size();
      uint64_t p = from;
      for (int k = 0; k < count; ++k) {
        if (p + 4 > limit) {
          items.resize(first);
          return;
        }
        const uint16_t copy = Word(p), n = Word(p + 2);
        p += 4;
        for (int i = 0; i < n; ++i) {
          if (p + 6 > limit) {
            items.resize(first);
            return;
          }
          uint8_t desc[6];
          file.Copy(p, 6, desc);
          Item it;
          it.form = form;
          it.form_id = id;
          it.copy = copy;
          it.saved = taxdata::ItemDesc::Decode(desc);
          it.line = form != 0 ? impl.LineOf(form, it.saved.line_id) : 0;
          it.value = static_cast<uint32_t>(p + 6);
          it.fate = fate;
          p += 6 + it.saved.width;
          if (p > limit) {
            items.resize(first);
            return;
          }
          items.push_back(it);
        }
      }
      Cover(from, p);
    }

    // TD_Load's walk. False (with the reason) when it reads past the end.
    bool Run() {
      if (!Read(kHeaderSize, "the header", 0)) return false;
      const uint64_t count_at = pos;
      if (!Read(2, "the form count", 0)) return false;
      const int n = Word(count_at);
      const taxdata::Dictionary& dict = impl.dictionary;
      for (int i = 0; i < n; ++i) {
        const uint64_t block_pos = pos;
        if (!Read(8, "the header", i + 1)) return false;
        const uint16_t id = Word(block_pos);
        const uint16_t copies = Word(block_pos + 2);
        const int32_t next = static_cast<int32_t>(
            static_cast<uint32_t>(Word(block_pos + 4)) | (static_cast<uint32_t>(Word(block_pos + 6)) << 16));
        int form = 0;
        for (int f = 1; f <= dict.FormCount(); ++f) {
          if (dict.Form(f)->id == id && impl.ModeOf(f) == mode) {
            form = f;
            break;
          }
        }
        const bool can_follow = next > static_cast<int64_t>(block_pos);
        const uint64_t limit = can_follow ? static_cast<uint64_t>(next) : file.data.size();
        if (form == 0) {
          const int other = dict.FormById(id);
          SkippedCopies(pos, copies, limit, other, id, other != 0 ? Fate::kSystemForm : Fate::kUnknownForm);
          if (!can_follow) break;
          pos = static_cast<uint64_t>(next);
          continue;
        }
        const int slots = dict.Form(form)->copy_slots;
        if (!LoadCopies(form, std::min<int>(copies, slots), i + 1)) return false;
        if (copies > slots) {
          SkippedCopies(pos, copies - slots, limit, form, id, Fate::kCopyOutside);
          if (!can_follow) break;
          pos = static_cast<uint64_t>(next);
        }
      }
      return true;
    }

    // The first non-zero byte that no read reached, or -1.
    int64_t FirstUnread() {
      std::sort(covered.begin(), covered.end());
      uint64_t at = 0;
      const uint64_t size = file.data.size();
      auto scan = [&](uint64_t from, uint64_t to) -> int64_t {
        for (uint64_t p = from; p < to && p < size; ++p)
          if (file.data[p] != 0) return static_cast<int64_t>(p);
        return -1;
      };
      for (const auto& [from, to] : covered) {
        if (from > at) {
          if (const int64_t p = scan(at, from); p >= 0) return p;
        }
        at = std::max<uint64_t>(at, to);
      }
      return scan(at, size);
    }
  };

  // Indexes of the items whose values the loaded file keeps (the last
  // loaded item of each field), sorted by form, copy and line.
  static void FinalItems(const std::vector<Item>& all, std::vector<uint32_t>* out) {
    out->clear();
    for (uint32_t i = 0; i < all.size(); ++i)
      if (all[i].fate == Fate::kLoaded) out->push_back(i);
    std::stable_sort(out->begin(), out->end(), [&](uint32_t a, uint32_t b) {
      return FieldKey(all[a].form, all[a].copy, all[a].line) <
             FieldKey(all[b].form, all[b].copy, all[b].line);
    });
  }

  // The value of `it` as the loaded field holds it: its line's width, cut
  // or zero-extended. `out` holds 256 bytes, zero beyond the width.
  int LoadedValue(const Bytes& file, const Item& it, uint8_t* out) const {
    std::memset(out, 0, 256);
    const taxdata::ItemDesc* d = ItemOf(it.form, it.line);
    const int width = d == nullptr ? 0 : d->width;
    file.Copy(it.value, std::min<int>(width, it.saved.width), out);
    return width;
  }

  void LoadSystemForms() {
    system_loaded = true;
    host::FileKind kind;
    int64_t size = 0;
    if (system_forms.empty() ||
        dos.ReadWholeFile(system_forms, kMaxZubReturnSize, &kind, &size, &system_bytes) != 0 ||
        kind != host::FileKind::kRegular) {
      system_bytes.clear();
      return;
    }
    std::vector<std::pair<uint32_t, uint32_t>> cover;
    Walk walk(*this, Bytes{system_bytes}, 1, false, system_items, cover);
    walk.Run();  // what it reads before a failure is what the units hold
    FinalItems(system_items, &system_final);
  }

  // The loaded value of a field (256 bytes, zero beyond its width; all
  // zero when the file holds none).
  void FieldValue(const Bytes& file, const std::vector<Item>& all, const std::vector<uint32_t>& fin,
                  uint64_t key, uint8_t* out) const {
    std::memset(out, 0, 256);
    auto it = std::upper_bound(fin.begin(), fin.end(), key, [&](uint64_t k, uint32_t i) {
      return k < FieldKey(all[i].form, all[i].copy, all[i].line);
    });
    if (it == fin.begin()) return;
    const Item& x = all[*(it - 1)];
    if (FieldKey(x.form, x.copy, x.line) == key) LoadedValue(file, x, out);
  }

  // The whole text that Get_Text reads for copy 1 of (form, line): the
  // return's field, or the system-forms file's for a base field there.
  std::string GetterText(const Bytes& file, int form, int line) {
    int f = 0, c = 0, l = 0;
    GetterField(form, line, &f, &c, &l);
    uint8_t buf[256];
    if (f >= 1 && f <= dictionary.FormCount() && ModeOf(f) == taxdata::kSystemFormsMode) {
      if (!system_loaded) LoadSystemForms();
      FieldValue(Bytes{system_bytes}, system_items, system_final, FieldKey(f, c, l), buf);
    } else {
      FieldValue(file, items, final_items, FieldKey(f, c, l), buf);
    }
    return std::string(reinterpret_cast<const char*>(buf + 1), buf[0]);
  }

  AccountedValue Named(const Item& it, const uint8_t* value, int width) const {
    AccountedValue v;
    v.form = it.form;
    v.form_id = it.form_id;
    const std::string_view name = it.form != 0 ? taxdata::Dictionary::FormName(it.form) : "";
    v.form_name = name.empty() ? "form id " + Num(it.form_id) : std::string(name);
    v.copy = it.copy;
    v.line = it.line;
    v.line_id = it.saved.line_id;
    v.line_name = it.line != 0 ? "line " + Num(it.line) : "line id " + Num(it.saved.line_id);
    v.value = taxdata::FieldValueText(taxdata::DecodeField(it.line, it.saved.line_id, value, width));
    return v;
  }

  ZubAccount Account(std::string_view path) {
    ZubAccount out;
    host::FileKind kind;
    int64_t size = 0;
    host::FileIdentity identity;
    const int rc = dos.ReadWholeFile(path, kMaxZubReturnSize, &kind, &size, &bytes, &identity);
    if (rc != 0) {
      out.state = ZubFileState::kUnreadable;
      out.missing = rc == host::dos_error::kFileNotFound || rc == host::dos_error::kPathNotFound;
      out.reason = out.missing ? "no longer exists"
                       : "cannot be read (DOS error " + Num(rc) + ": " +
                             std::string(console::FileOps::IoErrorText(rc)) + ")";
      return out;
    }
    auto damaged = [&](std::string why) {
      out.state = ZubFileState::kDamaged;
      out.reason = std::move(why);
      return out;
    };
    switch (kind) {
      case host::FileKind::kRegular: break;
      case host::FileKind::kDirectory: return damaged("a directory, not a saved return");
      case host::FileKind::kFifo: return damaged("a FIFO, not a saved return");
      case host::FileKind::kDevice: return damaged("a device, not a saved return");
      case host::FileKind::kOther: return damaged("not a regular file");
    }
    if (size > kMaxZubReturnSize)
      return damaged("larger than a saved return can be (" + Num(size) + " bytes, at most " +
                     Num(kMaxZubReturnSize) + ")");
    if (static_cast<int64_t>(bytes.size()) < kEmptyZubReturnSize)
      return damaged("shorter than an empty return (" + Num(static_cast<int64_t>(bytes.size())) +
                     " bytes, at least " + Num(kEmptyZubReturnSize) + ")");

    items.clear();
    covered.clear();
    items.reserve(bytes.size() / 10 + 8);
    const Bytes file{bytes};
    Walk walk(*this, file, 0, true, items, covered);
    if (!walk.Run()) return damaged(walk.reason);
    if (const int64_t at = walk.FirstUnread(); at >= 0) {
      const int n = host::DecodeU16(bytes.data() + kHeaderSize);
      return damaged("data at offset " + Num(at) + " that the form count (" + Num(n) +
                     ") and the chain of form blocks leave unread");
    }

    FinalItems(items, &final_items);
    // Per item, in file order: kept and left behind, dropped, or both (the
    // loaded part of a value saved wider). Calculated lines never count.
    marks.assign(items.size(), 0);
    size_t n_left = 0, n_dropped = 0;
    auto mark = [&](size_t i, uint8_t m) {
      n_left += (m & kLeftBehind) != 0;
      n_dropped += (m & kDropped) != 0;
      marks[i] |= m;
    };
    uint8_t value[256];
    for (size_t k = 0; k < final_items.size(); ++k) {
      const uint32_t i = final_items[k];
      const Item& it = items[i];
      if (Calculated(it.form, it.line)) continue;
      const uint8_t* saved = file.data.data() + it.value;
      if (k + 1 < final_items.size()) {
        const Item& next = items[final_items[k + 1]];
        if (FieldKey(next.form, next.copy, next.line) == FieldKey(it.form, it.copy, it.line)) {
          // Replaced by a later item of the same field: lost unless equal.
          const bool same = next.saved.width == it.saved.width &&
                            std::equal(saved, saved + it.saved.width, file.data.data() + next.value);
          if (!same && !AllZero(saved, it.saved.width)) mark(i, kDropped);
          continue;
        }
      }
      const int width = LoadedValue(file, it, value);
      if (it.saved.width > width && !AllZero(saved + width, static_cast<size_t>(it.saved.width - width)))
        mark(i, kDropped);
      if (!AllZero(value, static_cast<size_t>(width)) && !Carried(it.form, it.copy, it.line))
        mark(i, kLeftBehind);
    }
    for (size_t i = 0; i < items.size(); ++i) {
      const Item& it = items[i];
      if (it.fate == Fate::kLoaded || (it.line != 0 && Calculated(it.form, it.line))) continue;
      if (!AllZero(file.data.data() + it.value, it.saved.width)) mark(i, kDropped);
    }
    // Left behind in form, copy and line order; dropped in file order, with
    // the whole value as saved.
    out.left_behind.reserve(n_left);
    for (const uint32_t i : final_items) {
      if (!(marks[i] & kLeftBehind)) continue;
      LoadedValue(file, items[i], value);
      out.left_behind.push_back(Named(items[i], value, ItemOf(items[i].form, items[i].line)->width));
    }
    out.dropped.reserve(n_dropped);
    for (size_t i = 0; i < items.size(); ++i) {
      if (marks[i] & kDropped)
        out.dropped.push_back(Named(items[i], file.data.data() + items[i].value, items[i].saved.width));
    }
    out.mapped_texts.reserve(mapped_texts.size());
    for (const MappedText& t : mapped_texts)
      out.mapped_texts.push_back({t.form, t.line, t.vep_form, t.vep_line, GetterText(file, t.form, t.line)});
    out.saved = std::move(bytes);
    bytes.clear();
    out.identity = identity;
    return out;
  }
};

ZubAccountant::ZubAccountant(host::Dos& dos, const taxdata::Dictionary& dictionary,
                             std::string system_forms)
    : impl_(std::make_unique<Impl>(dos, dictionary, std::move(system_forms))) {}

ZubAccountant::~ZubAccountant() = default;

ZubAccount ZubAccountant::Account(std::string_view path) { return impl_->Account(path); }

ZubAccount AccountZubReturn(host::Dos& dos, const taxdata::Dictionary& dictionary,
                            std::string_view system_forms, std::string_view path) {
  return ZubAccountant(dos, dictionary, std::string(system_forms)).Account(path);
}

}  // namespace zub2asc
