/*
 * Turns a DictionaryLayout into the byte images of an edition's dictionary files and writes them
 * to a directory. One pass over the forms fills both their TaxInfo records and the data index, so
 * form f has the same position in each. The group, coordinate and interview tables follow, padded
 * with zeros to a fixed entry count, and last come the recalculation files, whose names and shapes
 * depend on the edition.
 */
#include "testsupport/dictlayout.h"

#include "host/bytes.h"
#include "taxdata/session.h"

namespace testsupport {

void PutU16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(Bytes& b, uint32_t v) {
  // Lowest byte first: 0x01020304 is appended as 04 03 02 01.
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Bytes LE32(int32_t v) {
  Bytes b;
  PutU32(b, static_cast<uint32_t>(v));
  return b;
}

taxdata::ItemDesc Item(uint16_t line_id, uint8_t width, uint16_t group, uint8_t flag) {
  taxdata::ItemDesc d;
  d.line_id = line_id;
  d.width = width;
  d.group = group;
  d.flag = flag;
  return d;
}

DictFiles DictNames(console::Edition e) {
  using namespace taxdata;
  auto name = [e](DictionaryFile f) { return std::string(DictionaryFileName(e, f)); };
  // The values are matched to the members of DictFiles by position. All are strings, so a swapped
  // pair would still compile and put tables under the wrong names.
  return {name(kTaxInfo), name(kDataIndex), name(kGroupNumbers), name(kGroupCoords), name(kInterview),
          name(kGroupTable)};
}

void WriteDictionary(const DictionaryLayout& s, const TempDir& dir) {
  const bool vep = s.vep();
  const int n = static_cast<int>(s.forms.size());
  const int info_size = vep ? 57 : 61;
  const DictFiles names = DictNames(s.edition);
  Bytes info(static_cast<size_t>(n * info_size), 0);
  Bytes didx = s.didx_header;
  Bytes items;
  for (int f = 0; f < n; ++f) {
    const FormLayout& fs = s.forms[f];
    uint8_t* r = &info[static_cast<size_t>(f * info_size)];
    r[0] = fs.kind;
    // A negative setting means "derive it", which leaves 0 free as a value a test can ask for.
    host::EncodeU16(r + 1, static_cast<uint16_t>(fs.lines < 0 ? fs.items.size() : fs.lines));
    host::EncodeU16(r + 3, static_cast<uint16_t>(fs.max_copies < 0 ? fs.slots : fs.max_copies));
    if (!vep) r[50] = fs.recalc_whole;
    // Each item needs 4 bytes, and one wider than 4 needs its full width on top. Widths 2, 4 and
    // 10 give 3 * 4 + 10 = 22.
    int need = 4 * static_cast<int>(fs.items.size());
    for (const taxdata::ItemDesc& it : fs.items) need += it.width > 4 ? it.width : 0;
    PutU16(didx, fs.id);
    PutU16(didx, static_cast<uint16_t>(fs.items.size()));
    PutU16(didx, fs.slots);
    PutU16(didx, static_cast<uint16_t>(fs.record_size < 0 ? need : fs.record_size));
    // These two fixed values complete the 16-byte descriptor, after four 16-bit numbers.
    PutU32(didx, 0xDEADBEEF);
    PutU32(didx, 0xFEEDFACE);
    // Items are gathered apart because the index holds the descriptors of all forms before the
    // first item; they are joined on after the loop.
    for (const taxdata::ItemDesc& it : fs.items) {
      uint8_t d[6];
      it.Encode(d);
      items.insert(items.end(), d, d + 6);
    }
  }
  didx.insert(didx.end(), items.begin(), items.end());
  const int gentries = vep ? 29 : 1742;
  Bytes gp, cd;
  for (int k = 0; k < gentries; ++k) {
    uint16_t num = 0, line = 0, form = 0;
    if (k < static_cast<int>(s.groups.size())) std::tie(num, line, form) = s.groups[k];
    // Entry k is split over two files, the number in one and its line and form in the other, so
    // both must grow in step.
    PutU16(gp, num);
    PutU16(cd, line);
    PutU16(cd, form);
  }
  const int tentries = vep ? 7 : 404;
  Bytes ti;
  for (int k = 0; k < tentries; ++k) {
    taxdata::FieldCoord c = k < static_cast<int>(s.taxint.size()) ? s.taxint[k] : taxdata::FieldCoord{};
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
      taxdata::FieldCoord c = k < static_cast<int>(s.coords.size()) ? s.coords[k] : taxdata::FieldCoord{};
      PutU16(coord, c.line);
      PutU16(coord, c.form);
      const std::vector<uint16_t> none;
      const auto& d = k < static_cast<int>(s.deps.size()) ? s.deps[k] : none;
      // The start is counted in 16-bit entries, not bytes, and must be taken before this field's
      // list is appended. Lists {5, 6} and {7} give start 0, count 2 and then start 2, count 1.
      // The count has one byte, so a list can hold at most 255 entries.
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
    PutU16(crd, static_cast<uint16_t>(s.zub_keys.size()));
    for (uint16_t v : s.zub_keys) PutU16(crd, v);
    dir.Write("TaxOfs.us0", ofs);
    dir.Write("TaxCrd.us0", crd);
    dir.Write("TaxIndx.us0", Bytes(16, 0));
    dir.Write("TaxList.us0", Bytes(16, 0));
  }
}

}  // namespace testsupport
