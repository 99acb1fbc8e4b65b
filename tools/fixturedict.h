// The two fixture dictionaries: the forms, lines, links and initial
// calculations of the ZUB and of the VEP product as the test installations
// describe them (built once, the same on every call).
#pragma once
#include "tools/fixture.h"

namespace tools {

const FixtureDictionary& ZubDictionary();
const FixtureDictionary& VepDictionary();

}  // namespace tools
