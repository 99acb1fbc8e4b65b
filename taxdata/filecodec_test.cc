#include "taxdata/filecodec.h"

#include <gtest/gtest.h>

#include "host/bytes.h"
#include "testsupport/savedfile.h"
#include "testsupport/taxunits.h"

namespace taxdata {
namespace {

using testsupport::Bytes;
using testsupport::DictionaryLayout;
using testsupport::Item;
using testsupport::LE32;
using testsupport::SavedFile;

// Form 1 (id 5, 3 copy slots): line ids 10 (width 4), 11, 12 (width 2), 13,
// 14 (a member of group 3, whose base is form 2 line 1). Form 8 is a system
// form.
DictionaryLayout Layout() {
  DictionaryLayout s(console::Edition::kVep);
  s.form(1) = {.id = 5, .slots = 3, .items = {Item(10, 4), Item(11, 20), Item(12, 2), Item(13, 1), Item(14, 4, 3)}};
  s.form(2) = {.id = 7, .slots = 1, .items = {Item(1, 4, 32768 + 3)}};
  s.form(8) = {.id = 65001, .slots = 1, .items = {Item(1, 4)}};
  s.groups = {{32768 + 3, 1, 2}};
  return s;
}

// One item of every fate, in this order.
Bytes EveryFate() {
  return SavedFile(testsupport::StampedHeader())
      .Form(5, 4)
      .Copy(1, 4)
      .Value(10, LE32(1))          // loaded
      .Value(99, LE32(2))          // unknown line
      .Value(14, LE32(3))          // under a member line
      .Value(12, {1, 2, 3})        // wider than the line
      .Copy(9, 1)
      .Value(10, LE32(4))          // copy number outside the slots
      .Copy(2, 0)
      .Copy(3, 1)
      .Value(10, LE32(5))          // fourth copy block: beyond the slots
      .Form(123, 1)
      .Copy(1, 1)
      .Value(1, LE32(6))           // unknown form
      .Form(65001, 1)
      .Copy(1, 1)
      .Value(1, LE32(7))           // a system form in a return
      .Build();
}

class FileCodecTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(u_.Init()); }
  testsupport::TaxUnits u_{Layout()};
  DecodedFile d_;
};

TEST_F(FileCodecTest, TellsWhatTheLoadDoesWithEachItem) {
  const Bytes file = EveryFate();
  DecodeSavedFile(file, &u_.dict, 0, PastEnd::kDamage, &d_);
  ASSERT_TRUE(d_.complete) << d_.failure;
  EXPECT_EQ(d_.header, testsupport::StampedHeader());
  EXPECT_EQ(d_.form_count, 3);
  using F = ItemFate;
  const std::vector<F> want = {F::kLoaded,      F::kUnknownLine, F::kMember,      F::kWider,
                               F::kCopyOutside, F::kCopyOutside, F::kUnknownForm, F::kSystemForm};
  ASSERT_EQ(d_.items.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(d_.items[i].fate, want[i]) << i;
  // Header 256, count 2, block 8, copy block 4, descriptor 6.
  EXPECT_EQ(d_.items[0].value, 276u);
  EXPECT_EQ(d_.items[0].line, 1);
  EXPECT_EQ(d_.items[2].line, 5);
  EXPECT_EQ(d_.items[7].form, 8);
  EXPECT_EQ(d_.items[6].form, 0);
  EXPECT_EQ(d_.items[6].form_id, 123);
  ASSERT_EQ(d_.copies.size(), 6u);
  for (size_t c = 0; c < d_.copies.size(); ++c) EXPECT_EQ(d_.copies[c].loaded, c < 3) << c;
  ASSERT_EQ(d_.forms.size(), 3u);
  EXPECT_TRUE(d_.forms[0].loaded);
  EXPECT_FALSE(d_.forms[2].loaded);
  EXPECT_EQ(FirstUnread(file, d_), -1);
  // As the system-forms file, only form 8 is loaded.
  DecodeSavedFile(file, &u_.dict, 1, PastEnd::kDamage, &d_);
  EXPECT_EQ(d_.items.front().fate, F::kSystemForm);
  EXPECT_EQ(d_.items.back().fate, F::kLoaded);
}

TEST_F(FileCodecTest, WhatItDecodesEncodesToTheSameBytes) {
  const Bytes file = EveryFate();
  for (const Dictionary* dict : {static_cast<const Dictionary*>(nullptr), static_cast<const Dictionary*>(&u_.dict)}) {
    DecodeSavedFile(file, dict, 0, PastEnd::kDamage, &d_);
    ASSERT_TRUE(d_.complete) << d_.failure;
    EXPECT_EQ(EncodeSavedFile(d_.header, SavedForms(file, d_)), file);
  }
  // The encoder writes the documented layout.
  const std::vector<SavedForm> forms = {{5, {{1, {{10, 0, 0, LE32(1234)}}}}}, {7, {{2, {}}}}};
  EXPECT_EQ(EncodeSavedFile(testsupport::StampedHeader(), forms),
            SavedFile(testsupport::StampedHeader()).Form(5, 1).Copy(1, 1).Value(10, LE32(1234)).Form(7, 1).Copy(2, 0).Build());
}

TEST_F(FileCodecTest, ReadsPastTheEndAsZerosOrAsDamage) {
  Bytes cut = EveryFate();
  cut.resize(278);  // two bytes into the first value
  DecodeSavedFile(cut, &u_.dict, 0, PastEnd::kDamage, &d_);
  EXPECT_FALSE(d_.complete);
  EXPECT_EQ(d_.failure, "the value of an item of form block 1 at offset 276 runs past the end of the file (278 bytes)");
  EXPECT_TRUE(d_.items.empty());
  DecodeSavedFile(cut, &u_.dict, 0, PastEnd::kZeros, &d_);
  EXPECT_TRUE(d_.complete);
  EXPECT_EQ(d_.items.size(), 4u);  // the copy's items, read as zeros past the end
  // Nothing is read at or beyond the block store's reach.
  const Bytes far = SavedFile(testsupport::StampedHeader()).Form(123, 1, 5 * 1024 * 1024).Copy(1, 0).Form(5, 0).Build();
  DecodeSavedFile(far, &u_.dict, 0, PastEnd::kZeros, &d_);
  EXPECT_FALSE(d_.complete);
  EXPECT_EQ(d_.failure.rfind("the header of form block 2 at offset 5242880 runs past", 0), 0u) << d_.failure;
  // Too short for its header: what there is of it is decoded.
  DecodeSavedFile(Bytes(100, 7), nullptr, -1, PastEnd::kDamage, &d_);
  EXPECT_FALSE(d_.complete);
  EXPECT_EQ(d_.header[99], 7);
  EXPECT_EQ(d_.header[100], 0);
}

}  // namespace
}  // namespace taxdata
