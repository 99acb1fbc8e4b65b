/*
 * Computes single lines of forms 3 to 7 and plugs the calculations of forms 1 to 8 into the field
 * access. A calculation starts when Run_FormCalc reaches the registered callback, which passes
 * mode, copy and line to the form's function; that function reads its inputs from the field access
 * and writes its result back there. Nothing is cached in between, so a line built from other lines
 * sees whatever they hold at that moment.
 */
#include "calc/calcunits.h"

#include <cstdlib>

#include "calc/form1calc.h"
#include "calc/form2calc.h"
#include "calc/form8calc.h"
#include "console/msgbox.h"
#include "console/pause.h"
#include "console/utility.h"
#include "taxdata/taxcalc.h"

namespace calc {

namespace {
constexpr int kForm1 = 1;
constexpr char kTicked = 'X';
constexpr char kBlank = ' ';
}  // namespace

void CalcForm3(taxdata::FieldAccess& fields, int mode, int copy, int line) {
  if (mode != 1) return;
  FormLines f(fields, 3, copy);
  // Each of these lines follows the mark on the line before it: without
  // the tick the line is cleared, with it the line is left alone.
  switch (line) {
    // The match is exact: a lowercase 'x' or a null mark clears the line just as a blank does.
    case 20: case 27: case 31: case 33:
      if (f.Mark(line - 1) != kTicked) f.PutAmount(line, 0);
      break;
    case 35: case 40: case 44: case 46:
      if (f.Mark(line - 1) != kTicked) f.PutMark(line, kBlank);
      break;
    case 77:
      f.PutAmount(77, 1);
      break;
    default:
      break;
  }
}

void CalcForm4(taxdata::FieldAccess& fields, int mode, int copy, int line) {
  if (mode != 1 || line != 6) return;
  FormLines(fields, 4, copy).PutAmount(6, 1);
}

void CalcForm5(taxdata::FieldAccess& fields, int mode, int copy, int line) {
  if (mode != 1 || line != 3) return;
  FormLines f(fields, 5, copy);
  // A text of spaces alone counts as absent: "   " gives 0, " Title " gives 1.
  f.PutAmount(3, console::TrimSpaces(f.Text(1)).empty() ? 0 : 1);
}

int MarginalRate(int32_t amount, int32_t status) {
  if (amount <= 0) return 0;
  int32_t first = 0, second = 0;
  // Only the low 16 bits select the case, so 65537 is handled as status 1. Both limits are
  // inclusive: for status 1, 18550 gives 15, 18551 gives 28 and 44901 gives 33.
  switch (static_cast<uint16_t>(status)) {
    case 1: first = 18550; second = 44900; break;
    case 2: case 5: first = 30950; second = 74850; break;
    case 3: first = 15475; second = 37425; break;
    case 4: first = 24850; second = 64200; break;
    default: return 0;
  }
  if (amount <= first) return 15;
  if (amount <= second) return 28;
  return 33;
}

void CalcForm6(taxdata::FieldAccess& fields, int mode, int copy, int line) {
  if (mode != 1) return;
  FormLines f(fields, 6, copy);
  switch (line) {
    case 6: f.PutAmount(6, fields.Get_Long(kForm1, 0, 78)); break;
    case 11: f.PutAmount(11, fields.Get_Long(kForm1, 0, 111)); break;
    case 12: f.PutAmount(12, fields.Get_Long(kForm1, 0, 113)); break;
    case 13: f.PutReal(13, taxdata::RealOfLong(MarginalRate(f.Amount(8), f.Amount(14)))); break;
    case 15: {
      const int32_t l3 = f.Amount(3);
      // Widened before negating, because INT32_MIN has no positive 32-bit counterpart. The sum
      // stays in 64 bits and wraps once at the end: 2147483648 + 1 is stored as -2147483647.
      const int64_t magnitude = l3 < 0 ? -static_cast<int64_t>(l3) : l3;
      f.PutAmount(15, Wrap(int64_t{f.Amount(12)} + f.Amount(11) + f.Amount(4) + magnitude));
      break;
    }
    default:
      break;
  }
}

void CalcForm7(taxdata::FieldAccess& fields, int mode, int copy, int line) {
  if (mode != 1) return;
  FormLines f(fields, 7, copy);
  switch (line) {
    case 1: {
      // Only the low byte is tested: 258 becomes 2 and stays stored as 258, while -1 becomes 255
      // and is replaced by 1.
      const uint8_t method = static_cast<uint8_t>(f.Amount(1));
      if (method < 1 || method > 3) f.PutAmount(1, 1);
      break;
    }
    case 2: case 3: case 4: {
      // Copy 1's value spreads to every third line after it in this copy.
      const int32_t v = fields.Get_Long(7, 1, line);
      for (int target = line + 3; target <= 16; target += 3) f.PutAmount(target, v);
      break;
    }
    case 17:
      f.PutAmount(17, 1);
      break;
    default:
      break;
  }
}

void RegisterFormUnits(taxdata::FieldAccess& fields, MsgU& messages) {
  taxdata::FieldAccess* f = &fields;
  fields.RegisterFormCalc(1, [f](int m, int c, int l) { CalcForm1(*f, m, c, l); });
  fields.RegisterFormCalc(2, [f](int m, int c, int l) { CalcForm2(*f, m, c, l); });
  fields.RegisterFormCalc(3, [f](int m, int c, int l) { CalcForm3(*f, m, c, l); });
  fields.RegisterFormCalc(4, [f](int m, int c, int l) { CalcForm4(*f, m, c, l); });
  fields.RegisterFormCalc(5, [f](int m, int c, int l) { CalcForm5(*f, m, c, l); });
  fields.RegisterFormCalc(6, [f](int m, int c, int l) { CalcForm6(*f, m, c, l); });
  fields.RegisterFormCalc(7, [f](int m, int c, int l) { CalcForm7(*f, m, c, l); });
  MsgU* msg = &messages;
  fields.RegisterFormCalc(8, [f, msg](int m, int c, int l) { CalcForm8(*f, *msg, m, c, l); });
}

namespace {

// The phase-3 message store. It has no message file, so its only use is
// the stop: the "Pause" box of the program's pause device, a key, and the
// end of the program.
struct Phase3Messages {
  // `messages` is built on `console`, so `console` must stay declared first.
  Phase3Messages(console::PauseDevice& pause, console::MessageBoxes& boxes, host::Runtime& runtime)
      : console(pause, boxes), messages(console, runtime) {}
  ConsoleMessages console;
  MsgU messages;
};

}  // namespace

FormUnitsHook Phase3FormUnits(host::Platform& platform) {
  host::Runtime* runtime = &platform.runtime;
  return [runtime](taxdata::FieldAccess& fields, console::PauseDevice& pause, console::MessageBoxes& boxes) {
    auto units = std::make_shared<Phase3Messages>(pause, boxes, *runtime);
    // This gives form 8 a bare pointer into `units`, which would dangle once the hook returns; the
    // second registration of form 8 replaces it with one that shares ownership.
    RegisterFormUnits(fields, units->messages);
    // The registration keeps the message store alive with the field access.
    fields.RegisterFormCalc(8, [&fields, units](int m, int c, int l) {
      CalcForm8(fields, units->messages, m, c, l);
    });
  };
}

}  // namespace calc
