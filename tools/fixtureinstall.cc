#include "tools/fixtureinstall.h"

#include <cstring>
#include <set>
#include <stdexcept>

#include "host/bytes.h"
#include "taxdata/session.h"
#include "tools/fixturedict.h"
#include "tools/fixturerules.h"

namespace tools {
namespace {

void PutItem(std::vector<uint8_t>* v, const FixtureItem& it) {
  PutU16(v, it.line_id);
  v->push_back(it.width);
  PutU16(v, it.group);
  v->push_back(it.flag);
}

std::vector<uint8_t> TaxInfoFile(const FixtureDictionary& d) {
  const size_t rec = d.edition == console::Edition::kZub ? 61 : 57;
  std::vector<uint8_t> out(rec * d.forms.size(), 0);
  for (size_t i = 0; i < d.forms.size(); ++i) {
    const FixtureForm& f = d.forms[i];
    uint8_t* p = out.data() + i * rec;
    p[0] = f.kind;
    host::EncodeU16(p + 1, static_cast<uint16_t>(f.items.size()));
    host::EncodeU16(p + 3, f.copies);
    // A short title for people looking at the file (not read by the programs).
    std::string title = f.name.substr(0, 30);
    p[10] = static_cast<uint8_t>(title.size());
    std::memcpy(p + 11, title.data(), title.size());
    if (d.edition == console::Edition::kZub) p[50] = f.recalc_whole ? 1 : 0;
  }
  return out;
}

std::vector<uint8_t> DataIndexFile(const FixtureDictionary& d) {
  std::vector<uint8_t> out;
  PutU16(&out, static_cast<uint16_t>(d.forms.size()));  // skipped by the readers
  for (const FixtureForm& f : d.forms) {
    PutU16(&out, f.id);
    PutU16(&out, static_cast<uint16_t>(f.items.size()));
    PutU16(&out, f.copies);
    PutU16(&out, f.RecordSize());
    PutU32(&out, 0);
    PutU32(&out, 0);
  }
  for (const FixtureForm& f : d.forms)
    for (const FixtureItem& it : f.items) PutItem(&out, it);
  return out;
}

std::vector<uint8_t> WordsFile(const std::vector<uint16_t>& words) {
  std::vector<uint8_t> out;
  for (uint16_t w : words) PutU16(&out, w);
  return out;
}

std::vector<uint8_t> CoordsFile(const std::vector<FixtureCoord>& coords) {
  std::vector<uint8_t> out;
  for (const FixtureCoord& c : coords) {
    PutU16(&out, c.line);
    PutU16(&out, c.form);
  }
  return out;
}

// The group table proper: a leading word (the readers start at byte 2),
// then per group its number and member count, zero-padded to the size.
std::vector<uint8_t> GroupTableFile(const FixtureDictionary& d, size_t size) {
  std::vector<uint8_t> out;
  std::map<uint16_t, int> counts;
  for (uint16_t g : d.group_numbers)
    if (g != 0) counts[g & 0x7FFF]++;
  PutU16(&out, static_cast<uint16_t>(counts.size()));
  for (auto [g, n] : counts) {
    PutU16(&out, g);
    PutU16(&out, static_cast<uint16_t>(n));
  }
  out.resize(2 + size, 0);
  return out;
}

// Hexadecimal text to the control bytes a printer receives (at most 5).
std::string HexBytes(std::string_view hex) {
  std::string digits;
  for (char c : hex)
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) digits += c;
  if (digits.size() > 10) digits.resize(10);
  if (digits.size() % 2) digits += '0';
  std::string out;
  for (size_t i = 0; i < digits.size(); i += 2)
    out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  return out;
}

// The file name of a dictionary file of an edition.
std::string NameOf(console::Edition e, taxdata::DictionaryFile f) {
  return std::string(taxdata::DictionaryFileName(e, f));
}

// The dictionary files of an edition, in the order the units open them
// (the group table has its edition's size).
FileSet DictionaryFiles(console::Edition edition, const FixtureDictionary& d, int group_table_size) {
  FileSet files;
  files.push_back({NameOf(edition, taxdata::kTaxInfo), TaxInfoFile(d)});
  files.push_back({NameOf(edition, taxdata::kDataIndex), DataIndexFile(d)});
  files.push_back({NameOf(edition, taxdata::kGroupNumbers), WordsFile(d.group_numbers)});
  files.push_back({NameOf(edition, taxdata::kGroupCoords), CoordsFile(d.group_coords)});
  files.push_back({NameOf(edition, taxdata::kInterview), CoordsFile(d.taxint)});
  files.push_back({NameOf(edition, taxdata::kGroupTable), GroupTableFile(d, group_table_size)});
  return files;
}

}  // namespace

// ---------------------------------------------------------------------------

