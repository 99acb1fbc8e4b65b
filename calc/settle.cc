/*
 * Repeats the form calculations until the stored values stop changing. RecalcUntilSettled compares
 * a Snapshot taken before each RunFullPass with one taken after it, and stops at the first equal
 * pair or at the pass limit. Both walk forms, copies and lines in the same rising order.
 */
#include "calc/settle.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace calc {

void RunFullPass(taxdata::FieldAccess& fields) {
  taxdata::Dictionary& dict = fields.dictionary();
  taxdata::ReturnStore& store = fields.store();
  for (int form = 1; form <= dict.FormCount(); ++form) {
    const int copies = dict.Form_MaxCopies(form);
    const int lines = dict.Form_Lines(form);
    for (int copy = 1; copy <= copies; ++copy) {
      if (!store.TD_CopyExists(form, copy)) continue;
      for (int line = 1; line <= lines - 1; ++line) fields.Run_FormCalc(1, form, copy, line);
    }
  }
}

namespace {

// Every stored value of the open file, copy by copy, with the copies that
// exist: two equal snapshots mean that a pass changed nothing.
std::vector<uint8_t> Snapshot(taxdata::FieldAccess& fields) {
  taxdata::Dictionary& dict = fields.dictionary();
  taxdata::ReturnStore& store = fields.store();
  std::vector<uint8_t> out;
  uint8_t buf[256];
  for (int form = 1; form <= dict.FormCount(); ++form)
    for (int copy = 1; copy <= dict.Form_MaxCopies(form); ++copy) {
      const bool exists = store.TD_CopyExists(form, copy);
      // The marker byte makes a copy that appears or vanishes during a pass count as a change.
      out.push_back(exists ? 1 : 0);
      if (!exists) continue;
      for (int line = 1; line <= dict.Form_Lines(form); ++line) {
        // At least 4 bytes are kept per line, even for a narrower field, so bytes the read leaves
        // alone must not hold remains of the previous line.
        std::fill(std::begin(buf), std::end(buf), uint8_t{0});
        const int width = store.TD_ReadField(form, copy, line, buf);
        out.insert(out.end(), buf, buf + std::max(4, width));
      }
    }
  return out;
}

}  // namespace

int RecalcUntilSettled(taxdata::FieldAccess& fields, int max_passes, bool* settled) {
  *settled = false;
  std::vector<uint8_t> before = Snapshot(fields);
  int passes = 0;
  // The confirming pass counts too: values that last change in pass 2 give a result of 3. With
  // max_passes 0 nothing runs and *settled stays false.
  while (passes < max_passes) {
    RunFullPass(fields);
    ++passes;
    std::vector<uint8_t> after = Snapshot(fields);
    if (after == before) {
      *settled = true;
      break;
    }
    before = std::move(after);
  }
  return passes;
}

}  // namespace calc
