// Terminal input bytes through the key decoder. Every step uses at least
// one byte once told no more will come and never more than it was given;
// a stream decoded in pieces (the way reads from a terminal cut it, the
// cut points taken from the input) gives the same keys as decoded whole.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/keydecode.h"

namespace {

std::vector<host::Key> DecodeAll(host::KeyDecoder& d) {
  std::vector<host::Key> keys;
  host::Key k;
  while (d.Next(&k, true)) keys.push_back(k);
  return keys;
}

bool Same(const std::vector<host::Key>& a, const std::vector<host::Key>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].word != b[i].word || a[i].flags != b[i].flags) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // First byte: the piece length for the cut stream (1..16).
  const size_t piece = 1 + (data[0] & 15);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  for (size_t at = 0; at < bytes.size();) {
    const host::DecodeStep step = host::DecodeKeyBytes(bytes.substr(at), true);
    fuzz::Check(step.used > 0, "a final step consumes bytes");
    fuzz::Check(step.used <= bytes.size() - at, "a step stays inside its bytes");
    const host::DecodeStep partial = host::DecodeKeyBytes(bytes.substr(at), false);
    fuzz::Check(partial.used <= bytes.size() - at, "a step stays inside its bytes");
    at += step.used;
  }

  host::KeyDecoder whole;
  whole.Feed(bytes);
  const std::vector<host::Key> expected = DecodeAll(whole);
  fuzz::Check(!whole.HasPending(), "a final decode leaves nothing held");

  host::KeyDecoder cut;
  std::vector<host::Key> got;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    cut.Feed(bytes.substr(at, piece));
    host::Key k;
    while (cut.Next(&k, false)) got.push_back(k);
  }
  const std::vector<host::Key> rest = DecodeAll(cut);
  got.insert(got.end(), rest.begin(), rest.end());
  fuzz::Check(Same(got, expected), "a stream cut in pieces decodes as the whole");
  return 0;
}
