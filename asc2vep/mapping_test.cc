/*
 * Checks the mapping of an Asc record to a VEP return by running it against a fake writer and a
 * screen held in memory. Two tests compare the mapping table with a second table written out by
 * hand, without running any transfer. The fixture tests fill bytes of the Asc image, call Map, and
 * then inspect the list of writes, the header buffer and the screen. The writer and the progress
 * box share one screen, so each write can be tied to the progress step shown when it happened.
 * Test data must be in the image before Map is called.
 */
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
  // One recorded put call. The braces in the Put functions fill the members by position, so a new
  // or moved member must be matched there. Only the member belonging to kind carries data; the
  // other two of text, mark and value are left empty or zero, which the zero-record test relies
  // on.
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

  // Clears all 256 bytes before storing the stamp, so anything the mapping put into the header
  // before this call would be lost. The header test uses this to prove the order of stamping and
  // marking. stamps counts the calls, to show there is exactly one.
  void StampHeader() override {
    ++stamps;
    std::memset(header, 0, sizeof header);
    host::PString<127>("Vandremo Software").Store(header);
    host::EncodeU16(header + 128, 3);
    host::EncodeU16(header + 130, 90);
    host::EncodeU16(header + 132, 1);
  }
  // Hands out the live buffer, so the mapping's direct changes to header bytes are visible to the
  // test afterwards.
  uint8_t* Header() override { return header; }
  // The text is copied into a string because a string_view does not own its characters and the
  // record is read only after the mapping has finished.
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
    // Each comparison adds 0 or 1, so the result runs from 0 to 20. It is read from the screen on
    // every call and not cached, which is what makes it a snapshot when a Put function stores it.
    int n = 0;
    for (int x = 29; x <= 48; ++x) n += screen_.Char(x, 10) == 0xB1;
    return n;
  }
  // Returns the first match, or null when the line was not written. The pointer refers into
  // writes, so a later put may invalidate it; look values up after Map is done.
  const Write* Find(int form, int line) const {
    for (const Write& w : writes)
      if (w.form == form && w.line == line) return &w;
    return nullptr;
  }

  uint8_t header[256];
  int stamps = 0;
  std::vector<Write> writes;

 private:
  // Not owned: the screen must outlive the writer, which the fixture ensures by declaring it
  // first.
  const host::Screen& screen_;
};

class MappingTest : public ::testing::Test {
 protected:
  // The whole screen starts as dots, neither blank nor shade characters. No progress cell is
  // counted by accident, and a blank found later beside the bar must have been drawn.
  MappingTest()
      : video_(screen_, runtime_),
        attributes_(console::Edition::kVep, true),
        writer_(screen_),
        box_(video_, attributes_, console::ProgressBox::Fill::kCell),
        mapping_(writer_, box_) {
    for (int y = 0; y < host::Screen::kRows; ++y)
      for (int x = 0; x < host::Screen::kCols; ++x) screen_.Set(x, y, '.', 0x07);
  }

  // A raw pointer into the record's bytes. The offset counts from the start of that record, and no
  // check is made here that it lies inside.
  uint8_t* Field(AscRecordId id, int offset) { return asc_.Record(id).data() + offset; }
  // Stores a length byte followed by the characters, without regard to the field's capacity. A
  // text longer than the field therefore runs into the next one, which the header test does on
  // purpose.
  void SetString(AscRecordId id, int offset, std::string_view s) {
    uint8_t* p = Field(id, offset);
    p[0] = static_cast<uint8_t>(s.size());
    std::memcpy(p + 1, s.data(), s.size());
  }
  void SetLong(AscRecordId id, int offset, int32_t v) { host::EncodeI32(Field(id, offset), v); }

  // Opens the box before mapping, because the mapping advances that box while it writes. Title and
  // mapping get the same list line, as they would describe the same return.
  void Map(std::string_view line = "12345678.9US") {
    box_.Open(TransferTitle(line));
    mapping_.MapAscRecord(asc_, line);
  }

