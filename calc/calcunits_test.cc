#include "calc/calcunits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "calc/calc_testing.h"
#include "console/attributes.h"
#include "console/keyboard.h"
#include "console/msgbox.h"
#include "console/pause.h"
#include "console/video.h"
#include "host/display.h"
#include "host/keys.h"
#include "host/platform.h"
#include "host/screen.h"
#include "taxdata/taxcalc.h"

namespace calc {
namespace {

class SmallForms : public testing::CalcBench {};
using Bytes = std::vector<uint8_t>;

TEST_F(SmallForms, NewCopiesGetTheirInitialLines) {
  // Opening the new return ran the initial calculations of copy 1.
  EXPECT_EQ(F().Get_Long(3, 1, 77), 1);
  EXPECT_EQ(F().Get_Long(4, 1, 6), 1);
  EXPECT_EQ(F().Get_Long(5, 1, 3), 0);
  EXPECT_EQ(F().Get_Long(7, 1, 1), 1);
  EXPECT_EQ(F().Get_Long(7, 1, 17), 1);
  EXPECT_EQ(F().Get_Long(1, 1, 6), 1);
  EXPECT_EQ(F().Get_Long(8, 1, 40), 1);
  // A write into a new copy runs them for that copy, once.
  EXPECT_FALSE(u_.returns.TD_CopyExists(7, 3));
  F().Put_Long(7, 3, 1, 2);
  EXPECT_EQ(F().Get_Long(7, 3, 17), 1);
  EXPECT_EQ(F().Get_Long(7, 3, 1), 2);  // the write came first, its value was kept
  F().Put_Long(7, 3, 17, 9);
  F().Put_Long(7, 3, 1, 0);
  EXPECT_EQ(F().Get_Long(7, 3, 17), 9);
}

TEST_F(SmallForms, Form3ClearsLinesWithoutTheirMark) {
  F().Put_Long(3, 1, 20, 500);
  Tick(3, {19});
  EXPECT_EQ(CalcAmount(3, 20), 500);  // ticked: not written
  Tick(3, {19}, ' ');
  EXPECT_EQ(CalcAmount(3, 20), 0);
  for (char mark : {'X', ' ', 'x', '\0'}) {
    Tick(3, {35}, 'Y');
    Tick(3, {34}, mark);
    Calc(3, 1, 35);
    EXPECT_EQ(F().Get_Mark(3, 1, 35), mark == 'X' ? 'Y' : ' ') << int(mark);
  }
}

TEST_F(SmallForms, Form5NotePresent) {
  const std::pair<const char*, int32_t> cases[] = {{"   ", 0}, {"", 0}, {" Title ", 1}};
  for (auto [text, want] : cases) {
    F().Put_Text(5, 1, 1, text);
    EXPECT_EQ(CalcAmount(5, 3), want) << text;
  }
}

TEST_F(SmallForms, Form6RateAtTheBounds) {
  struct Case {
    int32_t amount, status;
    double rate;
  };
  const Case cases[] = {
      {18550, 1, 15}, {18551, 1, 28}, {44900, 1, 28}, {44901, 1, 33}, {74850, 2, 28},
      {74851, 2, 33}, {30950, 5, 15}, {15475, 3, 15}, {37426, 3, 33}, {64200, 4, 28},
      {0, 1, 0},      {-5, 2, 0},     {-100000, 4, 0}, {20000, 6, 0}, {20000, 0, 0},
      {20000, 65537, 28},  // the low 16 bits of the status
  };
  for (const Case& c : cases) {
    // Lines 8 and 14 of form 6 live in form 1.
    F().Put_Long(1, 1, 81, c.amount);
    F().Put_Long(1, 1, 117, c.status);
    Calc(6, 1, 13);
    EXPECT_EQ(F().Get_Real(6, 1, 13).ToDouble(), c.rate) << c.amount << " " << c.status;
  }
  const std::pair<double, Bytes> bytes[] = {{15, {0x84, 0, 0, 0, 0, 0x70}},
                                            {28, {0x85, 0, 0, 0, 0, 0x60}},
                                            {33, {0x86, 0, 0, 0, 0, 0x04}},
                                            {0, {0, 0, 0, 0, 0, 0}}};
  for (const auto& [rate, want] : bytes) {
    uint8_t b[6];
    taxdata::RealOf(rate).ToBytes(b);
    EXPECT_EQ(Bytes(b, b + 6), want) << rate;
  }
}

TEST_F(SmallForms, Form6TotalsReadForm1) {
  Amounts(1, {{78, 4000}, {111, 120}, {113, 0}, {82, 700}, {24, -500}});
  EXPECT_EQ(CalcAmount(6, 6), 4000);
  EXPECT_EQ(CalcAmount(6, 11), 120);
  EXPECT_EQ(CalcAmount(6, 12), 0);
  Amounts(6, {{11, 120}, {12, 30}});
  EXPECT_EQ(CalcAmount(6, 15), 30 + 120 + 700 + 500);  // the absolute value of line 3
  F().Put_Long(1, 1, 24, INT32_MIN);
  Amounts(6, {{11, 0}, {12, 0}});
  F().Put_Long(1, 1, 82, 1);
  EXPECT_EQ(CalcAmount(6, 15), INT32_MIN + 1);  // wraps
}

TEST_F(SmallForms, Form7EstimateMethod) {
  const std::pair<int32_t, int32_t> cases[] = {{2, 2}, {0, 1}, {4, 1}, {258, 258}, {1, 1}, {3, 3}, {-1, 1}};
  for (auto [held, want] : cases) {
    F().Put_Long(7, 1, 1, held);
    EXPECT_EQ(CalcAmount(7, 1), want) << held;
  }
}

TEST_F(SmallForms, Form7SpreadsCopy1ToEveryThirdLine) {
  Amounts(7, {{2, 11}, {3, 22}, {4, 33}});
  F().Put_Long(7, 3, 2, 99);  // creates copy 3; its own line 2 is not the source
  for (int src : {2, 3, 4}) Calc(7, 3, src);
  for (int t = 5; t <= 16; ++t) {
    const int32_t want = (t - 2) % 3 == 0 ? 11 : (t - 3) % 3 == 0 ? 22 : 33;
    EXPECT_EQ(F().Get_Long(7, 3, t), want) << t;
  }
  EXPECT_EQ(F().Get_Long(7, 3, 2), 99);
  EXPECT_EQ(F().Get_Long(7, 1, 5), 0);  // copy 1 itself is untouched
}

TEST_F(SmallForms, OtherModesAndLinesDoNothing) {
  F().Put_Long(4, 1, 6, 5);
  F().Run_FormCalc(2, 4, 1, 6);
  EXPECT_EQ(F().Get_Long(4, 1, 6), 5);
  F().Put_Long(3, 1, 21, 5);
  Calc(3, 1, 21);
  EXPECT_EQ(F().Get_Long(3, 1, 21), 5);
  Calc(9, 1, 1);  // no unit for this form
}

// A calculation whose first write creates its copy: the copy's initial
// calculations run inside it, then the calculation goes on.
TEST_F(SmallForms, Form7CalculationCreatesItsCopy) {
  Amounts(7, {{2, 11}});
  ASSERT_FALSE(u_.returns.TD_CopyExists(7, 4));
  Calc(7, 4, 2);
  EXPECT_EQ(F().Get_Long(7, 4, 1), 1);
  EXPECT_EQ(F().Get_Long(7, 4, 17), 1);
  for (int t : {5, 8, 11, 14}) EXPECT_EQ(F().Get_Long(7, 4, t), 11) << t;
}

// Units whose writes keep creating copies, each new copy calculating
// again: the chain ends at the form's last copy slot, and a unit that
// rewrites its own line is not started again for that line.
TEST_F(SmallForms, ReenteringCalculationsEnd) {
  int calls = 0;
  F().RegisterFormCalc(7, [&](int, int copy, int line) {
    ++calls;
    if (line == 1) F().Put_Long(7, copy + 1, 1, 2);  // the next copy, new each time
  });
  F().Put_Long(7, 1, 1, 2);
  Calc(7, 1, 1);
  for (int c = 2; c <= 4; ++c) EXPECT_TRUE(u_.returns.TD_CopyExists(7, c)) << c;
  EXPECT_LT(calls, 20);

  calls = 0;
  F().RegisterFormCalc(4, [&](int, int copy, int line) {
    ++calls;
    F().Put_Long(4, copy, line, F().Get_Long(4, copy, line) + 1);
    F().Run_FormCalc(1, 4, copy, line);  // asks for itself again
  });
  Calc(4, 1, 6);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(F().Get_Long(4, 1, 6), 2);
}

// The phase-3 units stop in the program's own pause box: the box joins the
// window stack of the console units the program hands over (here one with
// two windows open, as the program's background and title), on that
// console's screen, and nothing is drawn on any other screen.
TEST(Phase3FormUnitsTest, TheStopShowsItsPauseBoxInTheProgramsWindowStack) {
  testsupport::TaxUnits u(testing::VepForms());
  ASSERT_TRUE(u.Init());

  host::Screen program_screen;
  console::Video video(program_screen, u.runtime);
  struct SeenAtKey : host::ScriptedKeys {
    std::function<void()> on_read;
    host::Key ReadKey() override {
      on_read();
      return host::ScriptedKeys::ReadKey();
    }
  } keys;
  console::Keyboard keyboard(keys);
  console::PauseDevice pause(video, keyboard);
  console::Attributes attributes(console::Edition::kVep, program_screen.colour);
  console::MessageBoxes boxes(video, keyboard, attributes, console::Edition::kVep);
  video.OpenWindow(0, 0, 80, 25, 0x1F, console::kStylePlain);
  video.OpenWindow(1, 1, 77, 3, 0x1F, console::kStyleFrameShadow);

  host::Screen other_screen;
  host::NullDisplay display;
  host::ScriptedKeys other_keys;
  host::Platform platform{other_screen, display, other_keys, u.dos, u.runtime, {}};
  const std::vector<uint8_t> blank_screen(other_screen.data(), other_screen.data() + 2 * host::Screen::kCells);

  int windows_at_key = 0;
  std::string shown;
  keys.on_read = [&] {
    windows_at_key = video.WindowCount();
    for (int y = 0; y < host::Screen::kRows; ++y) shown += program_screen.RowText(y) + "\n";
  };
  keys.Push(0x1C0D);
  Phase3FormUnits(platform)(u.fields, pause, boxes);
  ASSERT_TRUE(u.fields.Open_TD(u.File("SYSFRM.PR0"), taxdata::kSystemFormsMode));
  // A custom printer code that is not hexadecimal: message 277, which a
  // store without a message file cannot show.
  u.fields.Put_Mark(8, 1, 8, 'X');
  u.fields.Put_Long(8, 1, 39, 6);
  u.fields.Put_Text(8, 1, 10, "1b 2d-00");
  int code = 0;
  try {
    for (int line = 1; line < 40; ++line) u.fields.Run_FormCalc(1, 8, 1, line);
  } catch (const host::ProgramExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 1);
  EXPECT_EQ(windows_at_key, 3);
  EXPECT_NE(shown.find("Pause"), std::string::npos) << shown;
  EXPECT_NE(shown.find(std::string(MsgU::kCompressedTooBig)), std::string::npos) << shown;
  EXPECT_EQ(video.WindowCount(), 2);  // the box was closed before the end
  EXPECT_TRUE(std::equal(blank_screen.begin(), blank_screen.end(), other_screen.data()));
}

}  // namespace
}  // namespace calc
