#include "calc/form1calc.h"

#include <gtest/gtest.h>

#include "calc/calc_testing.h"
#include "taxdata/taxcalc.h"

namespace calc {
namespace {

class Form1 : public testing::CalcBench {};

TEST_F(Form1, CapitalLossIsLimited) {
  const std::pair<int32_t, int32_t> cases[] = {{-2999, -2999}, {-3000, 0}, {-3001, 0}, {0, 0}, {4500, 4500}};
  for (auto [sum, want] : cases) {
    Amounts(1, {{21, sum - 1}, {22, 0}, {23, 1}});
    EXPECT_EQ(CalcAmount(1, 24), want) << sum;
  }
}

TEST_F(Form1, TotalIncomeAddsItsSixteenLines) {
  Amounts(1, {{46, 100}, {25, 100}});
  EXPECT_EQ(CalcAmount(1, 48), 200);
  // Lines outside the list (12, 15, 47) do not count.
  Amounts(1, {{12, 5}, {15, 5}, {47, 5}, {10, 1000}, {11, 1}, {13, 1}, {14, 1}, {17, 1}, {20, 1},
              {24, 1}, {26, 1}, {28, 1}, {30, 1}, {36, 1}, {40, 1}, {43, 1}, {45, 1}});
  EXPECT_EQ(CalcAmount(1, 48), 100 + 100 + 1000 + 13);
}

TEST_F(Form1, StandardDeduction) {
  struct Case {
    int32_t status, boxes;
    bool spouse_itemizes;
    int32_t want;
  };
  const Case cases[] = {
      {2, 2, false, 6750}, {1, 1, false, 4050}, {2, 0, true, 0},     {1, 4, true, 0},
      {3, 1, false, 3375}, {4, 2, false, 6350}, {5, 0, false, 5450}, {0, 3, false, 0},
      {6, 2, false, 1300},   // any other status: no base, 650 per box
      {257, 1, false, 800},    // no base row for 257; its low byte 1 gives 800
      {65537, 1, false, 4050},  // the low 16 bits choose the row
      {65536, 1, false, 650},  // not 0 as a whole value
  };
  for (const Case& c : cases) {
    Amounts(1, {{117, c.status}, {64, c.boxes}});
    Tick(1, {66}, c.spouse_itemizes ? 'X' : ' ');
    EXPECT_EQ(CalcAmount(1, 67), c.want) << c.status << " " << c.boxes;
  }
}

TEST_F(Form1, DeductionTakenIsTheLarger) {
  const std::tuple<int32_t, int32_t, int32_t> cases[] = {{5000, 5000, 5000}, {4000, 5000, 5000}, {6000, 5000, 6000}};
  for (auto [l77, l67, want] : cases) {
    Amounts(1, {{77, l77}, {67, l67}});
    EXPECT_EQ(CalcAmount(1, 78), want);
  }
}

TEST_F(Form1, SpouseExemption) {
  // Marks 2 and 3 (joint, separate): 1 for joint, 0 without either, and a
  // user's value stays when only separate is ticked.
  Amounts(1, {{7, 5}});
  Tick(1, {3});
  EXPECT_EQ(CalcAmount(1, 7), 5);
  Tick(1, {2});
  EXPECT_EQ(CalcAmount(1, 7), 1);
  Tick(1, {2, 3}, ' ');
  EXPECT_EQ(CalcAmount(1, 7), 0);
}

TEST_F(Form1, ExemptionsForTheTax) {
  const std::tuple<int32_t, int32_t, int32_t, int32_t> cases[] = {
      {3, 0, 2, 3}, {3, 1, 2, 2}, {1, 0, 2, 2}, {2, 0, 4, 4}};
  for (auto [status, l7, l9, want] : cases) {
    Amounts(1, {{117, status}, {7, l7}, {9, l9}});
    EXPECT_EQ(CalcAmount(1, 115), want) << status << " " << l7;
  }
}

TEST_F(Form1, MinimumTaxExemptionByMarks) {
  struct Case {
    std::initializer_list<int> marks;
    int32_t l124, l125;
  };
  const Case cases[] = {
      {{2}, 40000, 150000}, {{5}, 40000, 150000}, {{3}, 20000, 75000}, {{1}, 30000, 112500},
      {{4}, 30000, 112500}, {{1, 2}, 30000, 112500},  // mark 1 is tested after 2 and wins
      {{3, 5}, 20000, 75000}, {{}, 777, 888},          // none ticked: unchanged
  };
  for (const Case& c : cases) {
    Tick(1, {1, 2, 3, 4, 5}, ' ');
    Tick(1, c.marks);
    Amounts(1, {{124, 777}, {125, 888}});
    EXPECT_EQ(CalcAmount(1, 124), c.l124);
    EXPECT_EQ(CalcAmount(1, 125), c.l125);
  }
}

TEST_F(Form1, NearestOfRealProducts) {
  const std::pair<int32_t, int32_t> l120[] = {{25, 3}, {24, 2}, {0, 0}, {-25, -3}, {15, 2}};
  for (auto [f3, want] : l120) {
    F().Put_Long(3, 1, 72, f3);
    EXPECT_EQ(CalcAmount(1, 120), want) << f3;
  }
  F().Put_Long(3, 2, 72, 10);  // all copies of form 3 count
  F().Put_Long(3, 1, 72, 15);
  EXPECT_EQ(CalcAmount(1, 120), 3);  // nearest(2.5)
  const std::pair<int32_t, int32_t> l127[] = {{2, 1}, {1, 0}, {6, 2}, {0, 0}, {-8, 0}, {100001, 25000}};
  for (auto [l126, want] : l127) {
    Amounts(1, {{126, l126}});
    EXPECT_EQ(CalcAmount(1, 127), want) << l126;
  }
  const std::pair<int32_t, int32_t> l130[] = {{100, 21}, {50, 11}, {-1, 0}, {0, 0}};
  for (auto [l129, want] : l130) {
    Amounts(1, {{129, l129}});
    EXPECT_EQ(CalcAmount(1, 130), want) << l129;
  }
}

TEST_F(Form1, RealConstantsHaveTheirStoredForm) {
  using Bytes = std::vector<uint8_t>;
  const std::pair<double, Bytes> cases[] = {{0.1, {0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}},
                                            {0.25, {0x7F, 0x00, 0x00, 0x00, 0x00, 0x00}},
                                            {0.21, {0x7E, 0xA4, 0x70, 0x3D, 0x0A, 0x57}}};
  for (const auto& [v, want] : cases) {
    uint8_t b[6];
    taxdata::RealOf(v).ToBytes(b);
    EXPECT_EQ(Bytes(b, b + 6), want) << v;
  }
}

TEST_F(Form1, RefundAndAmountOwed) {
  // Line 112 takes line 110 only when it is smaller.
  Amounts(1, {{110, 500}, {112, 200}});
  EXPECT_EQ(CalcAmount(1, 112), 200);
  Amounts(1, {{110, 100}});
  EXPECT_EQ(CalcAmount(1, 112), 100);
  Amounts(1, {{109, 3000}, {100, 2500}, {114, 100}, {112, 0}});
  EXPECT_EQ(CalcAmount(1, 110), 400);
  EXPECT_EQ(CalcAmount(1, 111), 400);
  EXPECT_EQ(CalcAmount(1, 113), 0);
  Amounts(1, {{109, 1000}});
  EXPECT_EQ(CalcAmount(1, 110), 0);
  EXPECT_EQ(CalcAmount(1, 111), 0);
  EXPECT_EQ(CalcAmount(1, 113), 1600);
}

TEST_F(Form1, FilingStatusIsTheFirstTickedMark) {
  EXPECT_EQ(CalcAmount(1, 117), 0);
  Tick(1, {4, 2});
  EXPECT_EQ(CalcAmount(1, 117), 2);
  EXPECT_EQ(CalcAmount(1, 134), 2);
}

TEST_F(Form1, TaxFromTheTableAmount) {
  // 30000 taxable, single: the table prices 30025 -> 2782.50 + 11475 x 0.28.
  Amounts(1, {{81, 30000}, {117, 1}, {115, 1}});
  EXPECT_EQ(CalcAmount(1, 82), 5996);
  // Joint, above the table: the schedule itself, 4642.50 + 29050 x 0.28.
  Amounts(1, {{81, 60000}, {117, 2}, {115, 2}});
  EXPECT_EQ(CalcAmount(1, 82), 12777);
  Amounts(1, {{81, 0}});
  EXPECT_EQ(CalcAmount(1, 82), 0);  // the table's 2 dollars are taxed at 15 %: 0.30
}

TEST_F(Form1, NamesFromForm2) {
  Texts(2, {{52, "ELBA KOLT"}, {55, "ELBA & MIRA KOLT"}, {54, "ALBANY NY 12207"}});
  Amounts(1, {{117, 2}});
  EXPECT_EQ(CalcText(1, 116), "ELBA & MIRA KOLT");
  Amounts(1, {{117, 1}});
  EXPECT_EQ(CalcText(1, 116), "ELBA KOLT");
  EXPECT_EQ(CalcText(1, 118), "ELBA KOLT");
  EXPECT_EQ(CalcText(1, 119), "ALBANY NY 12207");
}

// Full passes over the lines in ascending order: a single filer with
// wages, interest and the standard deduction. A pass reads lines that come
// later in it with their values from before the pass: the first pass
// computes the deduction and the tax with filing status 0, the second the
// minimum tax line 94 from the first pass's lines 132 and 133; the third
// is stable.
TEST_F(Form1, FullPassesSingleFiler) {
  Tick(1, {1});
  Amounts(1, {{10, 30000}, {11, 500}, {59, 30500}, {101, 4000}});
  auto pass = [&] {
    for (int line = 1; line <= 133; ++line) Calc(1, 1, line);
  };
  pass();
  EXPECT_EQ(F().Get_Long(1, 1, 117), 1);
  EXPECT_EQ(F().Get_Long(1, 1, 9), 1);  // line 6 set, spouse 0
  EXPECT_EQ(F().Get_Long(1, 1, 48), 30500);
  EXPECT_EQ(F().Get_Long(1, 1, 67), 0);
  EXPECT_EQ(F().Get_Long(1, 1, 82), 0);
  pass();
  EXPECT_EQ(F().Get_Long(1, 1, 67), 3250);
  EXPECT_EQ(F().Get_Long(1, 1, 78), 3250);
  EXPECT_EQ(F().Get_Long(1, 1, 81), 30500 - 3250 - 2050);
  EXPECT_EQ(F().Get_Long(1, 1, 94), 105);  // 21 % of 500 from the first pass
  pass();
  const int32_t tax = taxdata::Tax_FromSchedule(taxdata::Tax_TableAmount(25200), 1, 1);
  EXPECT_EQ(tax, 4652);  // 25225: 2782.50 + 6675 x 0.28
  EXPECT_EQ(F().Get_Long(1, 1, 82), tax);
  EXPECT_EQ(F().Get_Long(1, 1, 94), 0);
  EXPECT_EQ(F().Get_Long(1, 1, 111), 0);
  EXPECT_EQ(F().Get_Long(1, 1, 113), tax - 4000);
}

}  // namespace
}  // namespace calc
