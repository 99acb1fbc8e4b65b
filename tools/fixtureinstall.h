// The program directories of the test installations: the ZUB product's
// dictionary, group and recalculation files, "TaxOfs.us0" and the
// system-forms file "TaxSys.us0"; the VEP product's dictionary,
// "COORD.pr0", "INDEX.pr0", "LIST.pr0" and "SysFrm.pr0".
#pragma once
#include "tools/fixture.h"

namespace tools {

// Program directories (the same bytes on every call).
FileSet ZubProgramFiles();
FileSet VepProgramFiles();

}  // namespace tools
