/*
 * Tests a store that loads a saved tax return into a work file, reads and writes single lines by
 * form, copy and line number, and saves the filled copies again on close. A test either builds the
 * saved bytes with SavedFile or writes through the store. It then opens, closes and compares the
 * bytes on disk or the values read back. A return has to be open before it is written, and a
 * header made from scratch is stamped before the close if the return is to load again as current.
 * Two small dictionaries cover two editions: VEP checks the header when opening, ZUB takes it as
 * it comes.
 */
#include "taxdata/returnstore.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/bytes.h"
#include "testsupport/faultdos.h"
#include "testsupport/faultfs.h"
#include "testsupport/savedfile.h"
#include "testsupport/seeded.h"
#include "testsupport/taxunits.h"

namespace taxdata {
namespace {

using testsupport::Bytes;
using testsupport::DictionaryLayout;
using testsupport::Item;
using testsupport::LE32;
using testsupport::SavedFile;

// Form 1 (id 5): line id 10 width 4, 11 a 20-byte text, 12 width 2, 13 a
// mark, 14 a member of group 3 (base: form 2 line 1). Form 8 is a system
// form.
DictionaryLayout VepDictionary() {
  DictionaryLayout s(console::Edition::kVep);
  s.form(1) = {.id = 5,
               .slots = 3,
               .items = {Item(10, 4), Item(11, 20), Item(12, 2), Item(13, 1), Item(14, 4, 3)}};
  s.form(2) = {.id = 7, .slots = 1, .items = {Item(1, 4, 32768 + 3)}};
  // A line of width 0, and a stored record size too small for the items.
  s.form(4) = {.id = 9, .slots = 2, .record_size = 4, .items = {Item(1, 0), Item(2, 8), Item(3, 4)}};
  s.form(8) = {.id = 65001, .slots = 1, .items = {Item(1, 4)}};
  s.groups = {{32768 + 3, 1, 2}};
  s.coords = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {1, 2}, {1, 8}};
  return s;
}

// GoogleTest builds a new fixture object for each TEST_F, so open returns, message boxes and
// recalculation marks do not carry over from one test to the next.
class VepReturnStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(u_.Init()); }
  std::string Return() { return u_.File("12345678.1PR"); }
  // Replaces the return on disk and opens it. The result is that of TD_Open, so a test can also
  // expect a refusal.
  bool Open(const Bytes& saved) {
    u_.dir.Write("12345678.1PR", saved);
    return u_.returns.TD_Open(Return(), kReturnMode);
  }
  // TD_ReadField returns the line's width, and does so for a copy that does not exist too, with
  // zeros as the value. The expectation therefore fails only for a line without a width. The
  // zeroed buffer lets a 2-byte line decode as a 32-bit number.
  int32_t ReadLong(int form, int copy, int line) {
    uint8_t buf[256] = {};
    EXPECT_NE(u_.returns.TD_ReadField(form, copy, line, buf), 0);
    return host::DecodeI32(buf);
  }
  // The length of the result is the width the store reports, not the length of what was written: a
  // 20-byte text line gives 20 bytes even for a short text.
  Bytes ReadBytes(int form, int copy, int line) {
    uint8_t buf[256] = {};
    const int w = u_.returns.TD_ReadField(form, copy, line, buf);
    return Bytes(buf, buf + w);
  }
  // TD_WriteField gets a pointer without a length and takes as many bytes as the dictionary gives
  // the line. Padding to 256 keeps it inside the buffer when a test passes less, such as 6 bytes
  // for the 20-byte text.
  bool Write(int form, int copy, int line, const Bytes& v) {
    Bytes b = v;
    b.resize(256, 0);
    return u_.returns.TD_WriteField(form, copy, line, b.data());
  }
  Bytes Saved() { return u_.dir.Read("12345678.1PR"); }

  testsupport::TaxUnits u_{VepDictionary()};
};

TEST_F(VepReturnStoreTest, SavedFormByteForByte) {
  ASSERT_TRUE(u_.returns.TD_Open(Return(), kReturnMode));
  ASSERT_TRUE(Write(1, 1, 1, LE32(1234)));
  ASSERT_TRUE(u_.returns.TD_Close(Return(), kReturnMode));
  // There was no file to load and the header is not stamped here, so it is saved as 256 zeros.
  Bytes want(256, 0);
  // Little-endian: a leading 1, form id 5, 1 copy, a 32-bit next offset of 0 because no block
  // follows, copy number 1, 1 item, line id 10, width 4, two zero bytes, then the value 0x04D2 =
  // 1234. These 24 bytes make a file of 280.
  const Bytes tail = {0x01, 0x00, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                      0x01, 0x00, 0x01, 0x00, 0x0A, 0x00, 0x04, 0x00, 0x00, 0x00,
                      0xD2, 0x04, 0x00, 0x00};
  want.insert(want.end(), tail.begin(), tail.end());
  EXPECT_EQ(Saved(), want);
  EXPECT_FALSE(u_.dir.Exists("12345678.WRK"));
  EXPECT_FALSE(u_.dir.Exists("12345678.TMP"));
}

TEST_F(VepReturnStoreTest, RoundTripOfEveryKindOfValue) {
  ASSERT_TRUE(u_.returns.TD_Open(Return(), kReturnMode));
  // Without the stamp the header would be saved as zeros, and the second open below could not take
  // it for a current one.
  ReturnStore::Stamp_Header(u_.returns.Header(), false);
  // The first byte of a text is its length, here 5; the rest of the 20-byte line comes back as
  // zeros.
  Bytes text = {5, 'H', 'e', 'l', 'l', 'o'};
  ASSERT_TRUE(Write(1, 2, 2, text));
  ASSERT_TRUE(Write(1, 3, 3, {0x34, 0x12}));
  ASSERT_TRUE(Write(1, 3, 4, {'X'}));
  ASSERT_TRUE(u_.returns.TD_Close(Return(), kReturnMode));
  ASSERT_TRUE(u_.returns.TD_Open(Return(), kReturnMode));
  text.resize(20, 0);
  EXPECT_EQ(ReadBytes(1, 2, 2), text);
  EXPECT_EQ(ReadBytes(1, 3, 3), (Bytes{0x34, 0x12}));
  EXPECT_EQ(ReadBytes(1, 3, 4), (Bytes{'X'}));
  // Copies keep their numbers through a save. Copies 2 and 3 are not moved down to fill the place
  // of copy 1, which was never written.
  EXPECT_FALSE(u_.returns.TD_CopyExists(1, 1));
  EXPECT_EQ(u_.recalc.MarkedCount(), 0);  // a current header
}

