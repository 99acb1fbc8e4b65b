// The form calculation units of VEP forms 1 to 8 behind Run_FormCalc, and
// their registration with the field access. Each unit computes the rule of
// one line of one copy of its form (mode 1, the only mode issued) and
// writes the result through the ordinary put operations, so a write that
// creates a copy starts that copy's initial calculations. Units keep no
// state between calls. This unit owns the accessors bound to a unit's form
// and copy (FormLines), the 32-bit wrapping helpers, and the small units of
// forms 3 to 7; forms 1, 2 and 8 have units of their own.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "calc/msgu.h"
#include "console/msgbox.h"
#include "console/pause.h"
#include "host/platform.h"
#include "host/real6.h"
#include "taxdata/fieldaccess.h"

namespace calc {

// 32-bit additions and subtractions wrap, as the forms' amounts do.
inline int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
// max(v, 0).
inline int32_t NotBelowZero(int32_t v) { return v > 0 ? v : 0; }

// The accessors of a unit: the field access operations on the unit's form
// and the copy it was called with, always in the order (form, copy, line).
class FormLines {
 public:
  FormLines(taxdata::FieldAccess& fields, int form, int copy) : f_(fields), form_(form), copy_(copy) {}

  int32_t Amount(int line) { return f_.Get_Long(form_, copy_, line); }
  char Mark(int line) { return f_.Get_Mark(form_, copy_, line); }
  bool Ticked(int line) { return Mark(line) == 'X'; }
  std::string Text(int line) { return f_.Get_Text(form_, copy_, line); }
  int32_t Sum(int first, int last) { return f_.Sum_Lines(form_, copy_, first, last); }
  int32_t SumStep(int first, int last, int step) { return f_.Sum_LineStep(form_, copy_, first, last, step); }

  void PutAmount(int line, int32_t value) { f_.Put_Long(form_, copy_, line, value); }
  void PutMark(int line, char value) { f_.Put_Mark(form_, copy_, line, value); }
  void PutText(int line, std::string_view text) { f_.Put_Text(form_, copy_, line, text); }
  void PutReal(int line, const host::Real6& value) { f_.Put_Real(form_, copy_, line, value); }

  taxdata::FieldAccess& fields() { return f_; }
  int form() const { return form_; }
  int copy() const { return copy_; }

 private:
  taxdata::FieldAccess& f_;
  int form_, copy_;
};

// The small units. Mode 1 calculates `line` of `copy`; other modes and
// lines without a rule do nothing.
void CalcForm3(taxdata::FieldAccess& fields, int mode, int copy, int line);
void CalcForm4(taxdata::FieldAccess& fields, int mode, int copy, int line);
void CalcForm5(taxdata::FieldAccess& fields, int mode, int copy, int line);
void CalcForm6(taxdata::FieldAccess& fields, int mode, int copy, int line);
void CalcForm7(taxdata::FieldAccess& fields, int mode, int copy, int line);

// The rate of form 6 line 13 (15, 28, 33 or 0) for a taxable amount and a
// filing status (low 16 bits compared).
int MarginalRate(int32_t amount, int32_t status);

// Registers CalcForm1 .. CalcForm8 with the field access. `messages` (used
// by form 8) must outlive the registration.
void RegisterFormUnits(taxdata::FieldAccess& fields, MsgU& messages);

// Called by a program once its tax data units stand, before the first file
// is opened, to register the form calculation units with the field access.
// The units report through the program's own pause device and message
// boxes, so that their boxes join the program's one window stack.
using FormUnitsHook = std::function<void(taxdata::FieldAccess& fields, console::PauseDevice& pause,
                                         console::MessageBoxes& boxes)>;

// The form units of the phase-3 program, as its hook (Asc2Vep(platform,
// Phase3FormUnits)). Their message store has no message file; its stop
// shows its line in the program's own pause box (given to the hook) and
// ends the program through the platform's run time.
FormUnitsHook Phase3FormUnits(host::Platform& platform);

}  // namespace calc
