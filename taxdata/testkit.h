// Test support for the tax data units (header only, used by the *_test.cc
// files of this folder): a console that records what the units report, a
// temporary directory, a writer of small dictionaries byte for byte in the
// dictionary layouts, and a bundle of all units over one directory.
#pragma once
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "console/edition.h"
#include "host/bytes.h"
#include "host/dos.h"
#include "host/runtime.h"
#include "taxdata/blockstore.h"
#include "taxdata/dictionary.h"
#include "taxdata/fieldaccess.h"
#include "taxdata/recalc.h"
#include "taxdata/returnstore.h"
#include "taxdata/session.h"
#include "taxdata/taxconsole.h"
#include "testsupport/tempdir.h"

namespace taxdata::testkit {

using Bytes = std::vector<uint8_t>;

struct IoError {
  std::string operation, file;
  int code;
};

class RecordingConsole : public TaxConsole {
 public:
  // The views are copied into strings, because the record is read long after the reporting call
  // has returned and its buffers may be gone.
  void ReportIoError(std::string_view op, std::string_view file, int code) override {
    io_errors.push_back({std::string(op), std::string(file), code});
  }
  void Pause(std::string_view line) override { pauses.emplace_back(line); }
  void MessageBox(std::string_view text, int prompt, int colour) override {
    boxes.push_back({std::string(text), prompt, colour});
  }
  void ShowCalculating() override { ++calculating; }
  // Tests switch this answer through the `indicator` field; it starts as true, so a unit that asks
  // sees the indicator as on unless the test says otherwise.
  bool CalcIndicatorOn() override { return indicator; }

  struct Box {
    std::string text;
    int prompt, colour;
  };
  std::vector<IoError> io_errors;
  std::vector<std::string> pauses;
  std::vector<Box> boxes;
  int calculating = 0;
  bool indicator = true;
};

// A fresh temporary directory with whole-file reads and writes of its files.
class TempDir : public testsupport::TempDir {
 public:
  TempDir() : testsupport::TempDir("taxdata_test") {}