TEST_F(VepReturnStoreTest, EmptyFileLoadsAndSavesAs258Bytes) {
  const testsupport::Bytes saved = SavedFile(testsupport::StampedHeader()).Build();
  // The 256-byte header and one 16-bit word; form blocks would start at offset 258.
  ASSERT_EQ(saved.size(), 258u);
  ASSERT_TRUE(Open(saved));
  for (int c = 1; c <= 3; ++c) EXPECT_FALSE(u_.returns.TD_CopyExists(1, c));
  ASSERT_TRUE(u_.returns.TD_Close(Return(), kReturnMode));
  EXPECT_EQ(Saved(), saved);
}

TEST_F(VepReturnStoreTest, UnknownFormIds) {
  struct Case {
    const char* name;
    int32_t next;  // of the unknown block; -1: the following block
    int32_t want;
  } cases[] = {{"next 0 ends the load", 0, 0}, {"next goes on", -1, 77}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The unknown block uses line id 10, which form 5 also has. Reading 5 instead of 0 or 77 would
    // show that its value had been loaded into the wrong form.
    const Bytes saved = SavedFile(testsupport::StampedHeader())
                            .Form(99, 1, c.next)
                            .Copy(1, 1)
                            .Value(10, LE32(5))
                            .Form(5, 1)
                            .Copy(1, 1)
                            .Value(10, LE32(77))
                            .Build();
    ASSERT_TRUE(Open(saved));
    EXPECT_EQ(ReadLong(1, 1, 1), c.want);
    // Both cases use the same file name and store, so the return must be closed before the next
    // case writes and opens it again.
    ASSERT_TRUE(u_.returns.TD_Close(Return(), kReturnMode));
  }
}

