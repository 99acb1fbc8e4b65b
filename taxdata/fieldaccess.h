// Field value access: open and close a tax data file and get or put one
// field addressed by (form, copy, line). Linked fields resolve to their
// base field (copy lowered to the base form's maximum copies), copies are
// created on demand, new copies and newly opened returns run the form
// calculations, and every change is reported to the recalculation index.
// Form calculation units register themselves per form number; a form
// without a registered unit has no calculations (as every form has in the
// ZUB edition). Owns the registry of form calculations and the guard that
// keeps calculations from recursing without end.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console/edition.h"
#include "host/dos.h"
#include "host/real6.h"
#include "taxdata/dictionary.h"
#include "taxdata/recalc.h"
#include "taxdata/returnstore.h"

namespace taxdata {

// A form's calculation entry: (mode, copy, line).
using FormCalc = std::function<void(int mode, int copy, int line)>;

class FieldAccess {
 public:
  // Deepest nesting of form calculations (a calculation's write that creates
  // a copy starts the calculations of that copy, and so on).
  static constexpr int kMaxCalcDepth = 32;

  FieldAccess(console::Edition edition, Dictionary& dictionary, ReturnStore& store, Recalc& recalc,
              host::Dos& dos);
  FieldAccess(const FieldAccess&) = delete;
  FieldAccess& operator=(const FieldAccess&) = delete;

  // Registers (or, with an empty handler, removes) the calculation entry of
  // a form. Ignored in the ZUB edition, whose calculation entry is empty.
  void RegisterFormCalc(int form, FormCalc handler);

  bool Open_TD(std::string_view name, TaxFileMode mode);
  bool Close_TD(std::string_view name, TaxFileMode mode);
  // A scratch copy of a saved file (ReturnStore::LastSaved) opened from
  // memory, as Open_TD opens the file, and dropped unsaved by Drop_TD.
  bool Open_TD_Copy(std::string_view name, TaxFileMode mode, const std::vector<uint8_t>& bytes);
  // The file at `name` opened from `bytes` already read whole from it (the
  // file `id`), as Open_TD opens it; Close_TD saves it as usual.
  bool Open_TD_Read(std::string_view name, TaxFileMode mode, std::vector<uint8_t> bytes,
                    const host::FileIdentity& id);
  bool Drop_TD(TaxFileMode mode);

  void Put_Long(int form, int copy, int line, int32_t value);
  void Put_Real(int form, int copy, int line, const host::Real6& value);
  void Put_Mark(int form, int copy, int line, char value);
  // Trims blanks from both ends; a text longer than width - 1 characters is
  // cut so that its length byte matches the stored characters.
  void Put_Text(int form, int copy, int line, std::string_view text);

  // Copy 0 sums the copies 1..Form_MaxCopies(form).
  int32_t Get_Long(int form, int copy, int line);
  // The 6-byte real of the field; copy 0 adds the copies' reals.
  host::Real6 Get_Real(int form, int copy, int line);
  // Copy 0 is taken as 1.
  char Get_Mark(int form, int copy, int line);
  std::string Get_Text(int form, int copy, int line);

  int32_t Sum_Lines(int form, int copy, int first, int last);
  // Lines first, first + step, ... up to last; the first line always counts.
  // A step below 1 counts the first line alone.
  int32_t Sum_LineStep(int form, int copy, int first, int last, int step);

  // Common paths; `src` holds max(4, width) bytes of the addressed line,
  // `dest` must hold 256 bytes (zero beyond the value).
  void Put_Field(int form, int copy, int line, const uint8_t* src);
  void Get_Field(int form, int copy, int line, uint8_t* dest);

  void Init_CopyLines(int form, int copy);
  void Run_FormCalc(int mode, int form, int copy, int line);

  Dictionary& dictionary() { return dict_; }
  ReturnStore& store() { return store_; }
  Recalc& recalc() { return recalc_; }
  console::Edition edition() const { return edition_; }

 private:
  // The calculations and first-copy set-up that follow an open.
  bool Opened(TaxFileMode mode, bool fresh);
  void PutValue(int form, int copy, int line, const uint8_t* src, bool text);

  console::Edition edition_;
  Dictionary& dict_;
  ReturnStore& store_;
  Recalc& recalc_;
  host::Dos& dos_;
  std::map<int, FormCalc> calcs_;
  struct Active {
    int form, copy, line;
  };
  std::vector<Active> active_;
};

}  // namespace taxdata
