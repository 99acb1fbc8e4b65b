#include "console/progressbox.h"

#include <gtest/gtest.h>

#include <string>

#include "console/attributes.h"
#include "console/video.h"
#include "host/runtime.h"
#include "host/screen.h"

namespace console {
namespace {

class ProgressBoxTest : public testing::Test {
 protected:
  ProgressBoxTest()
      : video_(screen_, runtime_), attributes_(console::Edition::kZub, true), window_(video_, attributes_, ProgressBox::Fill::kFromLastStep) {}

  // The bar's inner cells (columns 28..49 of row 10) as '#' shaded, '.' not.
  std::string Bar() const {
    std::string s;
    for (int x = 28; x < 50; ++x) s += screen_.Char(x, 10) == 0xB1 ? '#' : '.';
    return s;
  }
  std::string TitleRow() const {
    std::string s;
    for (int x = 27; x < 52; ++x) s += static_cast<char>(screen_.Char(x, 8));
    return s;
  }

  host::Screen screen_;
  host::Runtime runtime_;
  console::Video video_;
  console::Attributes attributes_;
  ProgressBox window_;
};

TEST_F(ProgressBoxTest, StepsFillTheBarFromTheLastStep) {
  window_.Open("Transferring 12345678.3US");
  EXPECT_EQ(TitleRow(), "Transferring 12345678.3US");  // exactly 25 characters
  EXPECT_EQ(screen_.Char(27, 9), 0xDA);
  EXPECT_EQ(screen_.Char(50, 11), 0xD9);
  EXPECT_EQ(Bar(), std::string(22, '.'));
  const uint8_t attr = attributes_.AttributeGroup(console::kGroupProgress)[0];
  EXPECT_EQ(screen_.Attr(30, 10), attr);

  window_.Step(1);
  EXPECT_EQ(Bar(), "##" + std::string(20, '.'));
  window_.Step(5);
  EXPECT_EQ(Bar(), std::string(6, '#') + std::string(16, '.'));
  for (int s : {6, 8, 10, 12, 14, 16, 18, 21}) window_.Step(s);
  EXPECT_EQ(Bar(), std::string(22, '#'));
  EXPECT_EQ(window_.last_step(), 21);

  // The next return's window starts empty, with an empty title.
  window_.Open("");
  window_.Step(0);
  EXPECT_EQ(Bar(), std::string(22, '.'));
  EXPECT_EQ(TitleRow(), std::string(25, ' '));
  EXPECT_EQ(window_.last_step(), 0);
}

TEST_F(ProgressBoxTest, AStepBelowTheLastDrawsNothing) {
  window_.Open("T");
  window_.Step(10);
  const std::string before = Bar();
  window_.Step(3);
  EXPECT_EQ(Bar(), before);
  EXPECT_EQ(window_.last_step(), 3);
  EXPECT_EQ(TitleRow(), std::string(12, ' ') + "T" + std::string(12, ' '));
}

}  // namespace
}  // namespace console
