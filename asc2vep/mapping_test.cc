#include "asc2vep/mapping.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "console/attributes.h"
#include "console/video.h"
#include "host/bytes.h"
#include "host/pstring.h"
#include "host/runtime.h"
#include "host/screen.h"
#include "handover/ascfile.h"

namespace asc2vep {
namespace {

using handover::AscImage;
using handover::AscRecordId;

// Records every write with the number of progress cells shown at that
// moment, and keeps a header buffer that StampHeader treats as the tax
// data units do (cleared, publisher, 3, 90, 1).
class RecordingWriter : public ReturnWriter {
 public:
  struct Write {
    int form, line;
    MapKind kind;
    std::string text;
    uint8_t mark = 0;
    int32_t value = 0;
    int cells = 0;
  };

  explicit RecordingWriter(const host::Screen& screen) : screen_(screen) {
    std::memset(header, 0xEE, sizeof header);  // garbage from an earlier load
  }

  void StampHeader() override {
    ++stamps;
    std::memset(header, 0, sizeof header);
    host::PString<127>("Vandremo Software").Store(header);
    host::EncodeU16(header + 128, 3);
    host::EncodeU16(header + 130, 90);
    host::EncodeU16(header + 132, 1);
  }
  uint8_t* Header() override { return header; }
  void PutText(int form, int line, std::string_view text) override {
    writes.push_back({form, line, MapKind::kText, std::string(text), 0, 0, Cells()});
  }
  void PutMark(int form, int line, uint8_t mark) override {
    writes.push_back({form, line, MapKind::kMark, "", mark, 0, Cells()});
  }
  void PutLong(int form, int line, int32_t value) override {
    writes.push_back({form, line, MapKind::kAmount, "", 0, value, Cells()});
  }

  // Progress cells shown: the shade character in row 10, columns 29..48.
  int Cells() const {
    int n = 0;
    for (int x = 29; x <= 48; ++x) n += screen_.Char(x, 10) == 0xB1;
    return n;
  }
  const Write* Find(int form, int line) const {
    for (const Write& w : writes)
      if (w.form == form && w.line == line) return &w;
    return nullptr;
  }

  uint8_t header[256];
  int stamps = 0;
  std::vector<Write> writes;

 private:
  const host::Screen& screen_;
};

class MappingTest : public ::testing::Test {
 protected:
  MappingTest()
      : video_(screen_, runtime_),
        attributes_(console::Edition::kVep, true),
        writer_(screen_),
        box_(video_, attributes_, console::ProgressBox::Fill::kCell),
        mapping_(writer_, box_) {
    for (int y = 0; y < host::Screen::kRows; ++y)
      for (int x = 0; x < host::Screen::kCols; ++x) screen_.Set(x, y, '.', 0x07);
  }

  uint8_t* Field(AscRecordId id, int offset) { return asc_.Record(id).data() + offset; }
  void SetString(AscRecordId id, int offset, std::string_view s) {
    uint8_t* p = Field(id, offset);
    p[0] = static_cast<uint8_t>(s.size());
    std::memcpy(p + 1, s.data(), s.size());
  }
  void SetLong(AscRecordId id, int offset, int32_t v) { host::EncodeI32(Field(id, offset), v); }

  void Map(std::string_view line = "12345678.9US") {
    box_.Open(TransferTitle(line));
    mapping_.MapAscRecord(asc_, line);
  }

