// Saved VEP tax data files: the loader of the VEP edition of the tax data
// units. The first part of the input is a return, opened after the
// generated system-forms file as phase 3 does; a second part, when given,
// is a system-forms file opened in mode 1 instead.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/tax_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzz::SplitParts(data, size, 2);
  const console::Edition vep = console::Edition::kVep;
  if (parts.size() == 1) {
    const std::string sys = fuzz::ScratchFile("SYSFRM.DAT");
    const fuzz::Bytes generated = fuzz::ProgramFileBytes(vep, "SysFrm.pr0");
    fuzz::WriteHostFile(sys, std::string_view(reinterpret_cast<const char*>(generated.data()), generated.size()));
    const fuzz::TaxFileCase c{vep, taxdata::kReturnMode, fuzz::ScratchFile("FUZZRET1.1PR"), sys};
    fuzz::RunTaxFileCase(c, parts[0]);
  } else {
    const fuzz::TaxFileCase c{vep, taxdata::kSystemFormsMode, fuzz::ScratchFile("SYSFRM.DAT"), ""};
    fuzz::RunTaxFileCase(c, parts[1]);
  }
  return 0;
}
