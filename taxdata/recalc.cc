/*
 * Keeps a bit for every field due for recalculation. Init_RC must load the edition's tables first;
 * after that a mark request resolves a linked field to its base, turns (form, line) into a field
 * number, sets bits and signals the console. VEP finds the number in a table of coordinates and
 * reads dependents from a list file that stays open. ZUB computes a key from a per-form offset and
 * searches the key table.
 */
#include "taxdata/recalc.h"

#include <algorithm>

#include "host/bytes.h"

namespace taxdata {

namespace {
// 46 bytes hold 368 bits, three more than there are fields, so MarkedCount gives 368 after
// RC_MarkAll.
constexpr int kVepBits = Recalc::kVepDirtyBytes * 8;
}  // namespace

RecalcFiles RecalcFiles::Default(console::Edition edition, std::string_view dir) {
  const std::string d(dir);
  if (console::IsVep(edition)) return RecalcFiles{"", d + "COORD.pr0", d + "INDEX.pr0", d + "LIST.pr0"};
  return RecalcFiles{d + "TaxOfs.us0", d + "TaxCrd.us0", d + "TaxIndx.us0", d + "TaxList.us0"};
}

Recalc::Recalc(console::Edition edition, BlockStore& store, Dictionary& dictionary, host::Dos& dos,
               host::Runtime& runtime, TaxConsole& console, RecalcFiles files)
    : edition_(edition),
      store_(store),
      dict_(dictionary),
      dos_(dos),
      runtime_(runtime),
      console_(console),
      files_(std::move(files)) {
  // Only sizes the tables; until Init_RC fills them they hold no usable entries.
  if (console::IsVep(edition_)) {
    coords_.resize(kVepFields);
    index_.assign(kVepFields * 3, 0);
  } else {
    offsets_.assign(kZubOffsetsSize / 2, 0);
  }
}

bool Recalc::Init_RC(int32_t pos) { return console::IsVep(edition_) ? InitVep(pos) : InitZub(pos); }

bool Recalc::InitVep(int32_t pos) {
  std::vector<uint8_t> buf(kVepFields * 4);
  int h = store_.BS_Open(files_.coord);
  if (h < 0) return false;
  // The same starting position applies to the coordinate and the index file.
  store_.BS_Seek(h, pos);
  if (!store_.BS_Read(h, buf.data(), static_cast<uint16_t>(kVepFields * 4))) return false;
  if (!store_.BS_Close(h)) return false;
  for (int k = 0; k < kVepFields; ++k) {
    coords_[k].line = host::DecodeU16(&buf[k * 4]);
    coords_[k].form = host::DecodeU16(&buf[k * 4 + 2]);
  }
  h = store_.BS_Open(files_.index);
  if (h < 0) return false;
  store_.BS_Seek(h, pos);
  if (!store_.BS_Read(h, index_.data(), static_cast<uint16_t>(index_.size()))) return false;
  if (!store_.BS_Close(h)) return false;
  list_handle_ = store_.BS_Open(files_.list);
  if (list_handle_ < 0) return false;
  // List offsets count from the position right after opening, so it is kept for the seeks in
  // RC_MarkDependents.
  list_base_ = store_.BS_Pos(list_handle_);
  dirty_.fill(0);
  return true;
}

bool Recalc::InitZub(int32_t pos) {
  // The offset file is read with plain file operations: its errors end the
  // program.
  int fd = -1;
  int rc = dos_.Open(files_.offsets, host::OpenMode::kRead, &fd);
  if (rc != 0) runtime_.RunError(rc, files_.offsets);
  int64_t size = 0;
  rc = dos_.Size(fd, &size);
  if (rc != 0) {
    // Closed before the error is raised, because RunError ends the program.
    dos_.Close(fd);
    runtime_.RunError(rc, files_.offsets);
  }
  if (size != kZubOffsetsSize) {
    dos_.Close(fd);
    runtime_.WriteLine("Offset file is wrong size in RecalcU!");
    runtime_.Halt(1);
  }
  uint8_t raw[kZubOffsetsSize];
  size_t got = 0;
  rc = dos_.Read(fd, raw, sizeof raw, &got);
  dos_.Close(fd);
  // A short read without an error code counts as a disk read error, so a partly filled table is
  // never used.
  if (rc == 0 && got != sizeof raw) rc = host::dos_error::kDiskRead;
  if (rc != 0) runtime_.RunError(rc, files_.offsets);
  for (int k = 0; k < kZubOffsetsSize / 2; ++k) offsets_[k] = host::DecodeU16(&raw[k * 2]);

  int h = store_.BS_Open(files_.coord);
  if (h < 0) return false;
  store_.BS_Seek(h, pos);
  uint16_t n = 0;
  if (!store_.BS_ReadWord(h, &n)) return false;
  // The key table has room for kZubMaxKeys words.
  n = std::min<uint16_t>(n, kZubMaxKeys);
  // With n capped at 9841 this is at most 19682 bytes, which fits the 16-bit length of BS_Read.
  std::vector<uint8_t> buf(static_cast<size_t>(n) * 2);
  if (!store_.BS_Read(h, buf.data(), static_cast<uint16_t>(buf.size()))) return false;
  if (!store_.BS_Close(h)) return false;
  keys_.resize(n);
  for (int k = 0; k < n; ++k) keys_[k] = host::DecodeU16(&buf[k * 2]);

  index_handle_ = store_.BS_Open(files_.index);
  if (index_handle_ < 0) return false;
  list_handle_ = store_.BS_Open(files_.list);
  if (list_handle_ < 0) return false;
  list_base_ = store_.BS_Pos(list_handle_);
  // One bit per key, so the marks can only be made once n is known.
  if (!zub_dirty_.Create(n)) return false;
  zub_dirty_.ClearAll();
  return true;
}

int Recalc::FieldCount() const {
  return console::IsVep(edition_) ? kVepFields : static_cast<int>(keys_.size());
}

int Recalc::RC_FieldIndex(int form, int line) {
  if (console::IsVep(edition_)) {
    for (int k = 0; k < kVepFields; ++k) {
      if (coords_[k].form == form && coords_[k].line == line) return k + 1;
    }
    console_.Pause("Field index not found in RecalcU");
    return 0;
  }
  uint16_t key = 0;
  // Form 0 leaves the key at 0 and ignores the line.
  if (form != 0) {
    if (form < 1 || form > static_cast<int>(offsets_.size())) return 0;
    key = static_cast<uint16_t>(offsets_[form - 1] + line);
  }
  for (size_t k = 0; k < keys_.size(); ++k) {
    if (keys_[k] == key) return static_cast<int>(k) + 1;
  }
  return 0;
}

void Recalc::MarkBit(int field) {
  // RC_FieldIndex returns 0 for an absent field, so callers can pass its result on unchecked.
  if (field <= 0) return;
  if (console::IsVep(edition_)) {
    // Field 11 is bit 2 of byte 1: 10 / 8 = 1, 10 % 8 = 2.
    if (field <= kVepBits) dirty_[(field - 1) / 8] |= static_cast<uint8_t>(1u << ((field - 1) % 8));
  } else {
    zub_dirty_.MarkBit(field);
  }
}

bool Recalc::IsMarked(int field) const {
  if (field <= 0) return false;
  if (console::IsVep(edition_)) {
    return field <= kVepBits && ((dirty_[(field - 1) / 8] >> ((field - 1) % 8)) & 1);
  }
  return zub_dirty_.TestBit(field);
}

int Recalc::MarkedCount() const {
  if (!console::IsVep(edition_)) return zub_dirty_.CountMarked();
  int count = 0;
  for (int f = 1; f <= kVepBits; ++f) count += IsMarked(f) ? 1 : 0;
  return count;
}

void Recalc::Signal() {
  pending_ = true;
  // VEP shows the status each time; ZUB only while the indicator is switched on.
  if (console::IsVep(edition_) || console_.CalcIndicatorOn()) console_.ShowCalculating();
}

// Rewrites both numbers only when a base is found; otherwise the address stays as given, which is
// why callers ignore the result.
bool Recalc::ResolveBase(int* form, int* line) {
  uint16_t group = 0;
  int bf = 0, bl = 0;
  if (!dict_.Find_BaseField(*form, *line, &group, &bf, &bl)) return false;
  *form = bf;
  *line = bl;
  return true;
}

void Recalc::RC_MarkField(int form, int line) {
  ResolveBase(&form, &line);
  MarkBit(RC_FieldIndex(form, line));
  Signal();
}

void Recalc::RC_MarkDependents(int form, int line) {
  if (!console::IsVep(edition_)) return;
  ResolveBase(&form, &line);
  const int f = RC_FieldIndex(form, line);
  // Leaves before Signal, so an unknown field does not raise the pending flag here, while
  // RC_MarkField signals in any case.
  if (f == 0) return;
  // Three bytes per entry: a start word, then a one-byte count.
  const uint8_t* e = &index_[static_cast<size_t>(f - 1) * 3];
  const uint16_t start = host::DecodeU16(e);
  // A list never holds more than the buffer's 100 field numbers.
  const int count = std::min<int>(e[2], kListBuffer);
  if (count > 0) {
    uint8_t buf[kListBuffer * 2];
    // The start counts words and its top bit is dropped: 32773 becomes 5, a seek 10 bytes past the
    // base.
    store_.BS_Seek(list_handle_, list_base_ + 2 * (start % 32768));
    if (store_.BS_Read(list_handle_, buf, static_cast<uint16_t>(count * 2))) {
      // Marks direct dependents only; their own lists are not followed.
      for (int i = 0; i < count; ++i) MarkBit(host::DecodeU16(&buf[i * 2]));
    }
  }
  Signal();
}

void Recalc::RC_MarkAll() {
  if (console::IsVep(edition_)) {
    dirty_.fill(0xFF);
  } else {
    zub_dirty_.SetAll();
  }
  Signal();
}

void Recalc::RC_MarkForm(int form) {
  const int lines = dict_.Form_Lines(form);
  // Lines without a key yield 0 and are skipped by MarkBit.
  for (int line = 1; line <= lines; ++line) MarkBit(RC_FieldIndex(form, line));
  Signal();
}

}  // namespace taxdata