// The dictionary's width decides what is kept, not the width in the file. The items also stand in
// the order 10, 12, 11, so they have to be matched by line id and not by position.
TEST_F(VepReturnStoreTest, SavedWidthsWiderOrNarrowerThanTheDictionary) {
  const Bytes saved = SavedFile(testsupport::StampedHeader())
                          .Form(5, 1)
                          .Copy(1, 3)
                          .Value(10, {1, 2, 3, 4, 5, 6})   // wider: cut
                          .Value(12, {9})                  // narrower: zero-extended
                          .Value(11, {3, 'a', 'b', 'c'})   // a text saved short
                          .Build();
  ASSERT_TRUE(Open(saved));
  EXPECT_EQ(ReadBytes(1, 1, 1), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(ReadBytes(1, 1, 3), (Bytes{9, 0}));
  Bytes text = {3, 'a', 'b', 'c'};
  text.resize(20, 0);
  EXPECT_EQ(ReadBytes(1, 1, 2), text);
}

// A skipped item or copy must still be read past by its full saved length. Otherwise everything
// after it would be read from the wrong offset, which the value 70 in the last form would show.
TEST_F(VepReturnStoreTest, UnknownLinesAndBadCopyNumbersAreSkipped) {
  const Bytes saved = SavedFile(testsupport::StampedHeader())
                          .Form(5, 3)
                          .Copy(0, 1)
                          .Value(10, LE32(100))
                          .Copy(2, 2)
                          .Value(99, LE32(55))  // no such line id any more
                          .Value(10, LE32(200))
                          .Copy(4, 1)  // beyond the 3 slots
                          .Value(10, LE32(300))
                          .Form(7, 1)
                          .Copy(1, 1)
                          .Value(1, LE32(70))
                          .Build();
  ASSERT_TRUE(Open(saved));
  EXPECT_FALSE(u_.returns.TD_CopyExists(1, 1));
  EXPECT_FALSE(u_.returns.TD_CopyExists(1, 3));
  EXPECT_EQ(ReadLong(1, 2, 1), 200);
  // Reading outside the slots gives the line's width and zeros, whereas writing there is refused,
  // as CopyRecordsAreCreatedWholeOnFirstWrite checks.
  EXPECT_EQ(ReadLong(1, 0, 1), 0);
  EXPECT_EQ(ReadLong(1, 4, 1), 0);
  EXPECT_EQ(ReadLong(2, 1, 1), 70);  // the items skipped kept the reading in step
}

// Form 1 has 3 slots but the file holds 5 copy blocks. Copies 1 to 3 load, and the load must then
// go on at the next form block instead of taking copy 4 for one.
TEST_F(VepReturnStoreTest, MoreCopyBlocksThanSlotsSkipsToTheNextForm) {
  SavedFile f(testsupport::StampedHeader());
  f.Form(5, 5);
  for (int c = 1; c <= 5; ++c) f.Copy(static_cast<uint16_t>(c), 1).Value(10, LE32(c * 10));
  f.Form(65001, 1).Copy(1, 1).Value(1, LE32(1));  // a system form: not taken from a return
  f.Form(7, 1).Copy(1, 1).Value(1, LE32(70));
  ASSERT_TRUE(Open(f.Build()));
  EXPECT_EQ(ReadLong(1, 3, 1), 30);
  EXPECT_EQ(ReadLong(2, 1, 1), 70);
  EXPECT_FALSE(u_.returns.TD_CopyExists(8, 1));
}

TEST_F(VepReturnStoreTest, HeaderChecks) {
  ReturnHeader old_format{};
  std::memcpy(old_format.data(), "Vandremo Software", 17);
  old_format[22] = '9';
  old_format[23] = '0';
  ReturnHeader restamp = testsupport::StampedHeader();
  // Only the 16-bit word at offset 128 is off, so the return still opens. The store writes the
  // word back as 3, which is checked below, and marks lines for recalculation.
  host::EncodeU16(&restamp[128], 0);
  restamp[200] = 0x5A;  // kept by the restamp
  ReturnHeader flag135 = testsupport::StampedHeader();
  flag135[135] = 1;
  ReturnHeader foreign = testsupport::StampedHeader();
  foreign[0] = 16;
  // This header has the same wrong word as the restamp case and a changed first byte as well. The
  // changed first byte leads to a refusal, not to a new stamp.
  host::EncodeU16(&foreign[128], 0);
  struct Case {
    const char* name;
    ReturnHeader header;
    bool opens;
    std::string box;
    int marked;
  } cases[] = {
      {"current", testsupport::StampedHeader(), true, "", 0},
      {"old format", old_format, false, std::string(ReturnStore::kMustTransferText), 0},
      {"other stamp words", restamp, true, "", 368},
      {"byte 135 set", flag135, true, "", 368},
      {"foreign", foreign, false, std::string(ReturnStore::kNotCompatibleText), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own units, so the boxes and marks counted below come from this one open.
    testsupport::TaxUnits u(VepDictionary());
    ASSERT_TRUE(u.Init());
    const Bytes saved = SavedFile(c.header).Form(5, 1).Copy(1, 1).Value(10, LE32(8)).Build();
    u.dir.Write("R.1PR", saved);
    EXPECT_EQ(u.returns.TD_Open(u.File("R.1PR"), kReturnMode), c.opens);
    if (c.box.empty()) {
      EXPECT_TRUE(u.console.boxes.empty());
    } else {
      ASSERT_EQ(u.console.boxes.size(), 1u);
      EXPECT_EQ(u.console.boxes[0].text, c.box);
      EXPECT_EQ(u.console.boxes[0].prompt, 3);
      EXPECT_EQ(u.console.boxes[0].colour, 2);
      EXPECT_EQ(u.store.BS_Find(u.File("R.WRK")), -1);  // the work file is closed
      EXPECT_EQ(u.returns.WorkHandle(kReturnMode), -1);
      // A refused return must stay on disk exactly as it was, without a new stamp or a rewrite.
      EXPECT_EQ(u.dir.Read("R.1PR"), saved);
    }
    EXPECT_EQ(u.recalc.MarkedCount(), c.marked);
    if (c.marked > 0) {
      EXPECT_EQ(host::DecodeU16(&u.returns.Header()[128]), 3);
      // The comparison counts as 1 or 0, so this expects 0x5A where the case had put it there and
      // 0 otherwise: the restamp leaves byte 200 alone.
      EXPECT_EQ(u.returns.Header()[200], 0x5A * (c.header[200] == 0x5A));
    }
  }
}

// Form 4 states a record size of 4, yet its three lines need more. The store has to work from the
// items, or copies 1 and 2 would overlap and overwrite each other's 8-byte values.
TEST_F(VepReturnStoreTest, WidthsOfZeroAndUndersizedRecords) {
  ASSERT_TRUE(u_.returns.TD_Open(Return(), kReturnMode));
  ReturnStore::Stamp_Header(u_.returns.Header(), false);
  ASSERT_TRUE(Write(4, 1, 2, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}));
  ASSERT_TRUE(Write(4, 2, 2, {'1', '2', '3', '4', '5', '6', '7', '8'}));
  ASSERT_TRUE(Write(4, 1, 3, LE32(-1)));
  EXPECT_TRUE(Write(4, 1, 1, {1, 2}));  // nothing to store
  EXPECT_EQ(ReadBytes(4, 1, 2), (Bytes{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}));
  EXPECT_EQ(ReadBytes(4, 2, 2), (Bytes{'1', '2', '3', '4', '5', '6', '7', '8'}));
  EXPECT_EQ(ReadLong(4, 1, 3), -1);
  // Three slots of 4 bytes and 8 bytes for the value too wide for its slot make 20 bytes per copy.
  EXPECT_EQ(u_.returns.CopyPosition(4, 2) - u_.returns.CopyPosition(4, 1), 3 * 4 + 8);
  EXPECT_TRUE(u_.returns.TD_FieldEmpty(4, 1, 1));
  ASSERT_TRUE(u_.returns.TD_Close(Return(), kReturnMode));
  ASSERT_TRUE(u_.returns.TD_Open(Return(), kReturnMode));
  EXPECT_EQ(ReadBytes(4, 2, 2), (Bytes{'1', '2', '3', '4', '5', '6', '7', '8'}));
  ASSERT_TRUE(u_.returns.TD_Close(Return(), kReturnMode));
  // Saved items of width 0.
  const Bytes saved = SavedFile(testsupport::StampedHeader())
                          .Form(9, 1)
                          .Copy(1, 3)
                          .Value(1, {})
                          .Value(3, {})
                          .Value(2, {'x', 'y'})
                          .Build();
  ASSERT_TRUE(Open(saved));
  // An item saved with width 0 brings no bytes, so the 4-byte line reads as 0.
  EXPECT_EQ(ReadLong(4, 1, 3), 0);
  EXPECT_EQ(ReadBytes(4, 1, 2), (Bytes{'x', 'y', 0, 0, 0, 0, 0, 0}));
}

// An existing but empty file is refused with a box. A missing one is not: other tests open a name
// without a file to start a new return.
TEST_F(VepReturnStoreTest, ZeroByteReturnIsNotCompatible) {
  EXPECT_FALSE(Open({}));
  ASSERT_EQ(u_.console.boxes.size(), 1u);
  EXPECT_EQ(u_.console.boxes[0].text, ReturnStore::kNotCompatibleText);
}

TEST_F(VepReturnStoreTest, CutShortFileLoadsWithoutError) {
  const Bytes full = SavedFile(testsupport::StampedHeader())
                         .Form(5, 2)
                         .Copy(1, 2)
                         .Value(10, LE32(11))
                         .Value(12, {1, 2})
                         .Copy(2, 1)
                         .Value(10, LE32(22))
                         .Build();
  // The complete file has 302 bytes, so the cuts run from 256, a bare header, to 301, one byte
  // short. They fall within the block headers, the item headers and the values.
  for (size_t cut = 256; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    testsupport::TaxUnits u(VepDictionary());
    ASSERT_TRUE(u.Init());
    u.dir.Write("R.1PR", Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));
    ASSERT_TRUE(u.returns.TD_Open(u.File("R.1PR"), kReturnMode));
    ASSERT_TRUE(u.returns.TD_Close(u.File("R.1PR"), kReturnMode));
  }
}