  // Members are constructed in this order, and the later ones take earlier ones as constructor
  // arguments. Moving screen_, writer_ or box_ below their users would hand out objects not yet
  // constructed.
  host::Screen screen_;
  host::Runtime runtime_;
  console::Video video_;
  console::Attributes attributes_;
  RecordingWriter writer_;
  console::ProgressBox box_;
  Mapping mapping_;
  AscImage asc_;
};

// The published table of the mapping, worked out by hand: value by value
// the step, VEP form, line and kind, and the Asc record, the size of each
// of its fields (n + 1 for a string[n]) and their offsets in the record.
struct Published {
  // More than one offset means the amounts are added: value 60 lists 701, 693 and 697, so 100, 20
  // and 3 there give 123. The order of the offsets must match the order of the entry's asc_lines,
  // since they are compared pairwise.
  int step, form, line;
  MapKind kind;
  AscRecordId record;
  uint16_t size;
  std::vector<uint16_t> offsets;
};
const std::vector<Published>& PublishedTable() {
  // Short names keep each row on one line, so the table can be read in columns.
  constexpr MapKind T = MapKind::kText, M = MapKind::kMark, N = MapKind::kAmount;
  constexpr AscRecordId B = AscRecordId::kBasic, F = AscRecordId::kForm1040, A = AscRecordId::kScheduleA;
  static const std::vector<Published> table = {
      { 1, 2,   3, T, B, 26, {79}},  // 1
      { 1, 2,   4, T, B, 26, {105}},  // 2
      { 1, 2,   1, T, B, 26, {131}},  // 3
      { 1, 2,   2, T, B, 26, {157}},  // 4
      { 1, 2,   5, T, B,  4, {183}},  // 5
      { 2, 2,   6, T, B, 12, {187}},  // 6
      { 2, 2,   7, T, B, 12, {199}},  // 7
      { 2, 2,   8, T, B, 26, {213}},  // 8
      { 2, 2,   9, T, B, 26, {239}},  // 9
      { 2, 2,  10, T, B, 36, {265}},  // 10
      { 2, 2,  11, T, B, 36, {301}},  // 11
      { 2, 2,  12, T, B,  3, {337}},  // 12
      { 3, 2,  13, T, B, 11, {340}},  // 13
      { 3, 2,  14, T, B, 15, {351}},  // 14
      { 3, 2,  15, T, B,  6, {495}},  // 15
      { 3, 2,  16, T, B,  6, {501}},  // 16
      { 3, 2,  17, T, B,  3, {507}},  // 17
      { 4, 2,  18, M, B,  1, {510}},  // 18
      { 4, 2,  19, M, B,  1, {511}},  // 19
      { 4, 1,  61, M, B,  1, {514}},  // 20
      { 4, 1,  60, M, B,  1, {515}},  // 21
      { 4, 1,  63, M, B,  1, {516}},  // 22
      { 5, 1,  62, M, B,  1, {517}},  // 23
      { 5, 1,  65, M, B,  1, {518}},  // 24
      { 5, 2,  20, M, B,  1, {520}},  // 25
      { 6, 1,  66, M, B,  1, {521}},  // 26
      { 6, 2,  21, M, B,  1, {522}},  // 27
      { 6, 2,  22, N, B,  4, {523}},  // 28
      { 6, 2,  23, N, B,  4, {527}},  // 29
      { 7, 2,  24, N, B,  4, {531}},  // 30
      { 7, 2,  25, N, B,  4, {535}},  // 31
      { 7, 2,  26, N, B,  4, {539}},  // 32
      { 7, 2,  27, N, B,  4, {543}},  // 33
      { 8, 2,  28, N, B,  4, {547}},  // 34
      { 8, 2,  29, N, B,  4, {551}},  // 35
      { 8, 2,  32, N, B,  4, {563}},  // 36
      { 8, 2,  33, N, B,  4, {567}},  // 37
      { 9, 2,  34, N, B,  4, {571}},  // 38
      { 9, 2,  35, N, B,  4, {575}},  // 39
      { 9, 2,  36, N, B,  4, {579}},  // 40
      { 9, 2,  37, N, B,  4, {583}},  // 41
      {10, 2,  38, N, B,  4, {587}},  // 42
      {10, 2,  39, N, B,  4, {591}},  // 43
      {10, 2,  40, N, B,  4, {595}},  // 44
      {10, 2,  41, N, B,  4, {599}},  // 45
      {10, 2,  42, N, B,  4, {603}},  // 46
      {11, 2,  43, N, B,  4, {607}},  // 47
      {11, 2,  44, N, B,  4, {611}},  // 48
      {11, 2,  45, N, B,  4, {615}},  // 49
      {11, 2,  47, N, B,  4, {623}},  // 50
      {11, 2,  48, N, B,  4, {627}},  // 51
      {12, 2,  49, N, B,  4, {631}},  // 52
      {12, 2,  50, N, B,  4, {635}},  // 53
      {12, 2,  51, N, B,  4, {639}},  // 54
      {12, 1,   1, M, F,  1, {271}},  // 55
      {12, 1,   2, M, F,  1, {272}},  // 56
      {12, 1,   3, M, F,  1, {273}},  // 57
      {12, 1,   4, M, F,  1, {295}},  // 58
      {12, 1,   5, M, F,  1, {316}},  // 59
      {13, 1,   8, N, F,  4, {701, 693, 697}},  // 60
      {13, 1,  10, N, F,  4, {733}},  // 61
      {13, 1,  11, N, F,  4, {737}},  // 62
      {13, 1,  12, N, F,  4, {741}},  // 63
      {13, 1,  13, N, F,  4, {745}},  // 64
      {13, 1,  14, N, F,  4, {749}},  // 65
      {13, 1,  15, N, F,  4, {753}},  // 66
      {14, 1,  16, N, F,  4, {757}},  // 67
      {14, 1,  23, N, F,  4, {769}},  // 68
      {14, 1,  25, N, F,  4, {773}},  // 69
      {14, 1,  26, N, F,  4, {777}},  // 70
      {14, 1,  27, N, F,  4, {781}},  // 71
      {14, 1,  28, N, F,  4, {785}},  // 72
      {15, 1,  29, N, F,  4, {789}},  // 73
      {15, 1,  30, N, F,  4, {793}},  // 74
      {15, 1,  41, N, F,  4, {813}},  // 75
      {15, 1,  42, N, F,  4, {817}},  // 76
      {16, 1,  44, N, F,  4, {835}},  // 77
      {16, 1,  45, N, F,  4, {840}},  // 78
      {16, 1,  46, N, F,  4, {916}},  // 79
      {16, 1,  49, N, F,  4, {924}},  // 80
      {16, 1,  50, N, F,  4, {928}},  // 81
      {16, 1,  51, N, F,  4, {932}},  // 82
      {17, 1,  52, N, F,  4, {936}},  // 83
      {17, 1,  53, N, F,  4, {940}},  // 84
      {17, 1,  54, N, F,  4, {944}},  // 85
      {17, 1,  55, N, F,  4, {960}},  // 86
      {17, 1,  56, N, F,  4, {991}},  // 87
      {17, 1,  83, N, F,  4, {1071}},  // 88
      {17, 1,  85, N, F,  4, {1083}},  // 89
      {18, 1,  86, N, F,  4, {1087}},  // 90
      {18, 1,  87, N, F,  4, {1091}},  // 91
      {18, 1,  88, N, F,  4, {1110}},  // 92
      {18, 1,  89, N, F,  4, {1114}},  // 93
      {18, 1,  90, N, F,  4, {1144}},  // 94
      {18, 1,  93, N, F,  4, {1164}},  // 95
      {18, 1,  95, N, F,  4, {1182}},  // 96
      {18, 1,  96, N, F,  4, {1186}},  // 97
      {18, 1,  97, N, F,  4, {1190}},  // 98
      {18, 1,  98, N, F,  4, {1194}},  // 99
      {19, 1,  99, N, F,  4, {1224}},  // 100
      {19, 1, 101, N, F,  4, {1232}},  // 101
      {19, 1, 103, N, F,  4, {1240}},  // 102
      {19, 1, 104, N, F,  4, {1260}},  // 103
      {19, 1, 105, N, F,  4, {1264}},  // 104
      {19, 1, 106, N, F,  4, {1268}},  // 105
      {19, 1, 107, N, F,  4, {1272}},  // 106
      {19, 1, 108, N, F,  4, {1276}},  // 107
      {19, 1, 114, N, F,  4, {1305}},  // 108
      {19, 1,  68, N, A,  4, {150}},  // 109
      {19, 1,  69, N, A,  4, {191}},  // 110
      {19, 1,  70, N, A,  4, {232, 195, 236}},  // 111
      {19, 1,  71, N, A,  4, {240}},  // 112
      {19, 1,  72, N, A,  4, {248}},  // 113
      {19, 1,  73, N, A,  4, {268}},  // 114
      {19, 1,  74, N, A,  4, {272}},  // 115
      {19, 1,  75, N, A,  4, {276}},  // 116
      {19, 1,  76, N, A,  4, {489, 421}},  // 117
  };
  return table;
}

