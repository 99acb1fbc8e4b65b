// The form rules of the VEP test installation: for each line a rule
// computes, the lines it reads. The dependency index of the VEP program
// directory ("INDEX.pr0", "LIST.pr0") is built from them.
#pragma once
#include <vector>

#include "tools/fixture.h"

namespace tools {

// One rule line and the lines it reads, as (line, form) coordinates.
struct FormRule {
  FixtureCoord out;
  std::vector<FixtureCoord> in;
};

std::vector<FormRule> VepRules();

}  // namespace tools
