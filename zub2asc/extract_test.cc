/*
 * Runs the extractor's fills against a fake set of getters that serves values from maps and logs
 * its calls, so no tax data is needed. The tests look at both ends of a fill: the log is held
 * against a call list built from the record layouts, and the image against single values or a
 * second image filled through its setters. The log grows over the fills made through one fake, so
 * a test that compares them one by one clears it in between.
 */
#include "zub2asc/extract.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace zub2asc {
namespace {

using R = handover::AscRecordId;

// Getters over a map of values; any other field reads as zeros, as an
// absent form or copy does. Every call is logged.
class FakeGetters : public ZubGetters {
 public:
  struct Call {
    char kind;  // 'T', 'M', 'L', 'R'
    int form, copy, line;
    // Memberwise equality lets whole logs be compared as vectors, order and length included.
    bool operator==(const Call&) const = default;
  };
  using Key = std::tuple<int, int, int>;

  std::string GetText(int16_t form, int16_t copy, int16_t line) override {
    // Logged before the lookup, so the read of an absent field counts too.
    log.push_back({'T', form, copy, line});
    auto it = texts.find({form, copy, line});
    return it == texts.end() ? std::string() : it->second;
  }
  uint8_t GetMark(int16_t form, int16_t copy, int16_t line) override {
    log.push_back({'M', form, copy, line});
    auto it = marks.find({form, copy, line});
    return it == marks.end() ? 0 : it->second;
  }
  int32_t GetLong(int16_t form, int16_t copy, int16_t line) override {
    log.push_back({'L', form, copy, line});
    auto it = longs.find({form, copy, line});
    return it == longs.end() ? 0 : it->second;
  }
  host::Real6 GetReal(int16_t form, int16_t copy, int16_t line) override {
    log.push_back({'R', form, copy, line});
    auto it = reals.find({form, copy, line});
    return it == reals.end() ? host::Real6() : it->second;
  }