// Writing a zero creates the copy, so it exists while the return is open. A close saves only
// copies that hold something, so copy 2 is gone after the reload.
TEST_F(VepReturnStoreTest, CopyOfZerosDisappearsAtTheNextClose) {
  ASSERT_TRUE(u_.returns.TD_Open(Return(), kReturnMode));
  ReturnStore::Stamp_Header(u_.returns.Header(), false);
  ASSERT_TRUE(Write(1, 1, 1, LE32(1)));
  ASSERT_TRUE(Write(1, 2, 1, LE32(0)));
  EXPECT_TRUE(u_.returns.TD_CopyExists(1, 2));
  ASSERT_TRUE(u_.returns.TD_Close(Return(), kReturnMode));
  ASSERT_TRUE(u_.returns.TD_Open(Return(), kReturnMode));
  EXPECT_TRUE(u_.returns.TD_CopyExists(1, 1));
  EXPECT_FALSE(u_.returns.TD_CopyExists(1, 2));
}

TEST_F(VepReturnStoreTest, CopyRecordsAreCreatedWholeOnFirstWrite) {
  ASSERT_TRUE(u_.returns.TD_Open(Return(), kReturnMode));
  EXPECT_EQ(ReadBytes(1, 2, 2), Bytes(20, 0));  // never written: zeros
  EXPECT_FALSE(u_.returns.TD_CopyExists(1, 2));
  // Reading creates no record: the next free offset is still right behind the 256-byte header.
  EXPECT_EQ(u_.returns.NextFree(kReturnMode), 256);
  ASSERT_TRUE(Write(1, 2, 4, {'X'}));  // one byte
  EXPECT_EQ(u_.returns.CopyPosition(1, 2), 256);
  // Writing one byte creates the whole record of 40 bytes: five 4-byte slots and 20 bytes for the
  // text line, whose value does not fit into a slot. The next free offset becomes 296.
  EXPECT_EQ(u_.returns.NextFree(kReturnMode), 256 + 5 * 4 + 20);
  // The slot of the 20-byte line holds the offset of its value.
  const int w = u_.returns.WorkHandle(kReturnMode);
  u_.store.BS_Seek(w, 256 + 4);
  uint8_t slot[4];
  ASSERT_TRUE(u_.store.BS_Read(w, slot, 4));
  EXPECT_EQ(host::DecodeU32(slot), 20u);
  ASSERT_TRUE(Write(1, 1, 1, LE32(3)));
  // Records lie in the order they were created, not by copy number: copy 1, written second, starts
  // at 296, behind copy 2.
  EXPECT_EQ(u_.returns.CopyPosition(1, 1), 256 + 40);
  EXPECT_FALSE(u_.returns.TD_NewCopy(1, 1));  // exists
  EXPECT_FALSE(u_.returns.TD_NewCopy(1, 4));  // outside the slots
  EXPECT_FALSE(Write(1, 0, 1, LE32(3)));
  EXPECT_FALSE(Write(1, 4, 1, LE32(3)));
  EXPECT_FALSE(Write(1, 1, 6, LE32(3)));  // no such line
}

TEST_F(VepReturnStoreTest, NarrowWritesKeepTheRestOfTheSlot) {
  ASSERT_TRUE(u_.returns.TD_Open(Return(), kReturnMode));
  ASSERT_TRUE(Write(1, 1, 3, {0xD2, 0x04, 0xFF, 0xFF}));
  EXPECT_EQ(ReadLong(1, 1, 3), 1234);
}

TEST_F(VepReturnStoreTest, MembersAreEmptyAndNotSaved) {
  ASSERT_TRUE(u_.returns.TD_Open(Return(), kReturnMode));
  ASSERT_TRUE(Write(1, 1, 5, LE32(9)));  // store-level write into the member's own slot
  EXPECT_TRUE(u_.returns.TD_FieldEmpty(1, 1, 5));
  EXPECT_TRUE(u_.returns.TD_CopyEmpty(1, 1));
  ASSERT_TRUE(u_.returns.TD_Close(Return(), kReturnMode));
  EXPECT_EQ(Saved().size(), 258u);
}

TEST(ReturnStoreMembers, AMemberWithoutABaseFieldKeepsItsValue) {
  // Line 3 of form 4 is a member of group 9, which has no base field: its
  // value is stored in its own slot and must survive the save.
  DictionaryLayout s = VepDictionary();
  s.form(4).items[2].group = 9;
  testsupport::TaxUnits u(s);
  ASSERT_TRUE(u.Init());
  const std::string ret = u.File("R.1PR");
  ASSERT_TRUE(u.fields.Open_TD(ret, kReturnMode));
  ReturnStore::Stamp_Header(u.returns.Header(), false);
  // This goes through the field layer, because it is there that a member is sent to its base
  // field. When the search fails it pauses with a message and uses the member's own slot.
  u.fields.Put_Long(4, 1, 3, 42);
  EXPECT_EQ(u.console.pauses.front(), "Base field search failed with group # 9");
  EXPECT_FALSE(u.returns.TD_FieldEmpty(4, 1, 3));
  ASSERT_TRUE(u.fields.Close_TD(ret, kReturnMode));
  ASSERT_TRUE(u.fields.Open_TD(ret, kReturnMode));
  EXPECT_EQ(u.fields.Get_Long(4, 1, 3), 42);
}

