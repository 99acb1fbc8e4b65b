/*
 * Turns the bytes of a saved tax data file into flat lists of forms, copies and items, and builds
 * such bytes from nested forms. DecodeSavedFile resets the result and runs one Walk, which carries
 * a file position from block to block, records the byte ranges it covers and gives each item a
 * fate. Items hold the file position of their value, not its bytes, so SavedForms and FirstUnread
 * must be given the same bytes that were decoded. SavedForms turns the flat lists back into the
 * nested shape that EncodeSavedFile takes.
 */
#include "taxdata/filecodec.h"

#include <algorithm>
#include <cstring>

#include "host/bytes.h"

namespace taxdata {

void PutU16(std::vector<uint8_t>* v, uint16_t x) {
  uint8_t b[2];
  host::EncodeU16(b, x);
  v->insert(v->end(), b, b + 2);
}

void PutU32(std::vector<uint8_t>* v, uint32_t x) {
  uint8_t b[4];
  host::EncodeU32(b, x);
  v->insert(v->end(), b, b + 4);
}

namespace {

std::string Num(uint64_t v) { return std::to_string(v); }

// The load's walk over the bytes of a saved file.
class Walk {
 public:
  Walk(std::span<const uint8_t> bytes, const Dictionary* dict, int mode, PastEnd past_end, DecodedFile* out)
      : file_(bytes), dict_(dict), mode_(mode), strict_(past_end == PastEnd::kDamage), out_(*out) {}

  void Run();

 private:
  // Positions past the end give 0, so a word that straddles the end keeps its real low byte. In
  // kDamage mode Read has already refused such positions before the walk decodes them.
  uint8_t At(uint64_t p) const { return p < file_.size() ? file_[p] : 0; }
  uint16_t Word(uint64_t p) const { return static_cast<uint16_t>(At(p) | (At(p + 1) << 8)); }
  ItemDesc Desc(uint64_t p) const {
    uint8_t d[6];
    for (int i = 0; i < 6; ++i) d[i] = At(p + i);
    return ItemDesc::Decode(d);
  }
  int ModeOf(int form) const { return dict_->Form_IsSystem(form) ? 1 : 0; }
  // Reads n bytes at pos as the block store does (never at or beyond its
  // reach); past the end of the bytes only when they read as zeros.
  bool Read(size_t n, const char* what, int block);
  void Cover(uint64_t from, uint64_t to);
  bool LoadCopies(int form, int count, int block);
  void SkippedCopies(int count, uint64_t limit, int form, ItemFate fate);
  void Close();

