// Small dictionaries for the tax data tests, written byte for byte in the
// dictionary file layouts of either edition: the layout of each form
// (FormLayout) and of a whole dictionary (DictionaryLayout), and the
// writer of its files into a directory.
#pragma once
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "console/edition.h"
#include "taxdata/dictionary.h"
#include "testsupport/tempdir.h"

namespace testsupport {

// Little-endian numbers appended to bytes.
void PutU16(Bytes& b, uint16_t v);
void PutU32(Bytes& b, uint32_t v);
Bytes LE32(int32_t v);

// One form: its descriptor in the data index and its TaxInfo record.
struct FormLayout {
  uint16_t id = 0;
  uint16_t slots = 1;       // copy slots of the descriptor
  int max_copies = -1;      // TaxInfo maximum copies; -1 = slots
  int lines = -1;           // TaxInfo line count; -1 = item count
  uint8_t kind = 0;         // TaxInfo byte 0 (ZUB 3 = system form)
  uint8_t recalc_whole = 0; // TaxInfo byte 50 (ZUB)
  int record_size = -1;     // -1 = what the items need
  std::vector<taxdata::ItemDesc> items;
};

// A whole dictionary of one edition; forms not given are empty.
struct DictionaryLayout {
  explicit DictionaryLayout(console::Edition e) : edition(e), forms(console::IsVep(e) ? 8 : 106) {}
  console::Edition edition;
  std::vector<FormLayout> forms;                                 // index form - 1
  std::vector<std::tuple<uint16_t, uint16_t, uint16_t>> groups;  // number, line, form
  std::vector<taxdata::FieldCoord> taxint;                       // (line, form)
  std::vector<taxdata::FieldCoord> coords;                       // VEP field numbers 1..
  std::vector<std::vector<uint16_t>> deps;                       // VEP, per field number - 1
  std::vector<uint16_t> zub_offsets = std::vector<uint16_t>(106, 0);
  std::vector<uint16_t> zub_keys;
  Bytes didx_header = {0xAB, 0xCD};

  FormLayout& form(int f) { return forms[f - 1]; }
  bool vep() const { return console::IsVep(edition); }
};

taxdata::ItemDesc Item(uint16_t line_id, uint8_t width, uint16_t group = 0, uint8_t flag = 0);

// The names of the dictionary files of an edition.
struct DictFiles {
  std::string taxinfo, didx, gpnum, coord, taxint, group;
};
DictFiles DictNames(console::Edition e);

// Writes every dictionary file of the layout (with the recalculation
// index of its edition) into `dir`.
void WriteDictionary(const DictionaryLayout& layout, const TempDir& dir);

}  // namespace testsupport
