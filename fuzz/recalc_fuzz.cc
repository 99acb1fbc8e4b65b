// The recalculation index files: ZUB "TaxOfs.us0", "TaxCrd.us0",
// "TaxIndx.us0", "TaxList.us0"; VEP "COORD.pr0", "INDEX.pr0", "LIST.pr0"
// (dependency lists read while values are written). The first input byte
// picks the edition ('V' VEP, anything else ZUB); the parts after it are
// the files in that order. An index that loads must then take a mark of
// every field of the generated dictionary without a fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "host/dos.h"
#include "host/runtime.h"
#include "taxdata/blockstore.h"
#include "taxdata/dictionary.h"
#include "taxdata/recalc.h"
#include "tools/dump.h"

namespace {

constexpr std::string_view kZubNames[] = {"TaxOfs.us0", "TaxCrd.us0", "TaxIndx.us0", "TaxList.us0"};
constexpr std::string_view kVepNames[] = {"COORD.pr0", "INDEX.pr0", "LIST.pr0"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const console::Edition edition = data[0] == 'V' ? console::Edition::kVep : console::Edition::kZub;
  static const std::string zub_dir = fuzz::ProgramDir(console::Edition::kZub, "rc-");
  static const std::string vep_dir = fuzz::ProgramDir(console::Edition::kVep, "rc-");
  const bool vep = edition == console::Edition::kVep;
  const std::string& dir = vep ? vep_dir : zub_dir;
  const size_t files = vep ? 3 : 4;
  const auto parts = fuzz::SplitParts(data + 1, size - 1, files);
  for (size_t i = 0; i < files; ++i) {
    const std::string path = dir + std::string(vep ? kVepNames[i] : kZubNames[i]);
    if (i < parts.size()) fuzz::WriteHostFile(path, parts[i]);
    else fuzz::RemoveHostFile(path);
  }
  tools::TaxDataSession s(edition, host::HostDos(), dir);
  std::string error;
  if (!s.Open(&error)) return 0;
  // The session reaches the index only through the field access.
  taxdata::Recalc& rc = s.fields().recalc();
  taxdata::Dictionary& d = s.dictionary();
  // Every operation may search all keys (up to 9841): a budget of them
  // keeps one input under a second, spread over the forms.
  int budget = 1500;
  try {
    for (int form = 0; form <= d.FormCount() + 1 && budget > 0; ++form) {
      const int lines = d.Form_Lines(form);
      for (int line = 0; line <= lines + 1 && line <= 400; line += 1 + line / 8) {
        (void)rc.RC_FieldIndex(form, line);
        rc.RC_MarkField(form, line);
        rc.RC_MarkDependents(form, line);
        budget -= 3;
      }
      if (form % 16 == 0) {
        rc.RC_MarkForm(form);
        budget -= lines;
      }
    }
    rc.RC_MarkAll();
    const int bits = vep ? taxdata::Recalc::kVepDirtyBytes * 8 : rc.FieldCount();
    fuzz::Check(rc.MarkedCount() <= bits, "marks stay within the mark bits");
  } catch (const host::ProgramExit&) {
    // The fatal stops (wrong-sized offset file, run-time errors) end cleanly.
  }
  return 0;
}