// A return's work and temporary files live in memory: nothing is written
// but the saved file itself, and nothing is made beside it.
// Opens `name`, stamps it, writes `value` to form 1 copy 1 line 1 and saves.
bool SaveOneValue(testsupport::TaxUnits& u, const std::string& name, int32_t value) {
  if (!u.returns.TD_Open(name, kReturnMode)) return false;
  ReturnStore::Stamp_Header(u.returns.Header(), false);
  Bytes v = LE32(value);
  v.resize(256, 0);
  return u.returns.TD_WriteField(1, 1, 1, v.data()) && u.returns.TD_Close(name, kReturnMode);
}

TEST(ReturnStoreWork, OnlyTheSavedFileIsWritten) {
  testsupport::FaultDos dos;  // counts the bytes written
  // The units are given the address of dos, so dos is declared first and destroyed last.
  testsupport::TaxUnits u(VepDictionary(), &dos);
  ASSERT_TRUE(u.Init());
  const std::string name = u.File("12345678.1PR");
  ASSERT_TRUE(SaveOneValue(u, name, 4711));
  EXPECT_EQ(dos.WrittenEndingIn(".WRK"), 0u);
  EXPECT_EQ(dos.WrittenEndingIn(".TMP"), 0u);
  EXPECT_GT(dos.WrittenEndingIn(".1PR"), 0u);
  EXPECT_FALSE(std::filesystem::exists(u.File("12345678.WRK")));
  EXPECT_FALSE(std::filesystem::exists(u.File("12345678.TMP")));
  ASSERT_TRUE(u.returns.TD_Open(name, kReturnMode));
  uint8_t buf[256] = {};
  ASSERT_EQ(u.returns.TD_ReadField(1, 1, 1, buf), 4);
  EXPECT_EQ(host::DecodeI32(buf), 4711);
}