  // Replaces the whole file; an empty vector leaves a file of 0 bytes, which is not the same as a
  // missing one.
  void Write(std::string_view name, const Bytes& bytes) const {
    std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Returns an empty vector for a missing file as well as for an empty one; use Exists to tell
  // them apart.
  Bytes Read(std::string_view name) const {
    std::ifstream in(File(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(std::string_view name) const { return std::filesystem::exists(File(name)); }
};

// Low byte first, whatever the host's byte order: 0x1234 is appended as 34 12.
inline void PutU16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The fields that default to -1 are resolved in WriteDictionary, so a test can write a count that
// disagrees with the items by setting it explicitly.
struct FormSpec {
  uint16_t id = 0;
  uint16_t slots = 1;       // copy slots of the descriptor
  int max_copies = -1;      // TaxInfo maximum copies; -1 = slots
  int lines = -1;           // TaxInfo line count; -1 = item count
  uint8_t kind = 0;         // TaxInfo byte 0 (ZUB 3 = system form)
  uint8_t recalc_whole = 0; // TaxInfo byte 50 (ZUB)
  int record_size = -1;     // -1 = what the items need
  std::vector<ItemDesc> items;
};

// A whole dictionary of one edition; forms not given are empty.
struct DictSpec {
  // The number of forms is fixed here, 8 for VEP and 106 otherwise, and WriteDictionary emits one
  // info record and one descriptor for each element.
  explicit DictSpec(console::Edition e) : edition(e), forms(e == console::Edition::kVep ? 8 : 106) {}
  console::Edition edition;
  std::vector<FormSpec> forms;                                  // index form - 1
  std::vector<std::tuple<uint16_t, uint16_t, uint16_t>> groups;  // number, line, form
  std::vector<FieldCoord> taxint;                               // (line, form)
  std::vector<FieldCoord> coords;                               // VEP field numbers 1..
  std::vector<std::vector<uint16_t>> deps;                      // VEP, per field number - 1
  // Written exactly as long as it is, with no padding, so a test that replaces the vector also
  // decides the size of the offsets file.
  std::vector<uint16_t> zub_offsets = std::vector<uint16_t>(106, 0);
  std::vector<uint16_t> zub_keys;
  // Bytes placed before the first form descriptor of the index file; their number shifts
  // everything after them.
  Bytes didx_header = {0xAB, 0xCD};

  // Form numbers start at 1: form(1) is forms[0]. The number is not checked, so it must lie in 1
  // to forms.size().
  FormSpec& form(int f) { return forms[f - 1]; }
  bool vep() const { return edition == console::Edition::kVep; }
};

inline ItemDesc Item(uint16_t line_id, uint8_t width, uint16_t group = 0, uint8_t flag = 0) {
  ItemDesc d;
  d.line_id = line_id;
  d.width = width;
  d.group = group;
  d.flag = flag;
  return d;
}

struct DictFiles {
  std::string taxinfo, didx, gpnum, coord, taxint, group;
};

// The result is filled by position, so the order of the calls must follow the order of the members
// of DictFiles.
inline DictFiles DictNames(console::Edition e) {
  auto name = [e](DictionaryFile f) { return std::string(DictionaryFileName(e, f)); };
  return {name(kTaxInfo), name(kDataIndex), name(kGroupNumbers), name(kGroupCoords), name(kInterview),
          name(kGroupTable)};
}

// Builds each file in memory and writes it in one go. The edition decides record sizes, table
// lengths and which extra files exist; tables shorter than their fixed length are filled up with
// zero entries, and entries beyond it are not written.
inline void WriteDictionary(const DictSpec& s, const TempDir& dir) {
  const bool vep = s.vep();
  const int n = static_cast<int>(s.forms.size());
  const int info_size = vep ? 57 : 61;
  const DictFiles names = DictNames(s.edition);
  Bytes info(static_cast<size_t>(n * info_size), 0);
  Bytes didx = s.didx_header;
  // Item descriptors are collected apart because in the index file they follow the descriptors of
  // all forms. With 8 forms and the 2-byte header they begin at 2 + 8 * 16 = 130.
  Bytes items;
  for (int f = 0; f < n; ++f) {
    const FormSpec& fs = s.forms[f];
    uint8_t* r = &info[static_cast<size_t>(f * info_size)];
    r[0] = fs.kind;
    host::EncodeU16(r + 1, static_cast<uint16_t>(fs.lines < 0 ? fs.items.size() : fs.lines));
    host::EncodeU16(r + 3, static_cast<uint16_t>(fs.max_copies < 0 ? fs.slots : fs.max_copies));
    if (!vep) r[50] = fs.recalc_whole;
    // Four bytes for each item, plus the full width of an item wider than four. Widths 4, 1 and 20
    // need 12 + 20 = 32 bytes.
    int need = 4 * static_cast<int>(fs.items.size());
    for (const ItemDesc& it : fs.items) need += it.width > 4 ? it.width : 0;
    PutU16(didx, fs.id);
    PutU16(didx, static_cast<uint16_t>(fs.items.size()));
    PutU16(didx, fs.slots);
    PutU16(didx, static_cast<uint16_t>(fs.record_size < 0 ? need : fs.record_size));
    // Two fixed nonzero values complete the 16-byte descriptor; no field of FormSpec feeds them.
    PutU32(didx, 0xDEADBEEF);
    PutU32(didx, 0xFEEDFACE);
    for (const ItemDesc& it : fs.items) {
      uint8_t d[6];
      it.Encode(d);
      items.insert(items.end(), d, d + 6);
    }
  }
  didx.insert(didx.end(), items.begin(), items.end());
  const int gentries = vep ? 29 : 1742;
  // Two parallel tables: entry k of the numbers file and entry k of the coordinates file belong to
  // the same group, so both must grow in the same loop pass.
  Bytes gp, cd;
  for (int k = 0; k < gentries; ++k) {
    uint16_t num = 0, line = 0, form = 0;
    if (k < static_cast<int>(s.groups.size())) std::tie(num, line, form) = s.groups[k];
    PutU16(gp, num);
    PutU16(cd, line);
    PutU16(cd, form);
  }
  const int tentries = vep ? 7 : 404;
  Bytes ti;
  for (int k = 0; k < tentries; ++k) {
    FieldCoord c = k < static_cast<int>(s.taxint.size()) ? s.taxint[k] : FieldCoord{};
    PutU16(ti, c.line);
    PutU16(ti, c.form);
  }
  Bytes grp(static_cast<size_t>((vep ? 91 : 2254) + 2), 0x11);
  dir.Write(names.taxinfo, info);
  dir.Write(names.didx, didx);
  dir.Write(names.gpnum, gp);
  dir.Write(names.coord, cd);
  dir.Write(names.taxint, ti);
  dir.Write(names.group, grp);

  if (vep) {
    Bytes coord, index, list;
    for (int k = 0; k < 365; ++k) {
      FieldCoord c = k < static_cast<int>(s.coords.size()) ? s.coords[k] : FieldCoord{};
      PutU16(coord, c.line);
      PutU16(coord, c.form);
      // A named constant lets the conditional below yield a reference in both cases, without
      // copying the dependency list.
      const std::vector<uint16_t> none;
      const auto& d = k < static_cast<int>(s.deps.size()) ? s.deps[k] : none;
      // The start is counted in list entries, not bytes, hence the division by 2. With deps {5,6},
      // {}, {7} the index entries (start, count) are (0,2), (2,0), (2,1), and later fields get
      // (3,0).
      PutU16(index, static_cast<uint16_t>(list.size() / 2));
      index.push_back(static_cast<uint8_t>(d.size()));
      for (uint16_t v : d) PutU16(list, v);
    }
    dir.Write("COORD.pr0", coord);
    dir.Write("INDEX.pr0", index);
    dir.Write("LIST.pr0", list);
  } else {
    Bytes ofs, crd;
    for (uint16_t v : s.zub_offsets) PutU16(ofs, v);
    // The keys are preceded by their count, while the offsets above have none.
    PutU16(crd, static_cast<uint16_t>(s.zub_keys.size()));
    for (uint16_t v : s.zub_keys) PutU16(crd, v);
    dir.Write("TaxOfs.us0", ofs);
    dir.Write("TaxCrd.us0", crd);
    dir.Write("TaxIndx.us0", Bytes(16, 0));
    dir.Write("TaxList.us0", Bytes(16, 0));
  }
}

// All tax data units of one edition over one temporary directory.
struct TaxUnits {
  // The initialisers run in the order of the members below, and each unit receives references to
  // those before it, so that order must be kept. An override of the DOS layer must outlive this
  // object.
  explicit TaxUnits(const DictSpec& layout, host::Dos* dos_override = nullptr)
      : edition(layout.edition),
        dos(dos_override ? *dos_override : own_dos),
        store(edition, dos, runtime, console),
        dict(edition, store, console),
        recalc(edition, store, dict, dos, runtime, console, RecalcFiles::Default(edition, dir.path() + "/")),
        returns(edition, store, dict, recalc, dos, runtime, console),
        fields(edition, dict, returns, recalc, dos) {
    runtime.CaptureOutput(true);
    // The dictionary files appear only after the units are constructed; nothing can be read from
    // them before Init.
    WriteDictionary(layout, dir);
  }

  // The start-up sequence of the converters; false at the first failure.
  bool Init() {
    return RunStartup({store, recalc, dict}, DictionaryPathsIn(edition, dir.path() + "/"), StartupStep::kBlockStore,
                      StartupStep::kDataIndex) == StartupStep::kNone;
  }
  std::string File(std::string_view name) const { return dir.File(name); }

  console::Edition edition;
  TempDir dir;
  host::Dos own_dos;
  host::Dos& dos;
  host::Runtime runtime;
  RecordingConsole console;
  BlockStore store;
  Dictionary dict;
  Recalc recalc;
  ReturnStore returns;
  FieldAccess fields;
};

// A saved tax data file, built item by item.
class SavedFile {
 public:
  // Reserves the word after the header for the number of form blocks, which Build fills in at
  // offset 256.
  explicit SavedFile(const ReturnHeader& header) : bytes_(header.begin(), header.end()) { PutU16(bytes_, 0); }
  // Starts a form block; `next` is patched by End* unless given.
  SavedFile& Form(uint16_t id, uint16_t copies, int32_t next = -1) {
    // Closing the previous block first makes its `next` point to the offset where this block
    // begins.
    EndForm();
    ++forms_;
    block_ = bytes_.size();
    fixed_next_ = next;
    PutU16(bytes_, id);
    PutU16(bytes_, copies);
    PutU32(bytes_, 0);
    return *this;
  }
  // The item count is taken as given and not compared with the Value calls that follow; the same
  // holds for the copy count of Form.
  SavedFile& Copy(uint16_t copy, uint16_t items) {
    PutU16(bytes_, copy);
    PutU16(bytes_, items);
    return *this;
  }
  // Appends a 6-byte descriptor and then the value. The width is one byte, so a value may have at
  // most 255 bytes.
  SavedFile& Value(uint16_t line_id, const Bytes& value, uint16_t group = 0, uint8_t flag = 0) {
    uint8_t d[6];
    Item(line_id, static_cast<uint8_t>(value.size()), group, flag).Encode(d);
    bytes_.insert(bytes_.end(), d, d + 6);
    bytes_.insert(bytes_.end(), value.begin(), value.end());
    return *this;
  }
  SavedFile& Raw(const Bytes& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  // Finished bytes; the last form block gets next = 0 unless fixed.
  Bytes Build(int n = -1) {
    EndForm();
    // EndForm has just pointed the last block at the end of the file; 0 replaces that as the end
    // of the chain. Nothing is patched when there is no block or its `next` was fixed.
    if (last_block_ != SIZE_MAX && last_fixed_ < 0) host::EncodeU32(&bytes_[last_block_ + 4], 0);
    // A given n replaces the counted number of blocks, which allows a count that does not match
    // the content.
    host::EncodeU16(&bytes_[256], static_cast<uint16_t>(n < 0 ? forms_ : n));
    return bytes_;
  }

 private:
  // Patches `next`, 4 bytes into the block behind id and copies. A first block at 258 with one
  // copy of one 4-byte item takes 8 + 4 + 6 + 4 = 22 bytes, so its `next` is 280. Without an open
  // block the call does nothing.
  void EndForm() {
    if (block_ == SIZE_MAX) return;
    host::EncodeU32(&bytes_[block_ + 4],
                    static_cast<uint32_t>(fixed_next_ >= 0 ? fixed_next_ : static_cast<int32_t>(bytes_.size())));
    last_block_ = block_;
    last_fixed_ = fixed_next_;
    block_ = SIZE_MAX;
  }
  Bytes bytes_;
  int forms_ = 0;
  // SIZE_MAX means that no block is open, since offset 0 would be a possible value.
  size_t block_ = SIZE_MAX;
  size_t last_block_ = SIZE_MAX;
  int32_t fixed_next_ = -1, last_fixed_ = -1;
};

// Negative values keep their two's complement bytes: -2 becomes FE FF FF FF.
inline Bytes LE32(int32_t v) {
  Bytes b;
  PutU32(b, static_cast<uint32_t>(v));
  return b;
}

inline ReturnHeader StampedHeader() {
  // Zeroed first, so that whatever the stamp does not write is 0.
  ReturnHeader h{};
  ReturnStore::Stamp_Header(h, false);
  return h;
}

}  // namespace taxdata::testkit
