// Saved ZUB returns: the loader of the ZUB edition of the tax data units
// (header check, form and copy blocks, item descriptors against the
// dictionary) and the compact save that rewrites every transferred return.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/tax_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::TaxFileCase c{console::Edition::kZub, taxdata::kReturnMode, fuzz::ScratchFile("FUZZRET1.1US"), ""};
  fuzz::RunTaxFileCase(c, std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
