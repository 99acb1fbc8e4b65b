// Generated ZUB returns: any number of saved returns with realistic
// content, the same bytes for the same seed and index on every platform,
// and returns with values the transfer drops.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/fixture.h"

namespace tools {

// Summary of one generated return (what a test compares against).
struct ReturnSummary {
  int filing_status = 1;  // 1 single .. 5 widow(er)
  bool schedule_a = false;
  int schedule_a_copies = 0;
  int w2_copies = 0;
  std::string first_name, last_name, spouse_first, spouse_last;
  int32_t wages = 0;
};

struct GeneratedReturn {
  std::string name;  // "12345678.1US"
  std::vector<uint8_t> bytes;
  ReturnSummary summary;
};

// Return `index` (0-based) of the set for `seed`; the same seed and index
// always give the same name and bytes.
GeneratedReturn ZubReturn(uint64_t seed, int index);
// The content of that return before it is saved.
TaxFileBuilder ZubReturnContent(uint64_t seed, int index, ReturnSummary* summary);

// Return `index` of the set for `seed` with values that the tax program
// never saves and the load or the rewrite loses, beside its usual content
// (the name is the same as ZubReturn's, the values the transfer keeps too):
// a form block of an unknown form id (now in the middle of the chain, now
// the last block), an item of an unknown line id, a text saved wider than
// its line, a value saved under a linked member line (BASIC line 7), a
// system-form block (SETUP), a W2 copy block numbered beyond its slots and
// a form block listing more copies than its form has; also a value under a
// calculated line, which is never counted. `*dropped` is the number of
// non-zero values so lost (each once).
GeneratedReturn ZubReturnWithExtras(uint64_t seed, int index, int* dropped);

// Damaged returns, what a broken disk or copy leaves of a saved return:
// cut short (its first half), empty (no bytes), count0 (the form count
// before the forms reads 0) and garbage (random bytes of its length).
enum class DamageKind { kCut, kEmpty, kCountZero, kGarbage };
inline constexpr int kDamageKinds = 4;
// "cut", "empty", "count0", "garbage".
const char* DamageKindName(DamageKind kind);
// The kind of damaged return `n` (0-based) of a set: one of each in turn.
DamageKind NthDamageKind(uint64_t n);
// Return `index` of the set for `seed` (its name, the same bytes for the
// same arguments) damaged as `kind`.
GeneratedReturn DamagedZubReturn(uint64_t seed, int index, DamageKind kind);

}  // namespace tools
