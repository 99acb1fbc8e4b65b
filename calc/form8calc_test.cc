#include "calc/form8calc.h"

#include <gtest/gtest.h>

#include "calc/calc_testing.h"

namespace calc {
namespace {

class Form8 : public testing::CalcBench {
 protected:
  // Opening the return already calculated the system form once: start
  // each case from a form with nothing ticked, type 0 and empty codes.
  void SetUp() override {
    CalcBench::SetUp();
    Tick(8, {1, 2, 3, 4, 5, 6, 7, 8, 9}, ' ');
    F().Put_Long(8, 1, 39, 0);
    for (int line = 10; line <= 38; ++line)
      if (line != 12) F().Put_Text(8, 1, line, "");
  }
  void Pass() {
    for (int line = 1; line <= 39; ++line) Calc(8, 1, line);
  }
  std::string T(int line) { return F().Get_Text(8, 1, line); }
  int32_t Type() { return F().Get_Long(8, 1, 39); }
};

TEST(HexToBytes, Cases) {
  // Results with a zero byte need an explicit length, since a plain literal would end there.
  const std::pair<const char*, std::string> cases[] = {
      {"1b4", std::string("\x1B\x40", 2)},
      {"1G", std::string(1, '\0')},
      {"1B287331362E3648", "\x1B\x28\x73\x31\x36"},  // only the first 10 digits
      {"", ""},
      {"1b 2d-00", std::string("\x1B\x2D\x00", 3)},
      {"zz0F", std::string("\x00\x0F", 2)},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(HexToBytes(text), want) << text;
}

TEST(CleanHex, Cases) {
  struct Case {
    const char* text;
    const char* want;
    bool changed;
  };
  const Case cases[] = {
      {"1b 2d-00", "1B2D00", true}, {" 1b2d ", "1B2D", false}, {"1B2", "1B", true},
      {"", "", false},              {"   ", "", false},        {"GG", "", true},
  };
  for (const Case& c : cases) {
    // Starts with the opposite of the expected flag, so the check fails if CleanHex does not set
    // it.
    bool changed = !c.changed;
    EXPECT_EQ(CleanHex(c.text, &changed), c.want) << c.text;
    EXPECT_EQ(changed, c.changed) << c.text;
  }
}

TEST_F(Form8, NoChoiceFullPassEndsWithType1) {
  Pass();
  EXPECT_EQ(F().Get_Mark(8, 1, 1), 'X');
  EXPECT_EQ(Type(), 1);
  // The code lines used the type from before the pass (0).
  EXPECT_EQ(T(10), "");
  // The second pass sees type 1 from the first and writes its codes.
  Pass();
  EXPECT_EQ(T(10), "1B45");
  EXPECT_EQ(T(14), "1B287331362E3648");
  EXPECT_EQ(T(30), "\x1B\x28\x73\x31\x36");
}

TEST_F(Form8, NoChoiceAloneGivesType0) {
  Calc(8, 1, 39);
  EXPECT_EQ(Type(), 0);
}

TEST_F(Form8, MarksOneAndFive) {
  Tick(8, {1, 5});
  Calc(8, 1, 39);
  EXPECT_EQ(Type(), 1);  // mark 1 is tested first
  Pass();
  EXPECT_EQ(F().Get_Mark(8, 1, 1), ' ');
  EXPECT_EQ(Type(), 5);
  Pass();
  EXPECT_EQ(F().Get_Mark(8, 1, 9), 'X');
  EXPECT_EQ(T(10), "1B2D00");
  EXPECT_EQ(T(20), "1B410C1B3212");
  EXPECT_EQ(T(16), "");
}

TEST_F(Form8, Type0KeepsSomeLinesAndCleansOthers) {
  Texts(8, {{10, "keep me"}, {16, "zz"}, {11, "1b"}, {13, " 0f "}, {14, "12"}, {15, ""}});
  for (int line : {10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}) Calc(8, 1, line);
  EXPECT_EQ(T(10), "keep me");
  EXPECT_EQ(T(16), "zz");
  EXPECT_EQ(T(11), "1B");
  EXPECT_EQ(T(13), "0F");
  EXPECT_EQ(T(14), "12");
  EXPECT_TRUE(console_.pauses.empty());  // nothing had to be removed
}

TEST_F(Form8, BuiltInCodesPerType) {
  struct Case {
    int mark, type;
    int line;
    const char* code;
  };
  const Case cases[] = {{3, 2, 10, "1B63"}, {6, 3, 22, "1B4108"}, {7, 4, 22, "1B3314"},
                        {7, 4, 14, "0F"},   {5, 5, 18, "1B4C"},   {1, 1, 24, ""}};
  for (const Case& c : cases) {
    // Clears the other choices first, as a mark left from the case before could win by test order.
    Tick(8, {1, 3, 5, 6, 7, 8}, ' ');
    Tick(8, {c.mark});
    Calc(8, 1, 39);
    ASSERT_EQ(Type(), c.type);
    Calc(8, 1, c.line);
    EXPECT_EQ(T(c.line), c.code) << c.type << " " << c.line;
  }
  // Type 3 ticks line 9; type 2 leaves it.
  Tick(8, {9}, ' ');
  Tick(8, {1, 3, 5, 6, 7, 8}, ' ');
  Tick(8, {3});
  Calc(8, 1, 39);
  Calc(8, 1, 9);
  EXPECT_EQ(F().Get_Mark(8, 1, 9), ' ');
}

TEST_F(Form8, CustomCodeWithBadCharactersStops) {
  Tick(8, {8});
  Calc(8, 1, 39);
  ASSERT_EQ(Type(), 6);
  Texts(8, {{10, "1b 2d-00"}});
  // No message file is attached: the error message ends the program.
  EXPECT_THROW(Calc(8, 1, 10), host::ProgramExit);
  EXPECT_EQ(u_.runtime.exit_code(), 1);
  ASSERT_EQ(console_.pauses.size(), 1u);
  EXPECT_EQ(console_.pauses[0], "Compressed text too big in MsgU!");
  EXPECT_EQ(T(10), "1b 2d-00");  // the cleaned code is not stored
}

// With a message file the error is shown and the cleaned code stored.
TEST_F(Form8, CustomCodeIsCleanedAfterTheMessage) {
  testing::AttachMessage(messages_, u_, kBadHexCodeMessage, {"Invalid printer code."});
  Tick(8, {8});
  Calc(8, 1, 39);
  // "abc" has only valid digits but an odd count; dropping the last one is also a change, which
  // accounts for the second box.
  Texts(8, {{10, "1b 2d-00"}, {24, "abc"}});
  Calc(8, 1, 10);
  Calc(8, 1, 24);
  EXPECT_EQ(T(10), "1B2D00");
  EXPECT_EQ(T(24), "AB");
  ASSERT_EQ(console_.boxes.size(), 2u);
  EXPECT_EQ(console_.boxes[0], (std::vector<std::string>{"Error!", "Invalid printer code."}));
}

TEST_F(Form8, CustomCodeThatIsCleanIsStored) {
  Tick(8, {8});
  Calc(8, 1, 39);
  // Small letters alone are converted without a message.
  Texts(8, {{10, "1b2d00"}});
  Calc(8, 1, 10);
  Calc(8, 1, 25);
  EXPECT_EQ(T(10), "1B2D00");
  EXPECT_EQ(T(25), std::string("\x1B\x2D\x00", 3));
  EXPECT_TRUE(console_.pauses.empty());
}

TEST_F(Form8, DerivedMarksAndSetting) {
  Tick(8, {2});
  Calc(8, 1, 4);
  EXPECT_EQ(F().Get_Mark(8, 1, 4), ' ');
  Tick(8, {2}, ' ');
  Calc(8, 1, 4);
  EXPECT_EQ(F().Get_Mark(8, 1, 4), 'X');
  // Checks both limits, which are kept, and the first value beyond each, which becomes 0.
  const std::pair<int32_t, int32_t> settings[] = {{3, 0}, {-2, -2}, {2, 2}, {-3, 0}, {0, 0}};
  for (auto [v, want] : settings) {
    F().Put_Long(8, 1, 12, v);
    EXPECT_EQ(CalcAmount(8, 12), want) << v;
  }
}

}  // namespace
}  // namespace calc
