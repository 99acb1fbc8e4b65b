#include "testsupport/taxunits.h"

namespace testsupport {

TaxUnits::TaxUnits(const DictionaryLayout& layout, host::Dos* dos_override)
    : edition(layout.edition),
      dos(dos_override ? *dos_override : own_dos),
      store(edition, dos, runtime, console),
      dict(edition, store, console),
      recalc(edition, store, dict, dos, runtime, console,
             taxdata::RecalcFiles::Default(edition, dir.path() + "/")),
      returns(edition, store, dict, recalc, dos, runtime, console),
      fields(edition, dict, returns, recalc, dos) {
  runtime.CaptureOutput(true);
  WriteDictionary(layout, dir);
}

bool TaxUnits::Init() {
  return taxdata::RunStartup({store, recalc, dict}, taxdata::DictionaryPathsIn(edition, dir.path() + "/"),
                             taxdata::StartupStep::kBlockStore, taxdata::StartupStep::kDataIndex) ==
         taxdata::StartupStep::kNone;
}

}  // namespace testsupport