  std::span<const uint8_t> file_;
  const Dictionary* dict_;  // nullptr: the layout alone
  int mode_;
  bool strict_;
  DecodedFile& out_;
  // Start of the next read. Read moves it forward; Run also sets it to a block's next position
  // after stepping over copy blocks.
  uint64_t pos_ = 0;
};

// Hands back no bytes: it checks the range, records it and advances pos_, so callers save pos_
// first and decode from that saved position afterwards. On failure pos_ stays put and the walk
// must stop.
bool Walk::Read(size_t n, const char* what, int block) {
  const uint64_t end = pos_ + n;
  const uint64_t reach = static_cast<uint64_t>(kMaxSavedFileSize);
  // The test of pos_ alone matters for n = 0: an empty value that starts at the reach fails,
  // although its end does not exceed it. An empty value exactly at the end of the file passes in
  // either mode.
  if (pos_ >= reach || end > reach || (strict_ && end > file_.size())) {
    out_.complete = false;
    out_.failure = std::string(what) + (block > 0 ? " of form block " + Num(static_cast<uint64_t>(block)) : "") +
                   " at offset " + Num(pos_) + " runs past the end of the file (" + Num(file_.size()) + " bytes)";
    return false;
  }
  Cover(pos_, end);
  pos_ = end;
  return true;
}

void Walk::Cover(uint64_t from, uint64_t to) {
  if (from >= to) return;
  auto& read = out_.read;
  // Joins with the latest range only. After a jump the ranges may overlap or lie out of order,
  // which FirstUnread allows for.
  if (!read.empty() && read.back().second == from) {
    read.back().second = static_cast<uint32_t>(to);
  } else {
    read.emplace_back(static_cast<uint32_t>(from), static_cast<uint32_t>(to));
  }
}

// Reads count copy blocks from pos_. A copy number outside 1..copy_slots does not end the block:
// its items must still be read to find where the next block starts, and they get kCopyOutside.
// Returns false as soon as a read fails, keeping what was listed before it.
bool Walk::LoadCopies(int form, int count, int block) {
  const FormDesc* d = dict_ != nullptr ? dict_->Form(form) : nullptr;
  for (int k = 0; k < count; ++k) {
    const uint64_t at = pos_;
    if (!Read(4, "a copy block", block)) return false;
    const uint16_t copy = Word(at), n = Word(at + 2);
    const bool valid = d == nullptr || (copy >= 1 && copy <= d->copy_slots);
    // The item count stays 0 here, because a failed read can leave fewer items than the block
    // announces; Close fills it in.
    out_.copies.push_back({form, copy, static_cast<uint32_t>(at), static_cast<uint32_t>(out_.items.size()), 0, true});
    for (int i = 0; i < n; ++i) {
      const uint64_t desc_at = pos_;
      if (!Read(6, "an item", block)) return false;
      DecodedItem it;
      it.form = form;
      it.form_id = out_.forms.back().id;
      it.copy = copy;
      it.saved = Desc(desc_at);
      it.line = d != nullptr ? dict_->LineById(form, it.saved.line_id) : 0;
      it.value = static_cast<uint32_t>(pos_);
      // Read before the item is listed, so an item whose value is refused does not appear at all.
      if (!Read(it.saved.width, "the value of an item", block)) return false;
      // The order decides between reasons that overlap: a bad copy number wins over an unknown
      // line, and a member line is kMember even when the saved value is wider. The line must be
      // known to be nonzero before Member and Item are asked about it. For example, 3 bytes saved
      // for a line of width 2 give kWider.
      it.fate = d == nullptr       ? ItemFate::kLoaded
                : !valid           ? ItemFate::kCopyOutside
                : it.line == 0     ? ItemFate::kUnknownLine
                : dict_->Member(form, it.line) ? ItemFate::kMember
                : it.saved.width > dict_->Item(form, it.line)->width ? ItemFate::kWider
                                                                     : ItemFate::kLoaded;
      out_.items.push_back(it);
    }
  }
  return true;
}

// Copy blocks that the load steps over, read to tell their items. Only when
// they lie whole before `limit` do they count as read (and decoded).
void Walk::SkippedCopies(int count, uint64_t limit, int form, ItemFate fate) {
  // Clipped to the real file size in both modes, so zeros past the end are never taken for
  // stepped-over copy blocks.
  limit = std::min<uint64_t>(limit, file_.size());
  const uint16_t id = out_.forms.back().id;
  const size_t first_item = out_.items.size(), first_copy = out_.copies.size();
  // All or nothing: one block that crosses the limit removes everything this call added, and
  // nothing is covered. The decoding still counts as complete, and the bytes remain for
  // FirstUnread to report.
  auto drop = [&] {
    out_.items.resize(first_item);
    out_.copies.resize(first_copy);
  };
  uint64_t p = pos_;
  for (int k = 0; k < count; ++k) {
    if (p + 4 > limit) return drop();
    const uint16_t copy = Word(p), n = Word(p + 2);
    out_.copies.push_back({form, copy, static_cast<uint32_t>(p), static_cast<uint32_t>(out_.items.size()), 0, false});
    p += 4;
    for (int i = 0; i < n; ++i) {
      if (p + 6 > limit) return drop();
      DecodedItem it;
      it.form = form;
      it.form_id = id;
      it.copy = copy;
      it.saved = Desc(p);
      it.line = form != 0 ? dict_->LineById(form, it.saved.line_id) : 0;
      it.value = static_cast<uint32_t>(p + 6);
      it.fate = fate;
      p += 6 + it.saved.width;
      if (p > limit) return drop();
      out_.items.push_back(it);
    }
  }
  // pos_ itself does not move; the caller jumps or stops.
  Cover(pos_, p);
}

void Walk::Run() {
  const size_t head = std::min<size_t>(file_.size(), kHeaderSize);
  // Copied before the size check, so a file of 100 bytes still yields those 100, followed by the
  // zeros that DecodeSavedFile put there.
  if (head > 0) std::memcpy(out_.header.data(), file_.data(), head);
  if (!Read(kHeaderSize, "the header", 0)) return Close();
  const uint64_t count_at = pos_;
  if (!Read(2, "the form count", 0)) return Close();
  out_.form_count = Word(count_at);
  for (int i = 0; i < out_.form_count; ++i) {
    const uint64_t block_pos = pos_;
    if (!Read(8, "the header", i + 1)) return Close();
    DecodedForm f;
    f.id = Word(block_pos);
    f.copies = Word(block_pos + 2);
    f.next = static_cast<int32_t>(static_cast<uint32_t>(Word(block_pos + 4)) |
                                  (static_cast<uint32_t>(Word(block_pos + 6)) << 16));
    f.at = static_cast<uint32_t>(block_pos);
    f.first_copy = static_cast<uint32_t>(out_.copies.size());
    // Only forms of the file's own kind are loaded from it.
    for (int n = 1; dict_ != nullptr && n <= dict_->FormCount() && f.form == 0; ++n) {
      // The kind is tested along with the id, so a form of the other kind with the same id does
      // not end the search. A mode below 0 accepts both kinds.
      if (dict_->Form(n)->id == f.id && (mode_ < 0 || ModeOf(n) == mode_)) f.form = n;
    }
    f.loaded = f.form != 0 || dict_ == nullptr;
    // Looks the id up again without regard to kind: a nonzero number means a form of the other
    // kind, 0 an unknown id.
    if (!f.loaded) f.form = dict_->FormById(f.id);
    out_.forms.push_back(f);
    // Blocks are only followed forwards, so a damaged chain cannot loop.
    const bool can_follow = f.next > static_cast<int64_t>(block_pos);
    // A next position of 0, as in the last block, cannot be followed, so the skipped copies may
    // then extend to the end of the file.
    const uint64_t limit = can_follow ? static_cast<uint64_t>(f.next) : file_.size();
    if (!f.loaded) {
      SkippedCopies(f.copies, limit, f.form, f.form != 0 ? ItemFate::kSystemForm : ItemFate::kUnknownForm);
      if (!can_follow) break;
      pos_ = static_cast<uint64_t>(f.next);
      continue;
    }
    // With 4 copies saved and 3 slots, three blocks are loaded, the fourth is stepped over and the
    // walk goes on at next. When the copies fit the slots, next is not used: the following form
    // block is read where the last copy ended. Without a dictionary this is always so.
    const int slots = dict_ != nullptr ? dict_->Form(f.form)->copy_slots : f.copies;
    if (!LoadCopies(f.form, std::min<int>(f.copies, slots), i + 1)) return Close();
    if (f.copies > slots) {
      // The copy blocks beyond the form's slots are stepped over as a whole.
      SkippedCopies(f.copies - slots, limit, f.form, ItemFate::kCopyOutside);
      if (!can_follow) break;
      pos_ = static_cast<uint64_t>(f.next);
    }
  }
  Close();
}

// Each form's and copy's share of the lists.
void Walk::Close() {
  // Entries are appended in file order, so each share ends where the next one starts and the last
  // ends with the list. Run comes here on failure too, which keeps the counts right for a partial
  // decoding.
  auto& forms = out_.forms;
  for (size_t i = 0; i < forms.size(); ++i) {
    const size_t end = i + 1 < forms.size() ? forms[i + 1].first_copy : out_.copies.size();
    forms[i].copy_count = static_cast<uint32_t>(end - forms[i].first_copy);
  }
  auto& copies = out_.copies;
  for (size_t i = 0; i < copies.size(); ++i) {
    const size_t end = i + 1 < copies.size() ? copies[i + 1].first_item : out_.items.size();
    copies[i].item_count = static_cast<uint32_t>(end - copies[i].first_item);
  }
}

}  // namespace

std::vector<uint8_t> EncodeSavedFile(const ReturnHeader& header, const std::vector<SavedForm>& forms) {
  std::vector<uint8_t> out(header.begin(), header.end());
  PutU16(&out, static_cast<uint16_t>(forms.size()));
  for (size_t f = 0; f < forms.size(); ++f) {
    // Kept as an offset, since appending may move the vector's storage. The next position is
    // written as 0 and patched once the block's end is known: a first block at 258 with one copy
    // and one 4-byte item ends at 258 + 8 + 4 + 6 + 4 = 280.
    const size_t block = out.size();
    PutU16(&out, forms[f].id);
    PutU16(&out, static_cast<uint16_t>(forms[f].copies.size()));
    PutU32(&out, 0);
    for (const SavedCopy& c : forms[f].copies) {
      PutU16(&out, c.copy);
      PutU16(&out, static_cast<uint16_t>(c.items.size()));
      for (const SavedItem& it : c.items) {
        PutU16(&out, it.line_id);
        out.push_back(static_cast<uint8_t>(it.bytes.size()));
        PutU16(&out, it.group);
        out.push_back(it.flag);
        out.insert(out.end(), it.bytes.begin(), it.bytes.end());
      }
    }
    // The last block keeps next = 0.
    if (f + 1 < forms.size()) host::EncodeU32(out.data() + block + 4, static_cast<uint32_t>(out.size()));
  }
  return out;
}

void DecodeSavedFile(std::span<const uint8_t> bytes, const Dictionary* dictionary, int mode, PastEnd past_end,
                     DecodedFile* out) {
  out->header = ReturnHeader{};
  out->form_count = 0;
  out->forms.clear();
  out->copies.clear();
  out->items.clear();
  out->read.clear();
  out->complete = true;
  out->failure.clear();
  Walk(bytes, dictionary, mode, past_end, out).Run();
}

int64_t FirstUnread(std::span<const uint8_t> bytes, const DecodedFile& decoded) {
  // Sorted as a copy, so the decoding keeps its read order.
  std::vector<std::pair<uint32_t, uint32_t>> read = decoded.read;
  std::sort(read.begin(), read.end());
  const uint64_t size = bytes.size();
  auto scan = [&](uint64_t from, uint64_t to) -> int64_t {
    for (uint64_t p = from; p < to && p < size; ++p)
      if (bytes[p] != 0) return static_cast<int64_t>(p);
    return -1;
  };
  uint64_t at = 0;
  for (const auto& [from, to] : read) {
    if (from > at) {
      if (const int64_t p = scan(at, from); p >= 0) return p;
    }
    // The maximum keeps a range lying inside an earlier one from moving the position back and
    // exposing bytes already read.
    at = std::max<uint64_t>(at, to);
  }
  return scan(at, size);
}

std::vector<SavedForm> SavedForms(std::span<const uint8_t> bytes, const DecodedFile& decoded) {
  std::vector<SavedForm> forms;
  forms.reserve(decoded.forms.size());
  for (const DecodedForm& f : decoded.forms) {
    SavedForm& sf = forms.emplace_back();
    sf.id = f.id;
    // Goes by the decoded count, not the saved f.copies, which may be larger when blocks were
    // dropped or a read failed.
    for (uint32_t c = f.first_copy; c < f.first_copy + f.copy_count; ++c) {
      const DecodedCopy& dc = decoded.copies[c];
      SavedCopy& sc = sf.copies.emplace_back();
      sc.copy = dc.copy;
      for (uint32_t i = dc.first_item; i < dc.first_item + dc.item_count; ++i) {
        const DecodedItem& it = decoded.items[i];
        SavedItem& si = sc.items.emplace_back();
        si.line_id = it.saved.line_id;
        si.group = it.saved.group;
        si.flag = it.saved.flag;
        // Filled with zeros first, so the part of a value past the end of the bytes reads as zeros
        // at its full saved width.
        si.bytes.assign(it.saved.width, 0);
        for (size_t k = 0; k < it.saved.width && it.value + k < bytes.size(); ++k) si.bytes[k] = bytes[it.value + k];
      }
    }
  }
  return forms;
}

}  // namespace taxdata