FileSet ZubProgramFiles() {
  const FixtureDictionary& d = ZubDictionary();
  FileSet files = DictionaryFiles(console::Edition::kZub, d, 2254);

  // Recalculation files: one field-number base per form, every line of
  // every form as a linear key (base + line).
  std::vector<uint16_t> ofs;
  std::vector<uint16_t> keys;
  uint16_t base = 0;
  for (const FixtureForm& f : d.forms) {
    ofs.push_back(base);
    for (size_t l = 1; l <= f.items.size(); ++l) keys.push_back(static_cast<uint16_t>(base + l));
    base = static_cast<uint16_t>(base + f.items.size());
  }
  files.push_back({"TaxOfs.us0", WordsFile(ofs)});
  std::vector<uint16_t> crd = {static_cast<uint16_t>(keys.size())};
  crd.insert(crd.end(), keys.begin(), keys.end());
  files.push_back({"TaxCrd.us0", WordsFile(crd)});
  files.push_back({"TaxIndx.us0", std::vector<uint8_t>(3 * keys.size(), 0)});
  files.push_back({"TaxList.us0", std::vector<uint8_t>(2, 0)});

  TaxFileBuilder sys(d, 1);
  sys.SetHeader(ZubHeader());
  sys.SetText(zub_form::kSetup, 1, 1, "PAT QUILL");
  sys.SetText(zub_form::kSetup, 1, 2, "QUILL TAX SERVICE");
  sys.SetText(zub_form::kSetup, 1, 3, "36-1234567");
  sys.SetText(zub_form::kSetup, 1, 4, "(217) 555-0100");
  sys.SetMark(zub_form::kSetup, 1, 5, 'X');
  sys.SetMark(zub_form::kSetting, 1, 1, 'X');
  sys.SetMark(zub_form::kSetting, 1, 2, 'X');
  sys.SetAmount(zub_form::kSetting, 1, 3, 1);
  sys.SetAmount(zub_form::kSetting, 1, 4, 66);
  sys.SetText(zub_form::kSetting, 1, 5, "IL");
  files.push_back({NameOf(console::Edition::kZub, taxdata::kSystemForms), sys.Save()});
  return files;
}

FileSet VepProgramFiles() {
  const FixtureDictionary& d = VepDictionary();
  FileSet files = DictionaryFiles(console::Edition::kVep, d, 91);

  // Dependency index: every line of every form has a field number (in form
  // and line order); the lists hold the rule lines computed from a field,
  // with links resolved to their base fields.
  std::vector<FixtureCoord> coords;
  for (size_t f = 0; f < d.forms.size(); ++f)
    for (size_t l = 1; l <= d.forms[f].items.size(); ++l)
      coords.push_back({static_cast<uint16_t>(l), static_cast<uint16_t>(f + 1)});
  auto field_no = [&](FixtureCoord c) {
    int bf, bl;
    if (d.BaseField(c.form, c.line, &bf, &bl)) c = {static_cast<uint16_t>(bl), static_cast<uint16_t>(bf)};
    for (size_t k = 0; k < coords.size(); ++k)
      if (coords[k] == c) return static_cast<int>(k) + 1;
    throw std::logic_error("rule field outside the coordinate table");
  };
  std::vector<std::set<int>> deps(365 + 1);
  for (const FormRule& r : VepRules()) {
    const int out = field_no(r.out);
    for (const FixtureCoord& in : r.in) {
      const int f = field_no(in);
      if (f != out) deps[f].insert(out);
    }
  }
  std::vector<FixtureCoord> coord_table = coords;
  coord_table.resize(365, FixtureCoord{});
  files.push_back({"COORD.pr0", CoordsFile(coord_table)});
  std::vector<uint8_t> index(365 * 3, 0), list;
  for (int f = 1; f <= 365; ++f) {
    if (deps[f].empty()) continue;
    SetU16(&index, (f - 1) * 3, static_cast<uint16_t>(list.size() / 2));
    index[(f - 1) * 3 + 2] = static_cast<uint8_t>(deps[f].size());
    for (int dep : deps[f]) PutU16(&list, static_cast<uint16_t>(dep));
  }
  files.push_back({"INDEX.pr0", index});
  files.push_back({"LIST.pr0", list});

  // The system forms: the printer set-up with the first printer chosen and
  // its built-in codes, as the printer rules leave it.
  TaxFileBuilder sys(d, 1);
  sys.SetHeader(CurrentHeader());
  const int p = vep_form::kPrinter;
  sys.SetMark(p, 1, 1, 'X');
  sys.SetMark(p, 1, 4, 'X');
  const std::pair<int, const char*> codes[] = {{10, "1B45"}, {11, "1B266444"}, {13, "1B266440"},
                                               {14, "1B287331362E3648"}, {15, "1B45"}};
  for (auto [line, hex] : codes) sys.SetText(p, 1, line, hex);
  const std::pair<int, int> bytes_from[] = {{25, 10}, {26, 11}, {27, 13}, {30, 14}, {31, 15}};
  for (auto [out, in] : bytes_from)
    for (auto [line, hex] : codes)
      if (line == in) sys.SetText(p, 1, out, HexBytes(hex));
  sys.SetAmount(p, 1, 39, 1);
  sys.SetAmount(p, 1, 40, 1);
  files.push_back({NameOf(console::Edition::kVep, taxdata::kSystemForms), sys.Save()});
  return files;
}

}  // namespace tools
