#include "zub2asc/accounting.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

#include "console/fileops.h"
#include "host/bytes.h"
#include "host/dos.h"
#include "taxdata/dictionary.h"
#include "taxdata/filecodec.h"
#include "taxdata/fieldtext.h"
#include "taxdata/returnstore.h"
#include "handover/ascfile.h"
#include "handover/mappingtable.h"

namespace zub2asc {

namespace {

using taxdata::DecodedItem;
using taxdata::ItemFate;

// The load keeps the item's value in its field (a member line's value it
// loads too, but the save skips it).
bool Kept(const DecodedItem& it) { return it.fate == ItemFate::kLoaded || it.fate == ItemFate::kWider; }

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
    PrepareMapping();
  }

  host::Dos& dos;
  const taxdata::Dictionary& dictionary;
  std::string system_forms;

  // Fields that mapped values carry, as FieldKey, sorted.
  std::vector<uint64_t> carried;
  // The ZUB line and the VEP line of every mapped text, in table order.
  std::vector<MappedText> mapped_texts;

  bool system_loaded = false;
  std::vector<uint8_t> system_bytes;
  taxdata::DecodedFile system_decoded;
  std::vector<uint32_t> system_final;  // indexes of the items each field keeps, by field

  // Reused per return.
  std::vector<uint8_t> bytes;
  taxdata::DecodedFile decoded;
  std::vector<uint32_t> final_items;
  std::vector<uint8_t> marks;  // per item: kLeftBehind, kDropped
  static constexpr uint8_t kLeftBehind = 1, kDropped = 2;

  int ModeOf(int form) const {
    return dictionary.Form_IsSystem(form) ? taxdata::kSystemFormsMode : taxdata::kReturnMode;
  }

  const taxdata::ItemDesc* ItemOf(int form, int line) const { return dictionary.Item(form, line); }

  bool Calculated(int form, int line) const {
    const taxdata::ItemDesc* it = ItemOf(form, line);
    return it != nullptr && (it->flag & 1) != 0;
  }

  // The field phase 2's getter reads for copy 1 of (form, line).
  void GetterField(int form, int line, int* f, int* c, int* l) const {
    const taxdata::ItemDesc* it = ItemOf(form, line);
    int bf = 0, bl = 0;
    if (it != nullptr && it->group != 0 && dictionary.BaseFieldOf(it->group, &bf, &bl)) {
      *f = bf;
      *c = std::min<int>(1, dictionary.Form_MaxCopies(bf));
      *l = bl;
      return;
    }
    *f = form;
    *c = 1;
    *l = line;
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

  // Indexes of the items whose values the loaded file keeps (the last
  // loaded item of each field), sorted by form, copy and line.
  static void FinalItems(const std::vector<DecodedItem>& all, std::vector<uint32_t>* out) {
    out->clear();
    for (uint32_t i = 0; i < all.size(); ++i)
      if (Kept(all[i])) out->push_back(i);
    std::stable_sort(out->begin(), out->end(), [&](uint32_t a, uint32_t b) {
      return FieldKey(all[a].form, all[a].copy, all[a].line) <
             FieldKey(all[b].form, all[b].copy, all[b].line);
    });
  }

  // The value of `it` as the loaded field holds it: its line's width, cut
  // or zero-extended. `out` holds 256 bytes, zero beyond the width.
  int LoadedValue(const Bytes& file, const DecodedItem& it, uint8_t* out) const {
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
    // What it reads before a failure is what the units hold.
    taxdata::DecodeSavedFile(system_bytes, &dictionary, taxdata::kSystemFormsMode, taxdata::PastEnd::kZeros,
                             &system_decoded);
    FinalItems(system_decoded.items, &system_final);
  }

  // The loaded value of a field (256 bytes, zero beyond its width; all
  // zero when the file holds none).
  void FieldValue(const Bytes& file, const std::vector<DecodedItem>& all, const std::vector<uint32_t>& fin,
                  uint64_t key, uint8_t* out) const {
    std::memset(out, 0, 256);
    auto it = std::upper_bound(fin.begin(), fin.end(), key, [&](uint64_t k, uint32_t i) {
      return k < FieldKey(all[i].form, all[i].copy, all[i].line);
    });
    if (it == fin.begin()) return;
    const DecodedItem& x = all[*(it - 1)];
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
      FieldValue(Bytes{system_bytes}, system_decoded.items, system_final, FieldKey(f, c, l), buf);
    } else {
      FieldValue(file, decoded.items, final_items, FieldKey(f, c, l), buf);
    }
    return std::string(reinterpret_cast<const char*>(buf + 1), buf[0]);
  }

  AccountedValue Named(const DecodedItem& it, const uint8_t* value, int width) const {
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

  // The values of a sound return's decoding that are left behind and that
  // are dropped, into `out`.
  void Judge(const Bytes& file, ZubAccount* out_account) {
    ZubAccount& out = *out_account;
    const std::vector<DecodedItem>& items = decoded.items;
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
      const DecodedItem& it = items[i];
      if (Calculated(it.form, it.line)) continue;
      const uint8_t* saved = file.data.data() + it.value;
      if (k + 1 < final_items.size()) {
        const DecodedItem& next = items[final_items[k + 1]];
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
      const DecodedItem& it = items[i];
      if (Kept(it) || (it.line != 0 && Calculated(it.form, it.line))) continue;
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

    decoded.items.reserve(bytes.size() / 10 + 8);
    const Bytes file{bytes};
    taxdata::DecodeSavedFile(bytes, &dictionary, taxdata::kReturnMode, taxdata::PastEnd::kDamage, &decoded);
    if (!decoded.complete) return damaged(decoded.failure);
    if (const int64_t at = taxdata::FirstUnread(bytes, decoded); at >= 0) {
      const int n = decoded.form_count;
      return damaged("data at offset " + Num(at) + " that the form count (" + Num(n) +
                     ") and the chain of form blocks leave unread");
    }

    Judge(file, &out);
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

}  // namespace zub2asc