// A read of the saved return that fails beneath the DOS rules (the disk
// fails under it, or it cannot be opened) is reported for the reset and
// loads nothing; the return on disk stays as it was and reads once the
// fault has passed.
TEST(ReturnStoreWork, AFailedReadOfTheSavedReturnLoadsNothing) {
  using Call = testsupport::FaultFileSystem::Call;
  // Each row pairs a failing call with its errno and the code the console must report. The
  // operation is reported as "Reset" in both cases, also when the open succeeds and the read
  // fails.
  const struct {
    Call call;
    int err, code;
  } cases[] = {{Call::kRead, EIO, 162}, {Call::kOpen, EACCES, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    testsupport::FaultFileSystem fs(host::RealFileSystem());
    host::Dos dos(fs);
    testsupport::TaxUnits u(VepDictionary(), &dos);
    ASSERT_TRUE(u.Init());
    const std::string name = u.File("12345678.1PR");
    ASSERT_TRUE(SaveOneValue(u, name, 4711));
    const Bytes saved = u.dir.Read("12345678.1PR");
    // The fault is set only after the return has been saved, so it hits the next TD_Open and not
    // the save. It is used up there: the second TD_Open below succeeds.
    fs.Fail(c.call, "12345678.1PR", c.err, 1);
    EXPECT_FALSE(u.returns.TD_Open(name, kReturnMode));
    ASSERT_EQ(u.console.io_errors.size(), 1u);
    EXPECT_EQ(u.console.io_errors[0].operation, "Reset");
    EXPECT_EQ(u.console.io_errors[0].code, c.code);
    EXPECT_EQ(u.dir.Read("12345678.1PR"), saved);
    ASSERT_TRUE(u.returns.TD_Open(name, kReturnMode));
    uint8_t buf[256] = {};
    ASSERT_EQ(u.returns.TD_ReadField(1, 1, 1, buf), 4);
    EXPECT_EQ(host::DecodeI32(buf), 4711);
  }
}

// The copy of the bytes just saved is opened and dropped in memory: no
// file is written, the saved return stays as it was, and a close that would
// save the copy is refused rather than written over the return.
TEST(ReturnStoreWork, CopyOfTheLastSaveStaysInMemory) {
  testsupport::FaultDos dos;  // counts the bytes written
  testsupport::TaxUnits u(VepDictionary(), &dos);
  ASSERT_TRUE(u.Init());
  const std::string name = u.File("12345678.1PR");
  ASSERT_TRUE(SaveOneValue(u, name, 4711));
  const Bytes saved = u.dir.Read("12345678.1PR");
  ASSERT_EQ(u.returns.LastSaved(), saved);
  // Taken after the first save, so that any byte written to the return from here on shows as a
  // difference.
  const size_t written = dos.WrittenEndingIn(".1PR");

  ASSERT_TRUE(u.returns.TD_OpenCopy(name, kReturnMode, u.returns.LastSaved()));
  uint8_t buf[256] = {};
  ASSERT_EQ(u.returns.TD_ReadField(1, 1, 1, buf), 4);
  EXPECT_EQ(host::DecodeI32(buf), 4711);
  Bytes other = LE32(1);
  other.resize(256, 0);
  ASSERT_TRUE(u.returns.TD_WriteField(1, 1, 1, other.data()));
  EXPECT_TRUE(u.returns.TD_Drop(kReturnMode));
  EXPECT_FALSE(u.returns.TD_Drop(kReturnMode));  // nothing open any more
  EXPECT_EQ(dos.WrittenEndingIn(".1PR"), written);
  EXPECT_EQ(u.dir.Read("12345678.1PR"), saved);

  // The bytes equal those on disk, and the close is refused all the same: what counts is that the
  // return was opened as a copy, not whether anything changed.
  ASSERT_TRUE(u.returns.TD_OpenCopy(name, kReturnMode, saved));
  EXPECT_FALSE(u.returns.TD_Close(name, kReturnMode));
  EXPECT_EQ(u.returns.TD_CloseError(), host::dos_error::kFileChanged);
  EXPECT_EQ(u.dir.Read("12345678.1PR"), saved);
}

// A return opened from bytes that a check already read saves over the file
// they came from, and only while the name still holds that file.
TEST(ReturnStoreWork, BytesReadBeforeTheOpenAreSavedOnlyOverTheirFile) {
  testsupport::TaxUnits u(VepDictionary());
  ASSERT_TRUE(u.Init());
  const std::string name = u.File("12345678.1PR");
  ASSERT_TRUE(SaveOneValue(u, name, 4711));
  Bytes bytes;
  host::FileIdentity id;
  // ReadWhole hands back the bytes together with the identity of the file they came from, read
  // with a limit of 4 MiB (1 << 22). TD_OpenRead needs both: the bytes to load, the identity to
  // check at the close.
  ASSERT_EQ(u.dos.ReadWhole(name, 1 << 22, &bytes, &id), 0);
  Bytes value = LE32(815);
  value.resize(256, 0);

  ASSERT_TRUE(u.returns.TD_OpenRead(name, kReturnMode, bytes, id));
  EXPECT_TRUE(u.returns.ReadAFile(kReturnMode));
  uint8_t buf[256] = {};
  ASSERT_EQ(u.returns.TD_ReadField(1, 1, 1, buf), 4);
  EXPECT_EQ(host::DecodeI32(buf), 4711);
  ASSERT_TRUE(u.returns.TD_WriteField(1, 1, 1, value.data()));
  ASSERT_TRUE(u.returns.TD_Close(name, kReturnMode));
  const Bytes saved = u.dir.Read("12345678.1PR");
  EXPECT_EQ(u.returns.LastSaved(), saved);

  // Another program saved the return after the bytes were read.
  ASSERT_TRUE(u.returns.TD_OpenRead(name, kReturnMode, bytes, id));
  // bytes and id are still those read before the first round, whose close has since replaced the
  // file. The write still succeeds; only the close compares the file and refuses.
  ASSERT_TRUE(u.returns.TD_WriteField(1, 1, 1, value.data()));
  EXPECT_FALSE(u.returns.TD_Close(name, kReturnMode));
  EXPECT_EQ(u.returns.TD_CloseError(), host::dos_error::kFileChanged);
  EXPECT_EQ(u.dir.Read("12345678.1PR"), saved);
}

// With nothing open there is no data to save, so a close must return false and must not replace
// the return with an empty one. A mode value without an open file, here a cast 7, gets the same
// answer.
TEST_F(VepReturnStoreTest, CloseWithoutAnOpenFileKeepsTheSavedFile) {
  const Bytes saved = SavedFile(testsupport::StampedHeader()).Form(5, 1).Copy(1, 1).Value(10, LE32(4)).Build();
  u_.dir.Write("12345678.1PR", saved);
  EXPECT_FALSE(u_.returns.TD_Close(Return(), kReturnMode));
  EXPECT_EQ(Saved(), saved);
  EXPECT_FALSE(u_.returns.TD_Close(Return(), static_cast<TaxFileMode>(7)));
}

// WorkName turns DATA.WRK into DATA.WRK, so the return and its work file would be one and the
// same. The open is refused before the file is touched.
TEST_F(VepReturnStoreTest, FileNamedLikeItsWorkFileIsNotOpened) {
  u_.dir.Write("DATA.WRK", {1, 2, 3});
  EXPECT_FALSE(u_.returns.TD_Open(u_.File("DATA.WRK"), kReturnMode));
  EXPECT_EQ(u_.dir.Read("DATA.WRK"), (Bytes{1, 2, 3}));
}

// A return and the system forms can be open together, each with its own work file. Write passes no
// mode: the form number alone decides which of the two gets the value, and each close saves only
// its own forms.
TEST_F(VepReturnStoreTest, ReturnAndSystemFormsSaveTheirOwnForms) {
  ASSERT_TRUE(u_.returns.TD_Open(u_.File("SysFrm.pr0"), kSystemFormsMode));
  ASSERT_TRUE(u_.returns.TD_Open(Return(), kReturnMode));
  ASSERT_TRUE(Write(8, 1, 1, LE32(88)));
  ASSERT_TRUE(Write(1, 1, 1, LE32(11)));
  EXPECT_NE(u_.returns.WorkHandle(kReturnMode), u_.returns.WorkHandle(kSystemFormsMode));
  ASSERT_TRUE(u_.returns.TD_Close(Return(), kReturnMode));
  ASSERT_TRUE(u_.returns.TD_Close(u_.File("SysFrm.pr0"), kSystemFormsMode));
  const Bytes ret = Saved();
  const Bytes sys = u_.dir.Read("SysFrm.pr0");
  ASSERT_EQ(ret.size(), 280u);
  ASSERT_EQ(sys.size(), 280u);
  // Offset 258 holds the id of the first form block, right after the header and the leading word.
  EXPECT_EQ(host::DecodeU16(&ret[258]), 5);
  EXPECT_EQ(host::DecodeU16(&sys[258]), 65001);
  EXPECT_EQ(ReturnStore::WorkName(u_.File("SysFrm.pr0")), u_.File("SysFrm.WRK"));
}

TEST(ReturnStoreNames, WorkAndTemporaryNames) {
  EXPECT_EQ(ReturnStore::WorkName("C:\\R\\12345678.9PR"), "C:\\R\\12345678.WRK");
  EXPECT_EQ(ReturnStore::WorkName("SysFrm.pr0"), "SysFrm.WRK");
  EXPECT_EQ(ReturnStore::TempName("SysFrm.pr0"), "SysFrm.TMP");
  EXPECT_EQ(ReturnStore::WorkName("C:\\A.B\\RET"), "C:\\A.B\\RET.WRK");
  EXPECT_EQ(ReturnStore::WorkName("/tmp/a.b/RET"), "/tmp/a.b/RET.WRK");
}

TEST(ReturnStoreRandom, DamagedFilesNeverCrash) {
  testsupport::TaxUnits u(VepDictionary());
  ASSERT_TRUE(u.Init());
  const Bytes good = SavedFile(testsupport::StampedHeader())
                         .Form(5, 3)
                         .Copy(1, 2)
                         .Value(10, LE32(11))
                         .Value(11, {4, 't', 'e', 'x', 't'})
                         .Copy(2, 1)
                         .Value(13, {'X'})
                         .Copy(3, 1)
                         .Value(12, {1, 2})
                         .Form(7, 1)
                         .Copy(1, 1)
                         .Value(1, LE32(5))
                         .Build();
  // A fixed seed gives the same damage in each run, so a failing round can be repeated.
  testsupport::SeededRandom rnd(2024);
  for (int round = 0; round < 300; ++round) {
    Bytes b;
    if (round % 3 == 0) {
      // Random bytes behind a current header.
      const ReturnHeader h = testsupport::StampedHeader();
      b.assign(h.begin(), h.end());
      const size_t n = rnd() % 600;
      for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(rnd()));
    } else {
      b = good;
      const int flips = 1 + static_cast<int>(rnd() % 6);
      // The first 256 bytes are spared, so the header stays current and the damage reaches the
      // code that loads the forms. The right side of the assignment is evaluated first, so the new
      // byte is drawn before its position.
      for (int i = 0; i < flips; ++i) b[256 + rnd() % (b.size() - 256)] = static_cast<uint8_t>(rnd());
      if (round % 3 == 2) b.resize(256 + rnd() % (b.size() - 256));
    }
    u.dir.Write("R.1PR", b);
    if (u.returns.TD_Open(u.File("R.1PR"), kReturnMode)) {
      uint8_t buf[256];
      for (int c = 0; c <= 4; ++c) {
        for (int l = 0; l <= 6; ++l) u.returns.TD_ReadField(1, c, l, buf);
      }
      ASSERT_TRUE(u.returns.TD_Close(u.File("R.1PR"), kReturnMode));
    }
    // Whether the open succeeded or was refused, no work file may stay open. Only the two
    // dictionary files may. BS_Find gives -1 for a file that is not open, which never equals a
    // handle here.
    for (int h = 0; h < BlockStore::kMaxFiles; ++h) {
      if (h != u.store.BS_Find(u.File("TAXINFO.pr0")) && h != u.store.BS_Find(u.File("LIST.pr0"))) {
        ASSERT_FALSE(u.store.IsOpen(h)) << "handle " << h << " left open in round " << round;
      }
    }
  }
}

