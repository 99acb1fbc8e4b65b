/*
 * Drives MsgU against a RecordingMessages console, so that stops and boxes can be compared as
 * plain strings. The cases follow a request through its possible ends: no store, a full box, a
 * buffer that is too small, a failed read and a number outside the table. Stops surface as
 * host::ProgramExit, with the reason in the recorded pauses.
 */
#include "calc/msgu.h"

#include <gtest/gtest.h>

#include "calc/calc_testing.h"

namespace calc {
namespace {

class MsgUTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(u_.Init()); }

  void AttachText(uint16_t number, const std::vector<std::string>& lines, uint16_t compressed_cap,
                  uint16_t line_cap) {
    testing::AttachMessage(messages_, u_, number, lines, compressed_cap, line_cap);
  }

  testsupport::TaxUnits u_{testing::VepForms()};
  // messages_ keeps references to console_ and to the runtime in u_, so it must be declared after
  // both.
  RecordingMessages console_;
  MsgU messages_{console_, u_.runtime};
};

TEST_F(MsgUTest, WithoutAMessageFileAnErrorStopsTheProgram) {
  EXPECT_THROW(messages_.ShowError(277), host::ProgramExit);
  EXPECT_EQ(u_.runtime.exit_code(), 1);
  EXPECT_EQ(console_.pauses, std::vector<std::string>{"Compressed text too big in MsgU!"});
  EXPECT_TRUE(console_.boxes.empty());
}

TEST_F(MsgUTest, ShowsTheExpandedLinesUnderTheTitle) {
  AttachText(277, {"Invalid printer code.", "Only 0-9 and A-F, in pairs."}, 1024, 1024);
  messages_.ShowError(277);
  ASSERT_EQ(console_.boxes.size(), 1u);
  EXPECT_EQ(console_.boxes[0], (std::vector<std::string>{"Error!", "Invalid printer code.",
                                                         "Only 0-9 and A-F, in pairs."}));
  // ShowError passes kAnyKey and kColourError, recorded here as 3 and 2.
  EXPECT_EQ(console_.prompts[0], (std::pair<int, int>{3, 2}));
  const std::string long_title(100, 'T');
  EXPECT_EQ(messages_.ShowMessage(277, long_title, 1, 1), 1);
  // The title slot is a string[80], so 20 of the 100 characters are dropped.
  EXPECT_EQ(console_.boxes[1][0], std::string(80, 'T'));
}

TEST_F(MsgUTest, BuffersTooSmallStop) {
  // The packed text is longer than 4 bytes, so the length check stops the request before anything
  // is read.
  AttachText(5, {"A line"}, 4, 1024);
  EXPECT_THROW(messages_.ShowError(5), host::ProgramExit);
  EXPECT_EQ(console_.pauses.back(), "Compressed text too big in MsgU!");
  AttachText(5, {"A line"}, 1024, 80);  // one record is 81 bytes
  EXPECT_THROW(messages_.ShowError(5), host::ProgramExit);
  EXPECT_EQ(console_.pauses.back(), "Expanded text too big in MsgU!");
  EXPECT_EQ(u_.runtime.exit_code(), 1);
}

TEST_F(MsgUTest, UnreadableTextShowsNothing) {
  // The message file is no longer open in the block store.
  AttachText(5, {"A line"}, 1024, 1024);
  // Closing the file makes BS_Read fail, and ShowMessage returns before it reaches PlaceBox.
  ASSERT_TRUE(u_.store.BS_Close(u_.store.BS_Find(u_.File("MSG.PR0"))));
  EXPECT_EQ(messages_.ShowMessage(5, "Note", 1, 1), 0);
  EXPECT_TRUE(console_.boxes.empty());
}

TEST_F(MsgUTest, NumbersOutsideTheTableShowAnEmptyBox) {
  AttachText(5, {"A line"}, 1024, 1024);
  messages_.ShowMessage(MsgU::kMessages + 3, "Note", 1, 1);
  ASSERT_EQ(console_.boxes.size(), 1u);
  EXPECT_EQ(console_.boxes[0], std::vector<std::string>{"Note"});
}

}  // namespace
}  // namespace calc
