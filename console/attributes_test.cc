/*
 * Checks which table Attributes starts with for each edition and screen kind, and that a table set
 * later replaces it until the start-up choice is made again. Groups are compared as four literal
 * bytes, so a changed default shows up here.
 */
#include "console/attributes.h"

#include <gtest/gtest.h>

namespace console {
namespace {

TEST(AttributesTest, StartupChoice) {
  Attributes zub(Edition::kZub, true);
  EXPECT_EQ(zub.AttributeGroup(0), (AttributeSet{0x1F, 0x3F, 0xE0, 0x8F}));
  EXPECT_EQ(zub.AttributeGroup(5), (AttributeSet{0x4F, 0x3F, 0xE0, 0x8F}));
  EXPECT_EQ(zub.AttributeGroup(6), (AttributeSet{0xB1, 0x3F, 0xE0, 0x8F}));
  EXPECT_EQ(zub.AttributeGroup(8), (AttributeSet{0x5F, 0x5F, 0x1E, 0x8F}));
  EXPECT_EQ(zub.AttributeGroup(10), (AttributeSet{0x6F, 0x3F, 0xE0, 0x8F}));
  // The last byte differs too: 0x28 here, against 0x8F in the other groups listed above.
  EXPECT_EQ(zub.AttributeGroup(7), (AttributeSet{0x2F, 0x3F, 0xE0, 0x28}));

  Attributes vep(Edition::kVep, true);
  EXPECT_EQ(vep.AttributeGroup(6), (AttributeSet{0x1F, 0x3F, 0xE0, 0x8F}));
  EXPECT_EQ(vep.AttributeGroup(8), (AttributeSet{0x8B, 0x3F, 0x1E, 0x8F}));
  EXPECT_EQ(vep.AttributeGroup(10), (AttributeSet{0x1F, 0x3F, 0xE0, 0x8F}));
  for (int g = 0; g < kAttributeGroups; ++g) {
    if (g == 6 || g == 8 || g == 10) continue;
    EXPECT_EQ(zub.AttributeGroup(g), vep.AttributeGroup(g)) << g;  // editions differ in 6, 8, 10
  }

  for (Edition e : {Edition::kZub, Edition::kVep}) {
    // Without colour the edition has no influence, so both must give the same groups.
    Attributes mono(e, false);
    EXPECT_EQ(mono.AttributeGroup(0), (AttributeSet{0x0F, 0x0F, 0x70, 0x0F}));
    for (int g = 1; g < kAttributeGroups; ++g) {
      EXPECT_EQ(mono.AttributeGroup(g), (AttributeSet{0x07, 0x01, 0x70, 0x07})) << g;
    }
  }
}

TEST(AttributesTest, ActiveTableReplacedAndReset) {
  Attributes a(Edition::kZub, true);
  AttributeTable t{};
  // Each byte holds its own offset, so a group shows where it was read from: group 10 starts at 4
  // * 10 = 40.
  for (int i = 0; i < kAttributeTableSize; ++i) t[i] = static_cast<uint8_t>(i);
  a.SetActiveAttributes(t);
  EXPECT_EQ(a.AttributeGroup(10), (AttributeSet{40, 41, 42, 43}));
  EXPECT_EQ(a.active(), t);
  // Reset must bring back the edition's default, not the table set above.
  a.SetStartupAttributes();
  EXPECT_EQ(a.active(), Attributes::DefaultColour(Edition::kZub));
}

}  // namespace
}  // namespace console