TEST(ReturnStoreRandom, RandomDictionariesNeverCrash) {
  testsupport::SeededRandom rnd(77);
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    testsupport::TaxUnits u(VepDictionary());
    // Two leading bytes, a 16-byte record for each of the 8 forms, then 0 to 2999 more random
    // bytes. The file is written before Init, which is what loads the dictionary.
    Bytes didx(2 + 8 * 16 + rnd() % 3000);
    for (auto& b : didx) b = static_cast<uint8_t>(rnd());
    // Bytes 3 and 5 of a record are the high bytes of two 16-bit counts; for the second form the
    // first of them is at 2 + 16 + 3 = 21. Rounds 0, 8, 16 and 24 keep their random values and so
    // try very large counts.
    for (int f = 0; f < 8 && round % 8 != 0; ++f) {
      didx[2 + f * 16 + 3] = 0;  // most rounds: item counts below 256
      didx[2 + f * 16 + 5] = 0;  // and fewer copy slots
    }
    u.dir.Write("TAXDIDX.pr0", didx);
    Bytes info(456);
    for (auto& b : info) b = static_cast<uint8_t>(rnd());
    for (int f = 0; f < 8; ++f) info[f * 57 + 4] = 0;  // maximum copies below 256
    u.dir.Write("TAXINFO.pr0", info);
    // Init may refuse a random dictionary, which is a valid outcome. Once it accepts one, though,
    // opening and closing must work.
    if (!u.Init()) continue;
    ASSERT_TRUE(u.returns.TD_Open(u.File("R.1PR"), kReturnMode));
    for (int f = 1; f <= 8; ++f) {
      u.fields.Put_Long(f, 1, 1 + static_cast<int>(rnd() % 4), 5);
      u.fields.Put_Text(f, 2, 1, "text");
      u.fields.Get_Long(f, 0, 1);
    }
    ReturnStore::Stamp_Header(u.returns.Header(), false);
    ASSERT_TRUE(u.returns.TD_Close(u.File("R.1PR"), kReturnMode));
    ASSERT_TRUE(u.returns.TD_Open(u.File("R.1PR"), kReturnMode));
    ASSERT_TRUE(u.returns.TD_Close(u.File("R.1PR"), kReturnMode));
  }
}

// ZUB: form 2 (id 2) with a flagged calculated line and a text; form 5 is
// recalculated whole when a copy is created.
DictionaryLayout ZubDictionary() {
  DictionaryLayout s(console::Edition::kZub);
  s.form(2) = {.id = 2, .slots = 3, .items = {Item(1, 4), Item(2, 4, 0, 1), Item(3, 10)}};
  s.form(5) = {.id = 5, .slots = 2, .recalc_whole = 1, .items = {Item(1, 4), Item(2, 4)}};
  s.form(90) = {.id = 90, .slots = 1, .kind = 3, .items = {Item(1, 4)}};
  // The offset for form f is at index f - 1, and a line's key is that offset plus its line number.
  // Form 2 gets keys 1 to 3 and form 5 gets 10 + 1 and 10 + 2. Marks count positions in zub_keys
  // from 1, so keys 11 and 12 are marks 4 and 5.
  s.zub_offsets[1] = 0;
  s.zub_offsets[4] = 10;
  s.zub_keys = {1, 2, 3, 11, 12};
  return s;
}

class ZubReturnStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(u_.Init()); }
  std::string Return() { return u_.File("12345678.1US"); }
  testsupport::TaxUnits u_{ZubDictionary()};
};

