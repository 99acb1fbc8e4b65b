// What the preparer has to do about the values of a ZUB return that no
// transferred value carries: the values of forms and copies the transfer
// reads nothing from (all but copy 1 of ZUB forms 1040, A and BASIC), the
// values the VEP return holds as written (the same text or amount on any
// of its lines), and the rest, to re-enter. Owns these rules and the index
// of a VEP return's values they look in.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "handover/report.h"

namespace taxdata {
class Dictionary;
class ReturnStore;
struct DecodedField;
}  // namespace taxdata

namespace handover {

// Whether the transfer reads values from this copy of this ZUB form.
bool TransferReadsFrom(std::string_view form_name, int copy);

// The texts and amounts of a VEP return, each with the first line it
// stands on. A text counts with at least two characters, compared whole
// with blanks at the ends and the case of ASCII letters ignored; an amount
// with a magnitude of at least 10 (a real when it is a whole number); a
// mark never.
class VepValues {
 public:
  // The values of every form copy of the open return of `store`.
  void Read(taxdata::ReturnStore& store, const taxdata::Dictionary& dictionary);
  void Add(int form, int copy, int line, const taxdata::DecodedField& field);
  // Where a left-behind value, as the report prints it (a quoted text, a
  // quoted mark, a whole number or a real), stands; false when nowhere.
  bool Find(std::string_view printed, FoundValue* where) const;

 private:
  struct Place {
    int form, copy, line;
  };
  std::unordered_map<std::string, Place> texts_;
  std::unordered_map<int64_t, Place> amounts_;
};

// Divides a return's left-behind values, in their order: not carried, and
// to re-enter until FindInVep has looked for them.
LeftBehind DivideLeftBehind(std::vector<NamedValue> values);
// Moves the values to re-enter that `vep` holds to also_in_vep.
void FindInVep(const VepValues& vep, LeftBehind* left);

}  // namespace handover
