// The form dictionary files of both editions (TaxInfo records, the data
// index with its form and item descriptors, group numbers and coordinates,
// the initial-calculation list, the group table). The first input byte
// picks the edition ('V' VEP, anything else ZUB); the parts after it are
// the six files in that order (a missing part: the file is absent). A
// dictionary that loads must then carry a generated return through open,
// reads, writes and save without a fault.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "host/dos.h"
#include "tools/dump.h"
#include "tools/fixturereturns.h"

namespace {

void Exercise(tools::TaxDataSession& s, console::Edition edition, const std::string& dir) {
  std::string error;
  const bool vep = edition == console::Edition::kVep;
  const std::string ret = fuzz::ScratchFile(vep ? "DICTRET1.1PR" : "DICTRET1.1US");
  fuzz::RemoveHostFile(ret);
  fuzz::RemoveHostFile(taxdata::ReturnStore::WorkName(ret));
  fuzz::RemoveHostFile(taxdata::ReturnStore::TempName(ret));
  if (!vep) {
    const tools::GeneratedReturn r = tools::ZubReturn(1, 0);
    fuzz::WriteHostFile(ret, std::string_view(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size()));
  }
  // A VEP return that does not exist is created, as phase 3 does.
  if (!s.OpenFile(ret, taxdata::kReturnMode, &error)) return;
  taxdata::FieldAccess& f = s.fields();
  taxdata::Dictionary& d = s.dictionary();
  // A budget of field operations keeps one input under a second: copy 0
  // sums every copy the dictionary allows and a new copy of a form that is
  // recalculated whole marks every line, or every calculated one (a search
  // of the recalculation keys each), both slow by nature on line and copy
  // counts of 65535.
  int budget = 1000;
  try {
    for (int form = 1; form <= d.FormCount(); ++form) {
      const int lines = std::min<int>(d.Form_Lines(form), 400);
      // A new copy marks the whole form, or each of its calculated lines.
      const int cost = lines + d.Form_Lines(form);
      if (cost > budget) continue;
      budget -= cost;
      for (int line = 1; line <= lines; ++line) {
        (void)f.Get_Long(form, 1, line);
        (void)f.Get_Text(form, 1, line);
        if (s.store().ModeOf(form) == 0) f.Put_Long(form, 1, line, line);
      }
    }
  } catch (const host::ProgramExit&) {
    return;  // a fatal stop of the units is a clean end
  }
  s.CloseFile(ret, taxdata::kReturnMode, &error);
  (void)dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const console::Edition edition = data[0] == 'V' ? console::Edition::kVep : console::Edition::kZub;
  static const std::string zub_dir = fuzz::ProgramDir(console::Edition::kZub, "dict-");
  static const std::string vep_dir = fuzz::ProgramDir(console::Edition::kVep, "dict-");
  const bool vep = edition == console::Edition::kVep;
  const std::string& dir = vep ? vep_dir : zub_dir;
  constexpr size_t kParts = std::size(fuzz::kDictionaryParts);
  const auto parts = fuzz::SplitParts(data + 1, size - 1, kParts);
  for (size_t i = 0; i < kParts; ++i) {
    const std::string path = dir + std::string(taxdata::DictionaryFileName(edition, fuzz::kDictionaryParts[i]));
    if (i < parts.size()) fuzz::WriteHostFile(path, parts[i]);
    else fuzz::RemoveHostFile(path);
  }
  tools::TaxDataSession s(edition, host::HostDos(), dir);
  std::string error;
  if (s.Open(&error)) Exercise(s, edition, dir);
  return 0;
}