  host::Screen screen_;
  host::Runtime runtime_;
  console::Video video_;
  console::Attributes attributes_;
  RecordingWriter writer_;
  console::ProgressBox box_;
  Mapping mapping_;
  AscImage asc_;
};

// The mapping table names its Asc fields by ZUB line; the layout places
// them. Against the published table of the mapping, value by value: the
// Asc fields at these offsets of the record, of this size, and of the
// type of the value's kind.
TEST(MappingTableTest, EveryValueComesFromThePublishedAscFields) {
  struct Published {
    AscRecordId record;
    uint16_t size;  // bytes of each field: n + 1 for a string[n]
    std::vector<uint16_t> offsets;
  };
  constexpr AscRecordId B = AscRecordId::kBasic, F = AscRecordId::kForm1040, A = AscRecordId::kScheduleA;
  const Published published[] = {
      {B, 26, {79}}, {B, 26, {105}}, {B, 26, {131}}, {B, 26, {157}}, {B, 4, {183}}, {B, 12, {187}},
      {B, 12, {199}}, {B, 26, {213}}, {B, 26, {239}}, {B, 36, {265}}, {B, 36, {301}}, {B, 3, {337}},
      {B, 11, {340}}, {B, 15, {351}}, {B, 6, {495}}, {B, 6, {501}}, {B, 3, {507}}, {B, 1, {510}},
      {B, 1, {511}}, {B, 1, {514}}, {B, 1, {515}}, {B, 1, {516}}, {B, 1, {517}}, {B, 1, {518}},
      {B, 1, {520}}, {B, 1, {521}}, {B, 1, {522}}, {B, 4, {523}}, {B, 4, {527}}, {B, 4, {531}},
      {B, 4, {535}}, {B, 4, {539}}, {B, 4, {543}}, {B, 4, {547}}, {B, 4, {551}}, {B, 4, {563}},
      {B, 4, {567}}, {B, 4, {571}}, {B, 4, {575}}, {B, 4, {579}}, {B, 4, {583}}, {B, 4, {587}},
      {B, 4, {591}}, {B, 4, {595}}, {B, 4, {599}}, {B, 4, {603}}, {B, 4, {607}}, {B, 4, {611}},
      {B, 4, {615}}, {B, 4, {623}}, {B, 4, {627}}, {B, 4, {631}}, {B, 4, {635}}, {B, 4, {639}},
      {F, 1, {271}}, {F, 1, {272}}, {F, 1, {273}}, {F, 1, {295}}, {F, 1, {316}},
      {F, 4, {701, 693, 697}}, {F, 4, {733}}, {F, 4, {737}}, {F, 4, {741}}, {F, 4, {745}},
      {F, 4, {749}}, {F, 4, {753}}, {F, 4, {757}}, {F, 4, {769}}, {F, 4, {773}}, {F, 4, {777}},
      {F, 4, {781}}, {F, 4, {785}}, {F, 4, {789}}, {F, 4, {793}}, {F, 4, {813}}, {F, 4, {817}},
      {F, 4, {835}}, {F, 4, {840}}, {F, 4, {916}}, {F, 4, {924}}, {F, 4, {928}}, {F, 4, {932}},
      {F, 4, {936}}, {F, 4, {940}}, {F, 4, {944}}, {F, 4, {960}}, {F, 4, {991}}, {F, 4, {1071}},
      {F, 4, {1083}}, {F, 4, {1087}}, {F, 4, {1091}}, {F, 4, {1110}}, {F, 4, {1114}},
      {F, 4, {1144}}, {F, 4, {1164}}, {F, 4, {1182}}, {F, 4, {1186}}, {F, 4, {1190}},
      {F, 4, {1194}}, {F, 4, {1224}}, {F, 4, {1232}}, {F, 4, {1240}}, {F, 4, {1260}},
      {F, 4, {1264}}, {F, 4, {1268}}, {F, 4, {1272}}, {F, 4, {1276}}, {F, 4, {1305}}, {A, 4, {150}},
      {A, 4, {191}}, {A, 4, {232, 195, 236}}, {A, 4, {240}}, {A, 4, {248}}, {A, 4, {268}},
      {A, 4, {272}}, {A, 4, {276}}, {A, 4, {489, 421}}
  };
  ASSERT_EQ(MappingTable().size(), std::size(published));
  for (std::size_t i = 0; i < MappingTable().size(); ++i) {
    const MapEntry& e = MappingTable()[i];
    const Published& p = published[i];
    SCOPED_TRACE("value " + std::to_string(i + 1));
    EXPECT_EQ(e.record, p.record);
    ASSERT_EQ(e.count, p.offsets.size());
    for (int k = 0; k < e.count; ++k) {
      const handover::AscField* field = handover::FindAscField(e.record, e.asc_lines[k]);
      ASSERT_NE(field, nullptr) << "no Asc field of line " << e.asc_lines[k];
      EXPECT_EQ(field->offset, p.offsets[k]);
      EXPECT_EQ(field->size(), p.size);
      const handover::AscType want = e.kind == MapKind::kText   ? handover::AscType::kString
                                     : e.kind == MapKind::kMark ? handover::AscType::kByte
                                                                : handover::AscType::kLongint;
      EXPECT_EQ(field->type, want);
    }
    EXPECT_TRUE(e.form == 1 || e.form == 2);
  }
}

TEST(MappingTableTest, StepsRiseFromOneToNineteenAndNoLineIsWrittenTwice) {
  int last = 1;
  std::set<std::pair<int, int>> lines;
  std::set<int> steps;
  for (const MapEntry& e : MappingTable()) {
    EXPECT_GE(e.step, last);
    last = e.step;
    steps.insert(e.step);
    EXPECT_TRUE(lines.insert({e.form, e.line}).second) << e.form << "/" << e.line;
  }
  EXPECT_EQ(steps.size(), 19u);
  EXPECT_EQ(*steps.begin(), 1);
  EXPECT_EQ(*steps.rbegin(), 19);
}

TEST_F(MappingTest, WritesEveryValueInTableOrderUnderItsProgressStep) {
  Map();
  ASSERT_EQ(writer_.writes.size(), 117u);
  for (std::size_t i = 0; i < writer_.writes.size(); ++i) {
    const MapEntry& e = MappingTable()[i];
    const auto& w = writer_.writes[i];
    SCOPED_TRACE("value " + std::to_string(i + 1));
    EXPECT_EQ(w.form, e.form);
    EXPECT_EQ(w.line, e.line);
    EXPECT_EQ(w.kind, e.kind);
    EXPECT_EQ(w.cells, e.step);  // the step's cell is shown before its first value
  }
  EXPECT_EQ(writer_.Cells(), 20);  // step 20 after the last value
  EXPECT_EQ(screen_.Char(28, 10), ' ');
  EXPECT_EQ(screen_.Char(49, 10), ' ');
}

TEST_F(MappingTest, ZeroRecordStillWritesEverythingAsEmptyOrZero) {
  Map();
  ASSERT_EQ(writer_.writes.size(), 117u);
  for (const auto& w : writer_.writes) {
    EXPECT_EQ(w.text, "");
    EXPECT_EQ(w.mark, 0);
    EXPECT_EQ(w.value, 0);
  }
  EXPECT_EQ(writer_.header[138], 0);  // empty texts in the header
  EXPECT_EQ(writer_.header[154], 0);
}

TEST_F(MappingTest, ValuesComeFromTheirAscFields) {
  SetString(AscRecordId::kBasic, 79, "  KOLT  ");          // form 2 line 3
  SetString(AscRecordId::kBasic, 183, "JR");               // form 2 line 5, string[3]
  SetString(AscRecordId::kBasic, 507, "NY");               // form 2 line 17
  *Field(AscRecordId::kBasic, 510) = 'X';                  // form 2 line 18
  *Field(AscRecordId::kBasic, 514) = 0xFF;                 // form 1 line 61
  SetLong(AscRecordId::kBasic, 639, -42);                  // form 2 line 51
  *Field(AscRecordId::kForm1040, 316) = 'X';               // form 1 line 5
  SetLong(AscRecordId::kForm1040, 701, 100);               // form 1 line 8 = 95 + 93 + 94
  SetLong(AscRecordId::kForm1040, 693, 20);
  SetLong(AscRecordId::kForm1040, 697, 3);
  SetLong(AscRecordId::kForm1040, 1305, 777);              // form 1 line 114
  SetLong(AscRecordId::kScheduleA, 232, INT32_MAX);        // form 1 line 70, wraps
  SetLong(AscRecordId::kScheduleA, 195, 1);
  SetLong(AscRecordId::kScheduleA, 236, 5);
  SetLong(AscRecordId::kScheduleA, 489, -7);               // form 1 line 76 = A 53 + A 47
  SetLong(AscRecordId::kScheduleA, 421, 10);
  Map();

  struct Case {
    int form, line;
    std::string text;
    int mark;
    int64_t value;
  };
  const Case cases[] = {
      {2, 3, "  KOLT  ", -1, 0},  // the tax data units trim (Put_Text)
      {2, 5, "JR", -1, 0},
      {2, 17, "NY", -1, 0},
      {2, 18, "", 'X', 0},
      {1, 61, "", 0xFF, 0},
      {2, 19, "", 0, 0},
      {2, 51, "", -1, -42},
      {1, 5, "", 'X', 0},
      {1, 8, "", -1, 123},
      {1, 114, "", -1, 777},
      {1, 70, "", -1, static_cast<int64_t>(INT32_MIN) + 5},
      {1, 76, "", -1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.form) + "/" + std::to_string(c.line));
    const auto* w = writer_.Find(c.form, c.line);
    ASSERT_NE(w, nullptr);
    switch (w->kind) {
      case MapKind::kText: EXPECT_EQ(w->text, c.text); break;
      case MapKind::kMark: EXPECT_EQ(w->mark, c.mark); break;
      case MapKind::kAmount: EXPECT_EQ(w->value, c.value); break;
    }
  }
}

TEST_F(MappingTest, DamagedLengthByteIsCutToTheFieldCapacity) {
  uint8_t* p = Field(AscRecordId::kBasic, 183);  // string[3], followed by string[11]
  p[0] = 200;
  std::memcpy(p + 1, "ABCDEFGH", 8);
  Map();
  EXPECT_EQ(writer_.Find(2, 5)->text, "ABC");
}

TEST_F(MappingTest, HeaderIsStampedThenMarkedForTheTransfer) {
  SetString(AscRecordId::kBasic, 131, "  JOHN WILLIAM EDWARDS");  // 22 characters
  SetString(AscRecordId::kBasic, 187, " 123-45-6789");            // 12 > string[11]: cut
  Map();
  EXPECT_EQ(writer_.stamps, 1);
  const uint8_t* h = writer_.header;
  EXPECT_EQ(host::PString<127>::Load(h), std::string_view("Vandremo Software"));
  EXPECT_EQ(host::DecodeU16(h + 128), 0);  // stamp word 1 cleared: recalculate on load
  EXPECT_EQ(host::DecodeU16(h + 130), 90);
  EXPECT_EQ(host::DecodeU16(h + 132), 1);
  EXPECT_EQ(h[134], 1);
  EXPECT_EQ(h[212], 'X');
  // Untrimmed, cut to 15 and 9 characters, zero behind the text.
  EXPECT_EQ(host::PString<15>::Load(h + 138), std::string_view("  JOHN WILLIAM "));
  EXPECT_EQ(host::PString<9>::Load(h + 154), std::string_view(" 123-45-6"));
  // Everything else is zero after the stamp.
  std::set<int> set_bytes = {128, 129, 130, 131, 132, 133, 134, 212};
  for (int i = 0; i < 18; ++i) set_bytes.insert(i);       // publisher
  for (int i = 138; i < 154; ++i) set_bytes.insert(i);    // string[15]
  for (int i = 154; i < 164; ++i) set_bytes.insert(i);    // string[9]
  for (int i = 0; i < 256; ++i) {
    if (!set_bytes.count(i)) {
      EXPECT_EQ(h[i], 0) << "byte " << i;
    }
  }
}

// The box's title names the file of the list line, without its folder.
TEST(TransferTitleTest, NamesTheFileOfTheListLine) {
  EXPECT_EQ(TransferTitle("C:\\VEP\\12345678.9US"), "Transferring 12345678.9US");
  EXPECT_EQ(TransferTitle("1234.5US"), "Transferring 1234.5US");
}

}  // namespace
}  // namespace asc2vep
