/*
 * Probes small shell scripts, and one path with no file, in a temporary directory. A table holds
 * the expected kind and code for each, and together the rows reach every ProbeResult kind. The
 * wording of Why is checked on results built by hand, so no child runs for it.
 */
#include "host/probe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "testsupport/tempdir.h"

namespace host {
namespace {

TEST(ProbeProgram, AnswersOnlyWithExitCodeZeroInTime) {
  testsupport::TempDir tmp("probe");
  ASSERT_TRUE(tmp.ok());
  struct Case {
    const char* name;
    const char* script;  // nullptr: no program there
    ProbeResult::Kind kind;
    // A timeout leaves the code at its default 0; the 15 is SIGTERM, which that script sends to
    // itself.
    int code;
  } const cases[] = {
      {"answers", "#!/bin/sh\n[ \"$1\" = --version ] && exit 0\nexit 9\n", ProbeResult::kExited, 0},
      {"fails", "#!/bin/sh\nexit 3\n", ProbeResult::kExited, 3},
      {"missing interpreter", "#!/no/such/interpreter\n", ProbeResult::kNotStarted, ENOENT},
      {"no program", nullptr, ProbeResult::kNotStarted, ENOENT},
      {"hangs", "#!/bin/sh\nexec sleep 30\n", ProbeResult::kTimedOut, 0},
      {"killed", "#!/bin/sh\nkill -TERM $$\n", ProbeResult::kSignalled, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path p = tmp.File(std::string("prog_") + std::to_string(&c - cases));
    // With no script nothing is created at the path, and the spawn itself fails with ENOENT.
    if (c.script != nullptr) {
      testsupport::WriteFile(p, c.script);
      // Without the execute bit the scripts could not be started at all.
      std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    }
    // A generous limit where the answer comes; a short one where it never does.
    const ProbeResult r = ProbeProgram(p.string(), "--version", c.kind == ProbeResult::kTimedOut ? 1 : 30);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.answered(), c.kind == ProbeResult::kExited && c.code == 0);
  }
  EXPECT_EQ((ProbeResult{ProbeResult::kTimedOut, 0}).Why(10), "no answer within 10 seconds");
  EXPECT_EQ((ProbeResult{ProbeResult::kExited, 2}).Why(10), "exit code 2");
}

}  // namespace
}  // namespace host
