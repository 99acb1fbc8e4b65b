// The two editions of the shared units: ZUB (in transfer and Zub2Asc) and
// VEP (in Asc2Vep). Units that differ by edition take it as a parameter.
#pragma once

namespace console {

enum class Edition { kZub, kVep };

constexpr bool IsVep(Edition e) { return e == Edition::kVep; }

}  // namespace console
