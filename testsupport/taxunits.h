// All tax data units of one edition over one temporary directory that
// holds the dictionary of a layout, reporting to a recording console: the
// fixture of the tax data tests.
#pragma once
#include <string>
#include <string_view>

#include "console/edition.h"
#include "host/dos.h"
#include "host/runtime.h"
#include "taxdata/blockstore.h"
#include "taxdata/dictionary.h"
#include "taxdata/fieldaccess.h"
#include "taxdata/recalc.h"
#include "taxdata/returnstore.h"
#include "taxdata/session.h"
#include "testsupport/dictlayout.h"
#include "testsupport/recordingconsole.h"
#include "testsupport/tempdir.h"

namespace testsupport {

// All tax data units of one edition over one temporary directory.
struct TaxUnits {
  explicit TaxUnits(const DictionaryLayout& layout, host::Dos* dos_override = nullptr);

  // The start-up sequence of the converters; false at the first failure.
  bool Init();
  std::string File(std::string_view name) const { return dir.File(name); }

  console::Edition edition;
  TempDir dir;
  host::Dos own_dos;
  host::Dos& dos;
  host::Runtime runtime;
  RecordingConsole console;
  taxdata::TaxDataUnits units;
  taxdata::BlockStore& store = units.blocks;
  taxdata::Dictionary& dict = units.dictionary;
  taxdata::Recalc& recalc = units.recalc;
  taxdata::ReturnStore& returns = units.returns;
  taxdata::FieldAccess& fields = units.fields;
};

}  // namespace testsupport
