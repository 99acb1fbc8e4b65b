// Compressed message and help texts: the splay-tree expansion of any bytes
// (it must stay inside its source and destination, whatever the length
// word claims) and the round trip of the encoder.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "taxdata/splay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> src(data, size);
  taxdata::SplayCoder coder;
  const uint16_t n = taxdata::SplayCoder::Expanded_Length(src);
  // A destination cut short by the input's last byte, to test the bound.
  const size_t cap = size ? std::min<size_t>(n, data[size - 1] * 64u + n / 2) : n;
  std::vector<uint8_t> dest(cap);
  bool complete = true;
  size_t produced = 0;
  coder.Expand_Text(src, dest, &complete, &produced);
  fuzz::Check(produced <= dest.size(), "expansion stays inside the destination");
  if (cap < n) fuzz::Check(!complete, "a short destination is not a complete expansion");

  // The same coder reused: texts are independent.
  std::vector<uint8_t> packed = coder.Compress_Text(src);
  std::vector<uint8_t> back(taxdata::SplayCoder::Expanded_Length(packed));
  complete = false;
  coder.Expand_Text(packed, back, &complete, &produced);
  fuzz::Check(complete, "an encoded text expands completely");
  const size_t kept = std::min<size_t>(size, 65535);
  fuzz::Check(back.size() == kept && std::equal(back.begin(), back.end(), data), "an encoded text expands to itself");
  return 0;
}
