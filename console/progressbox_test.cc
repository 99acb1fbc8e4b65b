#include "console/progressbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/attributes.h"
#include "console/video.h"
#include "host/display.h"
#include "host/runtime.h"
#include "host/screen.h"

namespace console {
namespace {

using Fill = ProgressBox::Fill;

// A screen of dots under one box of each kind: phase 2's (ZUB colours,
// filled from the last step) and phase 3's (VEP colours, one cell a step).
class ProgressBoxTest : public testing::Test {
 protected:
  ProgressBoxTest()
      : video_(screen_, runtime_),
        zub_attributes_(Edition::kZub, true),
        vep_attributes_(Edition::kVep, true),
        phase2_(video_, zub_attributes_, Fill::kFromLastStep),
        phase3_(video_, vep_attributes_, Fill::kCell) {
    for (int y = 0; y < host::Screen::kRows; ++y)
      for (int x = 0; x < host::Screen::kCols; ++x) screen_.Set(x, y, '.', 0x07);
  }

  // The bar's inner cells (columns 28..49 of row 10) as '#' shaded, '.' not.
  std::string Bar() const {
    std::string s;
    for (int x = 28; x < 50; ++x) s += screen_.Char(x, 10) == 0xB1 ? '#' : '.';
    return s;
  }
  std::string TitleRow() const { return screen_.RowText(8).substr(27, 25); }

  host::Screen screen_;
  host::Runtime runtime_;
  Video video_;
  Attributes zub_attributes_;
  Attributes vep_attributes_;
  ProgressBox phase2_;
  ProgressBox phase3_;
};

// Both kinds draw the same box in their table's progress colours.
TEST_F(ProgressBoxTest, OpenDrawsTitleAndEmptyBarCloseRestoresTheScreen) {
  for (bool vep : {false, true}) {
    SCOPED_TRACE(vep ? "phase 3" : "phase 2");
    ProgressBox& box = vep ? phase3_ : phase2_;
    box.Open("Transferring 12345678.9US");
    EXPECT_EQ(video_.WindowCount(), 1);
    const AttributeSet set = (vep ? vep_attributes_ : zub_attributes_).AttributeGroup(kGroupProgress);
    EXPECT_EQ(TitleRow(), "Transferring 12345678.9US");  // exactly 25 characters: no padding
    EXPECT_EQ(screen_.Attr(27, 8), set[0]);
    EXPECT_EQ(screen_.Attr(30, 10), set[0]);
    EXPECT_EQ(screen_.RowText(9).substr(27, 24), "\xDA" + std::string(22, '\xC4') + "\xBF");
    EXPECT_EQ(screen_.RowText(10).substr(27, 24), "\xB3" + std::string(22, ' ') + "\xB3");
    EXPECT_EQ(screen_.RowText(11).substr(27, 24), "\xC0" + std::string(22, '\xC4') + "\xD9");
    EXPECT_EQ(screen_.Char(25, 7), 0xD5);  // frame around the interior
    EXPECT_EQ(Bar(), std::string(22, '.'));
    box.Step(7);
    EXPECT_EQ(screen_.Char(35, 10), 0xB1);
    box.Close();
    EXPECT_EQ(video_.WindowCount(), 0);
    for (int y = 0; y < host::Screen::kRows; ++y)
      EXPECT_EQ(screen_.RowText(y), std::string(80, '.')) << "row " << y;
  }
}

TEST_F(ProgressBoxTest, ShortTitleIsCentredInTwentyFiveColumns) {
  phase3_.Open("Transferring 1234.5US");
  // 21 characters: 2 blanks left, 2 right.
  EXPECT_EQ(TitleRow(), "  Transferring 1234.5US  ");
  phase2_.Open("T");
  EXPECT_EQ(TitleRow(), std::string(12, ' ') + "T" + std::string(12, ' '));
}

TEST_F(ProgressBoxTest, PhaseTwoStepsFillTheBarFromTheLastStep) {
  phase2_.Open("Transferring 12345678.3US");
  phase2_.Step(1);
  EXPECT_EQ(Bar(), "##" + std::string(20, '.'));
  phase2_.Step(5);
  EXPECT_EQ(Bar(), std::string(6, '#') + std::string(16, '.'));
  for (int s : {6, 8, 10, 12, 14, 16, 18, 21}) phase2_.Step(s);
  EXPECT_EQ(Bar(), std::string(22, '#'));
  EXPECT_EQ(phase2_.last_step(), 21);

  // The next return's box starts empty, with an empty title.
  phase2_.Open("");
  phase2_.Step(0);
  EXPECT_EQ(Bar(), std::string(22, '.'));
  EXPECT_EQ(TitleRow(), std::string(25, ' '));
  EXPECT_EQ(phase2_.last_step(), 0);
}

TEST_F(ProgressBoxTest, PhaseTwoStepBelowTheLastDrawsNothing) {
  phase2_.Open("T");
  phase2_.Step(10);
  const std::string before = Bar();
  phase2_.Step(3);
  EXPECT_EQ(Bar(), before);
  EXPECT_EQ(phase2_.last_step(), 3);
}

TEST_F(ProgressBoxTest, PhaseThreeStepShadesItsOneCell) {
  phase3_.Open("T");
  phase3_.Step(1);
  EXPECT_EQ(Bar(), ".#" + std::string(20, '.'));
  phase3_.Step(4);  // the cells between are left as they are
  EXPECT_EQ(Bar(), ".#..#" + std::string(17, '.'));
  phase3_.Step(2);
  EXPECT_EQ(Bar(), ".##.#" + std::string(17, '.'));
}

// A terminal that takes every screen it is offered: the title row of each.
struct SendingDisplay : host::NullDisplay {
  explicit SendingDisplay(const host::Screen& s) : screen(s) {}
  void MaybeFlush() override { titles.push_back(screen.RowText(8).substr(27, 25)); }
  const host::Screen& screen;
  std::vector<std::string> titles;
};

// Between two returns phase 2 draws an empty box with an empty title; the
// screen is offered to the terminal only once the next return's name is
// drawn, so a screen sent during the work always names a return.
TEST_F(ProgressBoxTest, AnUntitledBoxIsNotSentUntilTheNextTitle) {
  SendingDisplay display(screen_);
  ProgressBox box(video_, zub_attributes_, Fill::kFromLastStep, &display);
  for (const char* name : {"Transferring 11111111.1US", "Transferring 22222222.2US"}) {
    box.Open(name);
    box.Step(1);
    box.Step(21);
    box.Open("");
    box.Step(0);
  }
  EXPECT_EQ(display.titles, (std::vector<std::string>{"Transferring 11111111.1US", "Transferring 11111111.1US",
                                                      "Transferring 22222222.2US", "Transferring 22222222.2US"}));
}

}  // namespace
}  // namespace console
