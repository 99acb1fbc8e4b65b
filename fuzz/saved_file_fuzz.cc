// The codec of the saved tax data file (taxdata/filecodec), on its own: the
// decoder, with and without the ZUB dictionary and in both readings of the
// end, reads nothing outside its input (the sanitizers see to that), keeps
// every position it names inside the bytes where reading past the end is
// damage, and what it decodes re-encodes to the same bytes for every file
// the encoder wrote.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/tax_file.h"
#include "taxdata/filecodec.h"

namespace {

using taxdata::DecodedFile;
using taxdata::PastEnd;

void CheckInside(std::span<const uint8_t> bytes, const DecodedFile& d) {
  for (const auto& [from, to] : d.read) fuzz::Check(from < to && to <= bytes.size(), "a read lies inside the bytes");
  for (const taxdata::DecodedItem& it : d.items)
    fuzz::Check(it.value + it.saved.width <= bytes.size(), "a value lies inside the bytes");
}

// The bytes of a file the encoder wrote decode to what encodes to them.
void CheckRoundTrip(const std::vector<uint8_t>& encoded, const taxdata::Dictionary* dict, DecodedFile* d) {
  taxdata::DecodeSavedFile(encoded, dict, 0, PastEnd::kDamage, d);
  fuzz::Check(d->complete, "a file the encoder wrote decodes whole");
  fuzz::Check(taxdata::FirstUnread(encoded, *d) == -1, "a file the encoder wrote is read to its end");
  fuzz::Check(taxdata::EncodeSavedFile(d->header, taxdata::SavedForms(encoded, *d)) == encoded,
              "what the decoder reads of an encoded file encodes to the same bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tools::TaxDataSession* session = [] {
    auto* s = new tools::TaxDataSession(console::Edition::kZub, host::HostDos(), fuzz::ProgramDir(console::Edition::kZub));
    std::string error;
    fuzz::Check(s->Open(&error), "the generated dictionary opens");
    return s;
  }();
  static DecodedFile d;
  const std::span<const uint8_t> bytes(data, size);
  const taxdata::Dictionary* dict = &session->dictionary();
  for (int mode : {0, 1}) {
    taxdata::DecodeSavedFile(bytes, dict, mode, PastEnd::kZeros, &d);
    taxdata::DecodeSavedFile(bytes, dict, mode, PastEnd::kDamage, &d);
    CheckInside(bytes, d);
  }
  taxdata::DecodeSavedFile(bytes, nullptr, -1, PastEnd::kDamage, &d);
  CheckInside(bytes, d);
  const std::vector<uint8_t> encoded = taxdata::EncodeSavedFile(d.header, taxdata::SavedForms(bytes, d));
  CheckRoundTrip(encoded, nullptr, &d);
  CheckRoundTrip(encoded, dict, &d);
  return 0;
}