// The mapping table names its Asc fields by ZUB line; the layout places
// them: at the published offsets, of the published size, and of the type
// of the value's kind.
TEST(MappingTableTest, EveryValueIsThePublishedOne) {
  const std::vector<Published>& published = PublishedTable();
  // Stops the test on a length mismatch, because the loop indexes both tables with the same i. The
  // count check inside the loop protects the offsets in the same way.
  ASSERT_EQ(MappingTable().size(), published.size());
  for (std::size_t i = 0; i < MappingTable().size(); ++i) {
    const MapEntry& e = MappingTable()[i];
    const Published& p = published[i];
    SCOPED_TRACE("value " + std::to_string(i + 1));
    EXPECT_EQ(std::tuple(int{e.step}, int{e.form}, int{e.line}, e.kind, e.record),
              std::tuple(p.step, p.form, p.line, p.kind, p.record));
    ASSERT_EQ(e.count, p.offsets.size());
    for (int k = 0; k < e.count; ++k) {
      const handover::AscField* field = handover::FindAscField(e.record, e.asc_lines[k]);
      ASSERT_NE(field, nullptr) << "no Asc field of line " << e.asc_lines[k];
      EXPECT_EQ(field->offset, p.offsets[k]);
      EXPECT_EQ(field->size(), p.size);
      // Size alone does not settle the type: the string[3] of value 5 takes 4 bytes, just as a
      // longint does.
      const handover::AscType want = e.kind == MapKind::kText   ? handover::AscType::kString
                                     : e.kind == MapKind::kMark ? handover::AscType::kByte
                                                                : handover::AscType::kLongint;
      EXPECT_EQ(field->type, want);
    }
  }
}