// Loading creates each copy the file lists, even copy 3, whose one value has no line any more.
// Saving is stricter: copy 2 holds only a flagged calculated line and copy 3 only zeros, so both
// are dropped and the form's copy count falls from 3 to 1.
TEST_F(ZubReturnStoreTest, LoadCreatesListedCopiesAndSaveDropsFlaggedOnlyCopies) {
  ReturnHeader header{};
  for (size_t i = 0; i < header.size(); ++i) header[i] = static_cast<uint8_t>(i * 3 + 1);  // not checked
  const Bytes saved = SavedFile(header)
                          .Form(2, 3)
                          .Copy(1, 2)
                          .Value(1, LE32(10))
                          .Value(2, LE32(20))
                          .Copy(2, 1)
                          .Value(2, LE32(99))  // only a calculated line
                          .Copy(3, 1)
                          .Value(77, LE32(5))  // only an unknown line
                          .Build();
  u_.dir.Write("12345678.1US", saved);
  ASSERT_TRUE(u_.returns.TD_Open(Return(), kReturnMode));
  EXPECT_TRUE(u_.console.boxes.empty());
  for (int c = 1; c <= 3; ++c) EXPECT_TRUE(u_.returns.TD_CopyExists(2, c)) << c;
  EXPECT_EQ(u_.recalc.MarkedCount(), 0);  // loading marks nothing
  ASSERT_TRUE(u_.returns.TD_Close(Return(), kReturnMode));
  // The header comes back byte for byte. The calculated line was loaded without its flag but is
  // expected with it, as the dictionary has it.
  const Bytes want = SavedFile(header).Form(2, 1).Copy(1, 2).Value(1, LE32(10)).Value(2, LE32(20), 0, 1).Build();
  EXPECT_EQ(u_.dir.Read("12345678.1US"), want);
}

// The third argument tells whether the copy is created for writing, and only then are lines
// marked. An existing copy gives true and marks nothing, unlike in the VEP tests, where TD_NewCopy
// returns false for it.
TEST_F(ZubReturnStoreTest, NewCopiesForWritingMarkTheirCalculatedLines) {
  ASSERT_TRUE(u_.returns.TD_Open(Return(), kReturnMode));
  EXPECT_TRUE(u_.returns.TD_NewCopy(2, 1, false));
  EXPECT_EQ(u_.recalc.MarkedCount(), 0);
  EXPECT_TRUE(u_.returns.TD_NewCopy(2, 1, true));  // exists: still true
  EXPECT_TRUE(u_.returns.TD_NewCopy(2, 2, true));
  EXPECT_TRUE(u_.recalc.IsMarked(2));
  EXPECT_EQ(u_.recalc.MarkedCount(), 1);
  EXPECT_TRUE(u_.returns.TD_NewCopy(5, 1, true));  // the whole form
  EXPECT_TRUE(u_.recalc.IsMarked(4));
  EXPECT_TRUE(u_.recalc.IsMarked(5));
  EXPECT_TRUE(u_.console.pauses.empty());
}

// The message comes for a copy created for reading as well as for one created for writing, and the
// page in it is the copy number. In the test above the switch is not set and no pause appears.
TEST_F(ZubReturnStoreTest, InfoSwitchAnnouncesEveryCreation) {
  u_.returns.SetInfoSwitch(true);
  ASSERT_TRUE(u_.returns.TD_Open(Return(), kReturnMode));
  EXPECT_TRUE(u_.returns.TD_NewCopy(2, 3, false));
  EXPECT_TRUE(u_.returns.TD_NewCopy(5, 1, true));
  EXPECT_EQ(u_.console.pauses,
            (std::vector<std::string>{"About to create 1040 page 3", "About to create 1040P page 1"}));
}

TEST_F(ZubReturnStoreTest, SystemFormsByKind) {
  // Form 90, the one with kind 3, belongs to mode 1, form 2 to mode 0.
  EXPECT_EQ(u_.returns.ModeOf(90), 1);
  EXPECT_EQ(u_.returns.ModeOf(2), 0);
}

// Phase 2 opens and rewrites every listed return: a damaged one must load
// without a crash, and its compact form must load again and save to the
// same bytes.
TEST(ReturnStoreRandom, DamagedZubReturnsLoadAndCompactToAFixedPoint) {
  testsupport::TaxUnits u(ZubDictionary());
  ASSERT_TRUE(u.Init());
  // The ZUB edition does not check the header, so one odd byte is enough to see whether it is
  // carried along.
  ReturnHeader header{};
  header[3] = 0x77;
  const Bytes good = SavedFile(header)
                         .Form(2, 3)
                         .Copy(1, 3)
                         .Value(1, LE32(10))
                         .Value(2, LE32(20), 0, 1)
                         .Value(3, {5, 'a', 'b', 'c', 'd', 'e'})
                         .Copy(3, 1)
                         .Value(3, {1, 'z'})
                         .Form(5, 1)
                         .Copy(2, 1)
                         .Value(2, LE32(7))
                         .Build();
  testsupport::SeededRandom rnd(4711);
  const std::string ret = u.File("12345678.1US");
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    Bytes b;
    if (round % 3 == 0) {
      b.assign(header.begin(), header.end());
      const size_t n = rnd() % 600;
      for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(rnd()));
    } else {
      b = good;
      const int flips = 1 + static_cast<int>(rnd() % 6);
      for (int i = 0; i < flips; ++i) b[256 + rnd() % (b.size() - 256)] = static_cast<uint8_t>(rnd());
      // Unlike in the VEP test, the cut may fall inside the header or leave no bytes at all, so
      // the open may fail and the round is skipped.
      if (round % 3 == 2) b.resize(rnd() % b.size());
    }
    u.dir.Write("12345678.1US", b);
    if (!u.returns.TD_Open(ret, kReturnMode)) continue;
    ASSERT_TRUE(u.returns.TD_Close(ret, kReturnMode));
    const Bytes compact = u.dir.Read("12345678.1US");
    // Even if every copy was dropped, header and leading word remain.
    ASSERT_GE(compact.size(), 258u);
    ASSERT_TRUE(u.returns.TD_Open(ret, kReturnMode));
    ASSERT_TRUE(u.returns.TD_Close(ret, kReturnMode));
    // The first close may drop or shorten damaged parts. What it writes must then be stable:
    // loading and saving it once more may not change a byte.
    ASSERT_EQ(u.dir.Read("12345678.1US"), compact);
    ASSERT_FALSE(u.dir.Exists("12345678.WRK"));
  }
  EXPECT_TRUE(u.console.io_errors.empty());
}

}  // namespace
}  // namespace taxdata
