// The transfer parameter as phases 2 and 3 take it apart. Phase 2 accepts
// exactly two commas and gives each non-empty part a directory end; phase 3
// takes any parameter, splits one of two commas as phase 2 does and names
// the same target as phase 2, however it was typed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "handover/transferfmt.h"

namespace {

// A directory of 255 characters has no room left for its backslash (the
// strings hold at most 255), as in the tax programs.
bool EndsAsDirectory(const std::string& s) {
  return s.empty() || s.back() == '\\' || s.back() == ':' || s.size() >= 255;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view p(reinterpret_cast<const char*>(data), size);
  const handover::TransferCommas commas = handover::FindTransferCommas(p);
  fuzz::Check(commas.count >= 0 && static_cast<size_t>(commas.count) <= p.size(), "comma count");
  if (commas.first) fuzz::Check(p[commas.first - 1] == ',', "first comma position");
  if (commas.second) fuzz::Check(commas.second > commas.first && p[commas.second - 1] == ',', "second comma position");

  handover::TransferDirectories dirs;
  const bool ok = handover::ParseTransferParameter(p, handover::CommaRule::kExactlyTwo, &dirs);
  if (ok) {
    fuzz::Check(p.empty() || commas.count == 2, "phase 2 takes exactly two commas");
    fuzz::Check(EndsAsDirectory(dirs.program) && EndsAsDirectory(dirs.source) && EndsAsDirectory(dirs.target),
                "phase 2 directories end as directories");
  } else {
    fuzz::Check(commas.count != 2, "phase 2 accepts every parameter with two commas");
  }
  handover::TransferDirectories d3;
  fuzz::Check(handover::ParseTransferParameter(p, handover::CommaRule::kFirstTwo, &d3),
              "phase 3 takes every parameter");
  if (ok) fuzz::Check(d3 == dirs, "phases 2 and 3 split a parameter of two commas alike");

  // Round trip of three comma-free parts, cut from the input.
  const size_t a = size / 3, b = 2 * size / 3;
  std::string parts[3] = {std::string(p.substr(0, a)), std::string(p.substr(a, b - a)), std::string(p.substr(b))};
  for (std::string& s : parts) std::erase(s, ',');
  const std::string built = handover::BuildTransferParameter(parts[0], parts[1], parts[2]);
  fuzz::Check(built.size() <= 255, "a built parameter keeps at most 255 characters");
  if (parts[0].size() + parts[1].size() + parts[2].size() + 2 <= 255) {
    // Both phases name the same target, however it was typed.
    handover::TransferDirectories d2, received;
    fuzz::Check(handover::ParseTransferParameter(built, handover::CommaRule::kExactlyTwo, &d2),
                "phase 2 takes a built parameter");
    handover::ParseTransferParameter(built, handover::CommaRule::kFirstTwo, &received);
    fuzz::Check(received.target == d2.target, "phases 2 and 3 receive the same target");
  }
  return 0;
}
