/*
 * Sets up the units over the temporary directory and then writes the layout's dictionary there, so
 * its files are in place before Init opens them.
 */
#include "testsupport/taxunits.h"

namespace testsupport {

TaxUnits::TaxUnits(const DictionaryLayout& layout, host::Dos* dos_override)
    : edition(layout.edition),
      dos(dos_override ? *dos_override : own_dos),
      units(edition, dos, runtime, console, dir.path() + "/") {
  runtime.CaptureOutput(true);
  WriteDictionary(layout, dir);
}

bool TaxUnits::Init() {
  return units.Open(taxdata::StartupStep::kBlockStore, taxdata::StartupStep::kDataIndex) ==
         taxdata::StartupStep::kNone;
}

}  // namespace testsupport
