/*
 * Checks the generated installations from several sides: the two dictionaries against hand-written
 * offsets and line counts, the program files by size and by decoding their bytes, the saved tax
 * data file byte for byte, and the generated returns for repeatability and variety. Many expected
 * values are literals, so a change to a layout has to be made here as well as in the generator.
 * Files are found by name in a set held in memory, and their words are decoded from the raw bytes.
 * The dependency test first turns three VEP files into one lookup structure and then asks it which
 * field depends on which.
 */
#include "tools/fixture.h"
#include "tools/fixturedict.h"
#include "tools/fixtureinstall.h"
#include "tools/fixturereturns.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "host/bytes.h"

namespace tools {
namespace {

// The result points into `files`, so it is valid only while that set lives unchanged; callers keep
// the set in a named variable for this reason. Names are compared exactly, including case, and a
// missing name gives null.
const FixtureFile* Find(const FileSet& files, std::string_view name) {
  for (const FixtureFile& f : files)
    if (f.name == name) return &f;
  return nullptr;
}

// Asc offset of a line: the fields of lines 1..line-1 one after the other
// (text capacity + 1, mark 1, amount 4, real 6), recovered from the ZUB
// widths where a text line is as wide as its Asc field.
struct AscCase {
  int form;
  int lines;
  int record_end;  // offset after the last field
};

// The Asc capacity of each text line, written out independently for the
// lines that the generator makes wider (or pads to 5).
int AscBytes(const FixtureItem& it, int form, int line) {
  // Marks, amounts and reals have a fixed size and return at once. Text leaves the switch, because
  // its size depends on the line and not on the kind.
  switch (it.kind) {
    case ValueKind::kMark: return 1;
    case ValueKind::kAmount: return 4;
    case ValueKind::kReal: return 6;
    case ValueKind::kText: break;
  }
  static const std::map<std::pair<int, int>, int> capacity = {
      // 1040: string[1], [2], [3] lines and the lines kept wider.
      {{2, 11}, 2},  {{2, 25}, 2},  {{2, 92}, 2},  {{2, 102}, 2}, {{2, 104}, 3}, {{2, 163}, 3},
      {{2, 178}, 3}, {{2, 214}, 2}, {{2, 237}, 2}, {{2, 244}, 1}, {{2, 245}, 1}, {{2, 246}, 1},
      {{2, 5}, 29},  {{2, 7}, 29},  {{2, 9}, 35},
      // Schedule A.
      {{39, 2}, 46},
      // BASIC.
      {{47, 6}, 3},  {{47, 15}, 2}, {{47, 35}, 2}, {{47, 13}, 35}, {{47, 4}, 25},
  };
  if (form == 2 && line >= 29 && line <= 91 && (line - 29) % 9 == 5) return 3;    // string[2]
  if (form == 2 && line >= 265 && line <= 294 && (line - 265) % 5 == 4) return 3;  // string[2]
  auto c = capacity.find({form, line});
  return (c != capacity.end() ? c->second : it.width - 1) + 1;
}

TEST(FixtureDictionaryTest, TransferredZubFormsMatchTheAscRecords) {
  const FixtureDictionary& d = ZubDictionary();
  ASSERT_EQ(d.forms.size(), 106u);
  // Landmark offsets of the Asc records (line -> offset).
  const std::map<int, std::map<int, int>> landmarks = {
      {2, {{1, 0}, {29, 326}, {92, 690}, {105, 733}, {127, 821}, {190, 1118}, {250, 1672},
           {265, 2006}, {295, 2318}, {316, 2465}}},
      {39, {{1, 0}, {17, 228}, {41, 397}, {61, 543}, {69, 656}}},
      {47, {{1, 0}, {24, 432}, {36, 510}, {49, 523}, {86, 824}, {101, 962}}},
  };
  const AscCase cases[] = {{2, 316, 2466}, {39, 69, 657}, {47, 101, 966}};
  for (const AscCase& c : cases) {
    SCOPED_TRACE("form " + std::to_string(c.form));
    const FixtureForm& f = d.Form(c.form);
    ASSERT_EQ(static_cast<int>(f.items.size()), c.lines);
    int offset = 0;
    for (int line = 1; line <= c.lines; ++line) {
      auto lm = landmarks.at(c.form).find(line);
      if (lm != landmarks.at(c.form).end()) {
        EXPECT_EQ(offset, lm->second) << "line " << line;
      }
      offset += AscBytes(f.items[line - 1], c.form, line);
    }
    EXPECT_EQ(offset, c.record_end);
  }
  EXPECT_EQ(d.Form(2).name, "1040");
  EXPECT_EQ(d.Form(39).name, "A");
  EXPECT_EQ(d.Form(47).name, "BASIC");
  EXPECT_EQ(d.Form(77).name, "M1040");
}

TEST(FixtureDictionaryTest, SomeTextLinesAreWiderThanTheirAscField) {
  const FixtureDictionary& d = ZubDictionary();
  EXPECT_GT(d.Item(2, 5).width, 30);   // string[29] in the Asc record
  EXPECT_GT(d.Item(47, 13).width, 36); // string[35]
  EXPECT_EQ(d.Item(47, 2).width, 26);  // fits exactly
}

TEST(FixtureDictionaryTest, EveryLinkHasItsBaseField) {
  for (const FixtureDictionary* d : {&ZubDictionary(), &VepDictionary()}) {
    int members = 0;
    for (size_t f = 0; f < d->forms.size(); ++f)
      for (size_t l = 0; l < d->forms[f].items.size(); ++l) {
        const FixtureItem& it = d->forms[f].items[l];
        // Passes over unlinked items and base fields, whose group word is 32768 or more, so that
        // members alone are counted.
        if (it.group == 0 || it.group >= 32768) continue;
        ++members;
        int bf = 0, bl = 0;
        ASSERT_TRUE(d->BaseField(static_cast<int>(f) + 1, static_cast<int>(l) + 1, &bf, &bl));
        EXPECT_EQ(d->Item(bf, bl).group, 32768 + it.group);
        EXPECT_EQ(d->Item(bf, bl).width, it.width);
      }
    // Without this the loop would also pass on a dictionary with no links. ZUB has six members and
    // VEP has five.
    EXPECT_GE(members, 4);
  }
  int bf = 0, bl = 0;
  ASSERT_TRUE(ZubDictionary().BaseField(zub_form::kBasic, 7, &bf, &bl));
  EXPECT_EQ(bf, zub_form::k1040);
  EXPECT_EQ(bl, 6);
}

TEST(FixtureFilesTest, FileSizesAreThoseTheReadersLoad) {
  const FileSet zub = ZubProgramFiles();
  const FileSet vep = VepProgramFiles();
  const std::pair<const FileSet*, std::pair<const char*, size_t>> sizes[] = {
      {&zub, {"TAXINFO.us0", 6466}}, {&zub, {"TaxIsGp.us0", 3484}}, {&zub, {"TaxIsCd.us0", 6968}},
      {&zub, {"TAXINT.us0", 1616}},  {&zub, {"TaxGrp.us0", 2256}},  {&zub, {"TaxOfs.us0", 212}},
      {&vep, {"TAXINFO.pr0", 456}},  {&vep, {"Is_GpNum.pr0", 58}},  {&vep, {"Is_Coord.pr0", 116}},
      {&vep, {"TAXINT.pr0", 28}},    {&vep, {"TaxGroup.pr0", 93}},  {&vep, {"COORD.pr0", 1460}},
      {&vep, {"INDEX.pr0", 1095}},
  };
  // Several sizes are table length times entry size: 1742 group numbers of 2 bytes make 3484 and
  // as many 4-byte coordinates 6968; for VEP, 29 entries make 58 and 116.
  for (const auto& [set, want] : sizes) {
    const FixtureFile* f = Find(*set, want.first);
    ASSERT_NE(f, nullptr) << want.first;
    EXPECT_EQ(f->bytes.size(), want.second) << want.first;
  }
  for (const char* name : {"TAXDIDX.us0", "TaxCrd.us0", "TaxIndx.us0", "TaxList.us0", "TaxSys.us0"})
    EXPECT_NE(Find(zub, name), nullptr) << name;
  for (const char* name : {"TAXDIDX.pr0", "LIST.pr0", "SysFrm.pr0"}) EXPECT_NE(Find(vep, name), nullptr) << name;
}

TEST(FixtureFilesTest, DataIndexDescribesEveryForm) {
  for (const FixtureDictionary* d : {&ZubDictionary(), &VepDictionary()}) {
    const FileSet files = d->edition == console::Edition::kZub ? ZubProgramFiles() : VepProgramFiles();
    const FixtureFile* f = Find(files, d->edition == console::Edition::kZub ? "TAXDIDX.us0" : "TAXDIDX.pr0");
    ASSERT_NE(f, nullptr);
    host::ByteReader r(f->bytes.data(), f->bytes.size());
    // Two bytes precede the form entries. An entry takes 16 bytes, of which the four words read
    // below are checked and the other 8 are skipped.
    ASSERT_TRUE(r.Skip(2));
    size_t total_items = 0;
    for (const FixtureForm& form : d->forms) {
      uint16_t id, items, slots, size;
      ASSERT_TRUE(r.GetU16(&id) && r.GetU16(&items) && r.GetU16(&slots) && r.GetU16(&size) && r.Skip(8));
      EXPECT_EQ(id, form.id);
      EXPECT_EQ(items, form.items.size());
      EXPECT_EQ(slots, form.copies);
      // Widths up to 4 add nothing beyond the 4 bytes per line. W2 has nine lines, three of them
      // wider (31, 12 and 5), so it needs 36 + 48 = 84.
      uint32_t need = 4u * items;
      for (const FixtureItem& it : form.items) need += it.width > 4 ? it.width : 0;
      EXPECT_EQ(size, need) << form.name;
      total_items += items;
    }
    // Exactly 6 bytes per line must follow the form entries, so a missing or surplus item entry
    // shows up here.
    EXPECT_EQ(r.remaining(), 6 * total_items);
  }
}

TEST(FixtureFilesTest, VepSystemFormAndIds) {
  const FixtureDictionary& d = VepDictionary();
  ASSERT_EQ(d.forms.size(), 8u);
  for (size_t f = 0; f < 8; ++f) EXPECT_EQ(d.forms[f].id >= 65000, d.forms[f].system) << f + 1;
  EXPECT_TRUE(d.Form(vep_form::kPrinter).system);
  const int lines[] = {134, 57, 77, 8, 4, 15, 17, 40};
  for (int f = 1; f <= 8; ++f) EXPECT_EQ(static_cast<int>(d.Form(f).items.size()), lines[f - 1]);
  EXPECT_EQ(d.Item(6, 13).width, 6);  // the rate is a real
  EXPECT_EQ(d.taxint.size(), 7u);
}

// Field numbers come from COORD; the dependency lists from INDEX and LIST.
struct DepIndex {
  std::vector<FixtureCoord> coords;
  std::vector<std::vector<int>> deps;  // by field number - 1
  // Field numbers count from 1 in the order of `coords`, which leaves 0 free to mean that the
  // field is unknown.
  int Field(int form, int line) const {
    for (size_t k = 0; k < coords.size(); ++k)
      if (coords[k].form == form && coords[k].line == line) return static_cast<int>(k) + 1;
    return 0;
  }
  // The lists lead from a field to its dependents, so the search goes through the list of the
  // field that is read. An unknown field also gives false; the `false` cases therefore prove
  // something only together with the check that the lines have field numbers.
  bool Depends(int form, int line, int on_form, int on_line) const {
    const int f = Field(on_form, on_line), t = Field(form, line);
    if (f == 0 || t == 0) return false;
    for (int x : deps[f - 1])
      if (x == t) return true;
    return false;
  }
};

DepIndex LoadDeps() {
  const FileSet vep = VepProgramFiles();
  DepIndex d;
  const auto& coord = Find(vep, "COORD.pr0")->bytes;
  const auto& index = Find(vep, "INDEX.pr0")->bytes;
  const auto& list = Find(vep, "LIST.pr0")->bytes;
  // COORD with 1460 bytes at 4 per entry and INDEX with 1095 at 3 both hold 365 entries. A
  // coordinate is stored line first, then form, as in FixtureCoord.
  for (int k = 0; k < 365; ++k) {
    d.coords.push_back({host::DecodeU16(&coord[4 * k]), host::DecodeU16(&coord[4 * k + 2])});
    // The top bit is masked off, as it is no part of the position. `start` counts words of LIST,
    // not bytes: start 10 with count 3 covers bytes 20 to 25.
    const uint16_t start = host::DecodeU16(&index[3 * k]) & 0x7FFF;
    const int count = index[3 * k + 2];
    std::vector<int> v;
    for (int i = 0; i < count; ++i) {
      EXPECT_LE(2u * (start + i) + 2, list.size());
      v.push_back(host::DecodeU16(&list[2 * (start + i)]));
    }
    d.deps.push_back(v);
  }
  return d;
}

TEST(FixtureFilesTest, DependencyIndexStatesTheFormRules) {
  const DepIndex d = LoadDeps();
  // Every line of the 8 forms has a field number.
  const FixtureDictionary& dict = VepDictionary();
  for (int f = 1; f <= 8; ++f)
    for (int l = 1; l <= static_cast<int>(dict.Form(f).items.size()); ++l) EXPECT_NE(d.Field(f, l), 0);
  struct Case {
    int form, line, on_form, on_line;
    bool depends;
  };
  const Case cases[] = {
      {1, 9, 1, 8, true},      // exemptions from dependents
      {1, 82, 1, 81, true},    // tax from taxable income
      {6, 13, 1, 81, true},    // rate of form 6 reads line 8, linked to form 1 line 81
      {6, 13, 1, 117, true},   // and the filing status through line 14
      {6, 15, 1, 82, true},    // line 4 is linked to the tax
      {1, 102, 2, 30, true},   // cross-form read
      {1, 116, 2, 55, true},
      {2, 52, 2, 3, true},
      {7, 5, 7, 2, true},      // propagation of line 2
      {8, 30, 8, 14, true},    // raw bytes from the code text
      {8, 39, 8, 1, true},
      {1, 79, 1, 58, true},    // line 59 is linked to the adjusted gross income
      {1, 58, 1, 48, true},
      {1, 8, 1, 9, false},     // not the other way round
      {1, 82, 1, 82, false},   // no field depends on itself
  };
  for (const Case& c : cases)
    EXPECT_EQ(d.Depends(c.form, c.line, c.on_form, c.on_line), c.depends)
        << c.form << "/" << c.line << " on " << c.on_form << "/" << c.on_line;
  // Members have no list of their own: their dependents hang on the base.
  EXPECT_TRUE(d.deps[d.Field(6, 8) - 1].empty());
  EXPECT_TRUE(d.deps[d.Field(1, 59) - 1].empty());
  int bf = 0, bl = 0;
  ASSERT_TRUE(dict.BaseField(1, 59, &bf, &bl));
  EXPECT_EQ(bf, 1);
  EXPECT_EQ(bl, 58);
  for (const auto& v : d.deps) EXPECT_LE(v.size(), 100u);
}

TEST(TaxFileBuilderTest, SavesTheSmallestReturnByteForByte) {
  // One form (id 5) with one line (id 10, width 4), value 1234 in copy 1.
  FixtureDictionary d;
  FixtureForm f;
  f.id = 5;
  f.copies = 1;
  f.items.push_back({10, 4, 0, 0, ValueKind::kAmount, "x"});
  d.forms.push_back(f);
  // The builder holds the dictionary by reference, so `d` has to outlive it and be complete.
  TaxFileBuilder b(d, 0);
  ASSERT_TRUE(b.SetAmount(1, 1, 1, 1234));
  const std::vector<uint8_t> out = b.Save();
  ASSERT_EQ(out.size(), 280u);
  // In order: form count 1; form id 5, one copy, next block 0; copy number 1, one line; line id
  // 10, then four bytes beginning with the width 4; and the value 1234 = 0x04D2, low byte first.
  // That is 24 bytes after the 256 of the header.
  const std::vector<uint8_t> tail = {0x01, 0x00, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
                                     0x01, 0x00, 0x0A, 0x00, 0x04, 0x00, 0x00, 0x00, 0xD2, 0x04, 0x00, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 256, out.end()), tail);
  // Nothing non-zero: the header and N = 0.
  TaxFileBuilder empty(d, 0);
  empty.SetAmount(1, 1, 1, 0);
  EXPECT_EQ(empty.Save().size(), 258u);
}

TEST(TaxFileBuilderTest, FormBlocksChainAndLinksGoToTheBase) {
  const FixtureDictionary& d = ZubDictionary();
  TaxFileBuilder b(d, 0);
  EXPECT_TRUE(b.SetText(zub_form::kBasic, 1, 7, "123-45-6789"));  // member of 1040 line 6
  EXPECT_EQ(b.Get(zub_form::k1040, 1, 6), b.Get(zub_form::kBasic, 1, 7));
  EXPECT_EQ(b.values().count({zub_form::kBasic, 1, 7}), 0u);
  EXPECT_TRUE(b.SetAmount(zub_form::kW2, 3, 3, 5000));
  EXPECT_FALSE(b.SetAmount(zub_form::kW2, 9, 3, 5000));     // beyond the copies
  EXPECT_FALSE(b.SetText(zub_form::kSetup, 1, 1, "X"));     // system form
  EXPECT_FALSE(b.SetText(zub_form::kBasic, 1, 19, "X"));    // its base is a system form
  EXPECT_FALSE(b.SetReal(zub_form::k1040, 1, 105, 1.5));    // not a real line
  const std::vector<uint8_t> out = b.Save();
  // Walk the blocks by their next positions.
  ASSERT_EQ(host::DecodeU16(&out[256]), 2);
  // The first block starts at 258, after header and form count, with the next position 4 bytes in
  // and the first copy number 8 bytes in. Positions count from the start of the file. BASIC gets
  // no block, since its one value went to the 1040.
  const uint32_t second = host::DecodeU32(&out[258 + 4]);
  ASSERT_LT(second, out.size());
  EXPECT_EQ(host::DecodeU16(&out[258]), d.Form(zub_form::k1040).id);
  EXPECT_EQ(host::DecodeU16(&out[second]), d.Form(zub_form::kW2).id);
  EXPECT_EQ(host::DecodeU32(&out[second + 4]), 0u);
  EXPECT_EQ(host::DecodeU16(&out[second + 8]), 3);  // copy number
}

TEST(FixtureReturnsTest, DeterministicForASeed) {
  for (int i : {0, 1, 17}) {
    const GeneratedReturn a = ZubReturn(42, i), b = ZubReturn(42, i);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_NE(ZubReturn(43, i).bytes, a.bytes);
  }
  EXPECT_EQ(ZubProgramFiles()[1].bytes, ZubProgramFiles()[1].bytes);
}

TEST(FixtureReturnsTest, NamesHaveAFullBaseAndDiffer) {
  std::set<std::string> names;
  for (int i = 0; i < 200; ++i) {
    const std::string n = ZubReturn(5, i).name;
    ASSERT_EQ(n.size(), 12u);
    EXPECT_EQ(n.substr(8), ".1US");
    for (int k = 0; k < 8; ++k) EXPECT_TRUE(n[k] >= '0' && n[k] <= '9') << n;
    names.insert(n);
  }
  // The set drops duplicates, so its size shows that no two of the 200 names are equal.
  EXPECT_EQ(names.size(), 200u);
}

TEST(FixtureReturnsTest, ContentVariesAcrossASmallSet) {
  std::set<int> statuses;
  bool with_a = false, without_a = false, several_a = false, several_w2 = false, long_name = false;
  for (int i = 0; i < 60; ++i) {
    ReturnSummary s;
    TaxFileBuilder b = ZubReturnContent(9, i, &s);
    statuses.insert(s.filing_status);
    (s.schedule_a ? with_a : without_a) = true;
    several_a |= s.schedule_a_copies > 1;
    several_w2 |= s.w2_copies > 1;
    const std::vector<uint8_t> name = b.Get(zub_form::k1040, 1, 5);
    // The first byte of a stored text is its length. More than 29 characters do not fit the Asc
    // field but do fit the 41 bytes of this line, so such a name exercises the cutting.
    long_name |= !name.empty() && name[0] > 29;
    // The names are where the transfer reads them.
    const std::vector<uint8_t> last = b.Get(zub_form::kBasic, 1, 4);
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(std::string(last.begin() + 1, last.begin() + 1 + last[0]), s.last_name);
    EXPECT_FALSE(b.Get(zub_form::k1040, 1, 105).empty());
  }
  EXPECT_EQ(statuses.size(), 5u);
  EXPECT_TRUE(with_a && without_a && several_a && several_w2 && long_name);
}

}  // namespace
}  // namespace tools