  // One map for each getter: a long stored for (39, 1, 68) is invisible to GetText, so a line read
  // with the wrong getter yields zeros instead of its value.
  std::map<Key, std::string> texts;
  std::map<Key, uint8_t> marks;
  std::map<Key, int32_t> longs;
  std::map<Key, host::Real6> reals;
  std::vector<Call> log;
};

char KindOf(handover::AscType t) {
  switch (t) {
    case handover::AscType::kString: return 'T';
    case handover::AscType::kByte: return 'M';
    case handover::AscType::kLongint: return 'L';
    case handover::AscType::kReal: return 'R';
  }
  // Reached only by a value outside the enumerators; no getter logs '?', so the comparison would
  // fail.
  return '?';
}

// The calls one record's fill makes: every line of copy 1 in order, each
// with the getter of its type.
std::vector<FakeGetters::Call> ExpectedCalls(R id) {
  std::vector<FakeGetters::Call> calls;
  // Taken from the same layouts the extractor walks: this pins order, copy and choice of getter,
  // not the layouts' own contents.
  const handover::AscRecordLayout& l = handover::AscLayout(id);
  for (const handover::AscField& f : l.fields) calls.push_back({KindOf(f.type), l.form, 1, f.line});
  return calls;
}

TEST(ExtractorTest, EveryLineIsReadInOrderWithItsGetter) {
  FakeGetters g;
  Extractor x(g);
  handover::AscImage image;

  x.FillForm1040(image);
  EXPECT_EQ(g.log, ExpectedCalls(R::kForm1040));

  g.log.clear();
  x.FillScheduleA(image);
  std::vector<FakeGetters::Call> a = {{'T', 2, 1, 1}};  // Form 1040 line 1 once more
  for (const auto& c : ExpectedCalls(R::kScheduleA)) a.push_back(c);
  EXPECT_EQ(g.log, a);

  g.log.clear();
  x.FillBasic(image);
  EXPECT_EQ(g.log, ExpectedCalls(R::kBasic));
}

TEST(ExtractorTest, ValuesLandInTheirFieldsCutToSize) {
  FakeGetters g;
  g.texts[{2, 1, 1}] = "NAME LINE";
  g.texts[{2, 1, 5}] = std::string(40, 'Q');  // string[29]
  g.texts[{2, 1, 11}] = "";                   // empty text
  g.marks[{2, 1, 13}] = 'X';
  g.longs[{2, 1, 4}] = -123456;
  g.longs[{39, 1, 68}] = 99;
  g.texts[{47, 1, 87}] = "ADDRESS";
  const uint8_t raw[6] = {0x88, 0, 0, 0, 0, 0x40};
  g.reals[{47, 1, 24}] = host::Real6::FromBytes(raw);
  Extractor x(g);
  handover::AscImage image;
  x.FillForm1040(image);
  x.FillScheduleA(image);
  x.FillBasic(image);

  EXPECT_EQ(image.Text(R::kForm1040, 1), "NAME LINE");
  EXPECT_EQ(image.data()[95], 29);
  EXPECT_EQ(image.Text(R::kForm1040, 5), std::string(29, 'Q'));
  EXPECT_EQ(image.data()[253], 0);
  EXPECT_EQ(image.Byte(R::kForm1040, 13), 'X');
  EXPECT_EQ(image.Long(R::kForm1040, 4), -123456);
  EXPECT_EQ(image.Long(R::kScheduleA, 68), 99);
  EXPECT_EQ(image.Text(R::kBasic, 87), "ADDRESS");
  const uint8_t* basic_24 = image.Record(R::kBasic).data() + 432;  // the real of BASIC line 24
  // Compared as raw bytes, so the real must arrive unconverted.
  EXPECT_EQ(std::vector<uint8_t>(basic_24, basic_24 + 6), std::vector<uint8_t>(raw, raw + 6));

  // Everything not set reads as zero, including the bytes after each
  // record's last field.
  handover::AscImage expected;
  expected.SetText(R::kForm1040, 1, "NAME LINE");
  expected.SetText(R::kForm1040, 5, std::string(40, 'Q'));
  expected.SetByte(R::kForm1040, 13, 'X');
  expected.SetLong(R::kForm1040, 4, -123456);
  expected.SetLong(R::kScheduleA, 68, 99);
  expected.SetText(R::kBasic, 87, "ADDRESS");
  expected.SetReal(R::kBasic, 24, host::Real6::FromBytes(raw));
  EXPECT_EQ(image, expected);
}

TEST(ExtractorTest, OnlyCopyOneIsTransferred) {
  FakeGetters g;
  g.longs[{39, 1, 4}] = 10;
  g.longs[{39, 2, 4}] = 20;
  g.longs[{39, 3, 4}] = 30;
  Extractor x(g);
  handover::AscImage image;
  x.FillScheduleA(image);
  EXPECT_EQ(image.Long(R::kScheduleA, 4), 10);
  for (const auto& c : g.log) EXPECT_EQ(c.copy, 1);
}

TEST(ExtractorTest, ANextReturnLeavesNothingOfThePreviousOne) {
  FakeGetters full;
  for (const handover::AscRecordLayout& l : handover::AscLayouts())
    for (const handover::AscField& f : l.fields) {
      // Each key goes into all four maps; the field's type decides which one is read.
      const std::tuple<int, int, int> key{l.form, 1, f.line};
      full.texts[key] = std::string(100, 'Z');
      full.marks[key] = 0xFF;
      full.longs[key] = -1;
      const uint8_t ones[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
      full.reals[key] = host::Real6::FromBytes(ones);
    }
  // Shared by both extractors on purpose: the second return must overwrite what the first left.
  handover::AscImage image;
  {
    Extractor x(full);
    x.FillForm1040(image);
    x.FillScheduleA(image);
    x.FillBasic(image);
  }
  // Trailing bytes stay zero even for a return that fills every field.
  for (const handover::AscRecordLayout& l : handover::AscLayouts())
    for (size_t i = l.used; i < l.size; ++i) EXPECT_EQ(image.data()[l.file_offset + i], 0);

  FakeGetters only1040;  // a return without Schedule A and BASIC values
  only1040.texts[{2, 1, 1}] = "SECOND";
  Extractor y(only1040);
  y.FillForm1040(image);
  y.FillScheduleA(image);
  y.FillBasic(image);
  handover::AscImage expected;
  // "SECOND" has 6 characters where up to 100 stood before; the rest of the old text must be gone,
  // not just hidden behind a shorter length.
  expected.SetText(R::kForm1040, 1, "SECOND");
  EXPECT_EQ(image, expected);
}

}  // namespace
}  // namespace zub2asc
