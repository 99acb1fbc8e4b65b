/*
 * Calculates one line of form 1 per call: CalcForm1 picks the rule by line number, reads other
 * lines through FormLines and stores the result on the same form. A rule takes its inputs as they
 * are stored at that moment and does not calculate them first. Since some rules read
 * higher-numbered lines (67 and 82 read 117), one ascending pass is not enough and the caller must
 * repeat passes until the values settle. Sums are formed in 64 bits and wrapped to 32 bits when
 * stored.
 */
#include "calc/form1calc.h"

#include "calc/calcunits.h"
#include "taxdata/taxcalc.h"

namespace calc {

namespace {

constexpr int kForm = 1;
constexpr int kTaxpayerForm = 2;
constexpr int kDeductionForm = 3;
constexpr int32_t kExemptionAmount = 2050;
constexpr int32_t kCapitalLossLimit = -3000;

// Filing status marks 1..5 (single, joint, separate, head of household,
// widow(er)) and the marks of line 64.
constexpr int kAgeBlindMarks[] = {62, 60, 63, 61};

// The minimum-tax amounts by filing status mark, tested in the order of
// the marks below, the last ticked one winning.
struct MarkAmount {
  int mark;
  int32_t exemption, phase_out;
};
constexpr MarkAmount kMinimumTax[] = {
    {2, 40000, 150000}, {5, 40000, 150000}, {3, 20000, 75000}, {1, 30000, 112500}, {4, 30000, 112500},
};

// nearest(amount x factor), the product formed in 6-byte reals.
int32_t NearestOfProduct(int32_t amount, double factor) {
  // Halves go away from zero: 25 x 0.1 = 2.5 gives 3, and -25 gives -3.
  return taxdata::RealRound(taxdata::RealMul(taxdata::RealOfLong(amount), taxdata::RealOf(factor)));
}

// Copy 0 asks for the total over the copies of form 3: 10 in one copy and 15 in another count as
// 25.
int32_t F3(taxdata::FieldAccess& f, int line) { return f.Get_Long(kDeductionForm, 0, line); }

}  // namespace

int32_t StandardDeduction(int32_t status, int32_t boxes) {
  int32_t base = 0;
  // The base looks at the low 16 bits, the zero test below at the whole value and the box rate at
  // the low 8 bits. Status 257 therefore has no base but 800 per box, while status 4 with 2 boxes
  // gives 4750 + 2 x 800 = 6350.
  switch (static_cast<uint16_t>(status)) {
    case 1: base = 3250; break;
    case 2: base = 5450; break;
    case 3: base = 2725; break;
    case 4: base = 4750; break;
    case 5: base = 5450; break;
    default: base = 0; break;
  }
  int32_t per_box = 0;
  if (status != 0) {
    const uint8_t low = static_cast<uint8_t>(status);
    per_box = (low == 1 || low == 4) ? 800 : 650;
  }
  return Wrap(static_cast<int64_t>(boxes) * per_box + base);
}

void CalcForm1(taxdata::FieldAccess& fields, int mode, int copy, int line) {
  if (mode != 1) return;
  FormLines f(fields, kForm, copy);
  auto L = [&](int l) -> int64_t { return f.Amount(l); };
  auto put = [&](int64_t v) { f.PutAmount(line, Wrap(v)); };
  // Wraps before clamping, so a difference that overflows 32 bits is judged by its wrapped sign.
  auto put_max0 = [&](int64_t v) { f.PutAmount(line, NotBelowZero(Wrap(v))); };

  switch (line) {
    case 6:
      if (L(6) != 1) put(1);
      break;
    case 7:
      if (f.Ticked(2)) put(1);
      else if (!f.Ticked(3)) put(0);
      break;  // only mark 3 ticked: the entered value stays
    case 9: put(L(8) + L(7) + L(6)); break;
    case 17: put(L(16) + L(15)); break;
    case 20: put(L(19) + L(18)); break;
    case 24: {
      const int32_t s = Wrap(L(23) + L(22) + L(21));
      put(s > kCapitalLossLimit ? s : 0);
      break;
    }
    case 31: {
      const int32_t s = Wrap(int64_t{F3(fields, 66)} + F3(fields, 70));
      // A zero or negative total is not stored; the line then keeps its present value.
      if (s > 0) put(s);
      break;
    }
    case 36: put(L(35) + L(34) + L(33) + L(32) + L(31)); break;
    case 37:
      if (L(37) == 0) put(L(36));
      break;
    case 40: put(L(39) + L(38)); break;
    case 43: put(L(41) - L(42)); break;
    case 48: {
      int64_t s = 0;
      for (int l : {46, 45, 43, 40, 36, 30, 28, 26, 25, 24, 20, 17, 14, 13, 11, 10}) s += L(l);
      put(s);
      break;
    }
    case 57: put(f.Sum(49, 56)); break;
    case 58: put(L(48) - L(57)); break;
    case 64: {
      int n = 0;
      for (int m : kAgeBlindMarks) n += f.Ticked(m) ? 1 : 0;
      put(n);
      break;
    }
    case 67:
      put(f.Ticked(66) ? 0 : StandardDeduction(f.Amount(117), f.Amount(64)));
      break;
    case 77: put(f.Sum(68, 76)); break;
    case 78: put(L(77) >= L(67) ? L(77) : L(67)); break;
    case 79: put_max0(L(59) - L(78)); break;
    case 80: put(L(9) * kExemptionAmount); break;
    case 81: put_max0(L(79) - L(80)); break;
    case 82:
      put(taxdata::Tax_FromSchedule(taxdata::Tax_TableAmount(f.Amount(81)), f.Amount(117), f.Amount(115)));
      break;
    case 84: put(L(83) + L(82)); break;
    case 91: put(f.Sum(85, 90)); break;
    case 92: put_max0(L(84) - L(91)); break;
    case 94: put_max0(L(132) - L(133)); break;
    case 100: put(f.Sum(92, 99)); break;
    case 102:
      put(int64_t{fields.Get_Long(kTaxpayerForm, 0, 32)} + fields.Get_Long(kTaxpayerForm, 0, 30));
      break;
    case 109: put(f.Sum(101, 108)); break;
    case 110: put_max0(int64_t{Wrap(L(109) - L(100))} - L(114)); break;
    case 111: put_max0(L(110) - L(112)); break;
    case 112:
      if (L(110) < L(112)) put(L(110));
      break;
    case 113: put_max0(int64_t{Wrap(L(100) + L(114))} - L(109)); break;
    case 115: put(L(117) == 3 && L(7) == 0 ? L(9) + 1 : L(9)); break;
    case 116:
      f.PutText(116, fields.Get_Text(kTaxpayerForm, 0, L(117) == 2 ? 55 : 52));
      break;
    case 117: {
      int status = 0;
      // Counts down so that the lowest ticked mark is assigned last and wins: 2 and 4 ticked give
      // 2.
      for (int m = 5; m >= 1; --m)
        if (f.Ticked(m)) status = m;
      put(status);
      break;
    }
    case 118: f.PutText(118, fields.Get_Text(kTaxpayerForm, 0, 52)); break;
    case 119: f.PutText(119, fields.Get_Text(kTaxpayerForm, 0, 54)); break;
    case 120: put(NearestOfProduct(F3(fields, 72), 0.1)); break;
    case 121: {
      int64_t s = int64_t{L(120)} + F3(fields, 63) + F3(fields, 61) + F3(fields, 58) + L(14);
      // A tie takes the second branch, as the comparison is strict.
      if (L(67) > L(77)) s += L(67) + L(81);
      else s += L(72) + L(69) + L(76) + L(68) + L(80) + L(81);
      put(s);
      break;
    }
    case 122: put_max0(int64_t{F3(fields, 62)} - F3(fields, 63)); break;
    case 123: put_max0(L(121) - L(122)); break;
    case 124:
    case 125: {
      bool any = false;
      int32_t v = 0;
      for (const MarkAmount& m : kMinimumTax)
        if (f.Ticked(m.mark)) {
          any = true;
          v = line == 124 ? m.exemption : m.phase_out;
        }
      if (any) put(v);
      break;
    }
    case 126: put_max0(L(123) - L(125)); break;
    case 127: put(L(126) > 0 ? NearestOfProduct(f.Amount(126), 0.25) : 0); break;
    case 128: put_max0(L(124) - L(127)); break;
    case 129: put_max0(L(123) - L(128)); break;
    case 130: put(L(129) > 0 ? NearestOfProduct(f.Amount(129), 0.21) : 0); break;
    case 132: put_max0(L(130) - L(131)); break;
    case 133: put_max0(L(82) - L(87)); break;
    case 134: put(L(117)); break;
    default:
      break;
  }
}

}  // namespace calc