TEST(MappingTableTest, StepsRiseFromOneToNineteenAndNoLineIsWrittenTwice) {
  // Starting at 1 makes a first step of 0 fail as well. Equal neighbours are allowed, since one
  // step covers several values.
  int last = 1;
  std::set<std::pair<int, int>> lines;
  std::set<int> steps;
  for (const MapEntry& e : MappingTable()) {
    EXPECT_GE(e.step, last);
    last = e.step;
    steps.insert(e.step);
    EXPECT_TRUE(lines.insert({e.form, e.line}).second) << e.form << "/" << e.line;
  }
  // Together with the two ends this rules out gaps: 19 distinct whole numbers from 1 to 19 must
  // include each of them. A jump from 5 to 7 would leave only 18.
  EXPECT_EQ(steps.size(), 19u);
  EXPECT_EQ(*steps.begin(), 1);
  EXPECT_EQ(*steps.rbegin(), 19);
}

TEST_F(MappingTest, WritesEveryValueInTableOrderUnderItsProgressStep) {
  Map();
  // Must stop the test when it fails, since each write is looked up in the published table by its
  // position.
  ASSERT_EQ(writer_.writes.size(), 117u);
  for (std::size_t i = 0; i < writer_.writes.size(); ++i) {
    const Published& p = PublishedTable()[i];
    const auto& w = writer_.writes[i];
    SCOPED_TRACE("value " + std::to_string(i + 1));
    EXPECT_EQ(w.form, p.form);
    EXPECT_EQ(w.line, p.line);
    EXPECT_EQ(w.kind, p.kind);
    EXPECT_EQ(w.cells, p.step);  // the step's cell is shown before its first value
  }
  EXPECT_EQ(writer_.Cells(), 20);  // step 20 after the last value
  // The cells end at columns 29 and 48. Blanks on both sides, where the fixture had put dots, show
  // that the box covers these places and the bar does not overrun.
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
  // These are the length bytes of the two header texts, so 0 means an empty string.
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
  // INT32_MAX + 1 wraps to INT32_MIN, and adding 5 gives -2147483643, so the sum must be kept to
  // 32 bits without saturating.
  SetLong(AscRecordId::kScheduleA, 232, INT32_MAX);        // form 1 line 70, wraps
  SetLong(AscRecordId::kScheduleA, 195, 1);
  SetLong(AscRecordId::kScheduleA, 236, 5);
  SetLong(AscRecordId::kScheduleA, 489, -7);               // form 1 line 76 = A 53 + A 47
  SetLong(AscRecordId::kScheduleA, 421, 10);
  Map();

  // Only the member for the kind of the write is compared. A mark of -1 fills the cases that are
  // not marks; mark is an int so that 0xFF is compared as 255.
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
  // The twelfth character falls on offset 199 and becomes the length byte of the field there. That
  // does not disturb this test, which reads only the first 9 characters from the header.
  SetString(AscRecordId::kBasic, 187, " 123-45-6789");            // 12 > string[11]: cut
  Map();
  EXPECT_EQ(writer_.stamps, 1);
  const uint8_t* h = writer_.header;
  EXPECT_EQ(host::PString<127>::Load(h), std::string_view("Vandremo Software"));
  // The stamp writes 3 here, so reading 0 proves that the mapping changed the word after stamping.
  // In the opposite order it would read 3, and bytes 134 and 212 would be 0.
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
  // Each text occupies its length byte plus its capacity or characters: 17 characters fill bytes 0
  // to 17, string[15] takes 16 bytes and string[9] takes 10.
  for (int i = 0; i < 18; ++i) set_bytes.insert(i);       // publisher
  for (int i = 138; i < 154; ++i) set_bytes.insert(i);    // string[15]
  for (int i = 154; i < 164; ++i) set_bytes.insert(i);    // string[9]
  // Catches a stray write anywhere else in the header, such as a text running past byte 163.
  for (int i = 0; i < 256; ++i) {
    if (!set_bytes.count(i)) {
      EXPECT_EQ(h[i], 0) << "byte " << i;
    }
  }
}

// The box's title names the file of the list line, without its folder.
TEST(TransferTitleTest, NamesTheFileOfTheListLine) {
  // The backslashes are doubled only for the C++ literal. The second case has no folder, so the
  // whole line must remain as the name.
  EXPECT_EQ(TransferTitle("C:\\VEP\\12345678.9US"), "Transferring 12345678.9US");
  EXPECT_EQ(TransferTitle("1234.5US"), "Transferring 1234.5US");
}

}  // namespace
}  // namespace asc2vep
