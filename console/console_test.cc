/*
 * Runs whole program lifetimes over a temporary current directory and checks what the exit
 * sequence leaves behind. Each run builds a rig, constructs a Console over it and then runs the
 * exit actions by hand; whether the options file exists afterwards tells if the options were
 * saved. The rig has to outlive both the Console and the exit actions, because they work on its
 * members.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "console/fileops_testing.h"
#include "host/display.h"
#include "host/keys.h"

namespace console {
namespace {

using testing::TempCwd;
namespace fs = std::filesystem;

// The platform is declared last because its initialiser uses the members above it.
struct ProgramRig {
  ProgramRig() { runtime.CaptureOutput(true); }
  host::Screen screen;
  host::NullDisplay display;
  host::ScriptedKeys keys;
  host::Dos dos;
  host::Runtime runtime;
  host::Platform platform{screen, display, keys, dos, runtime, {}};
};

struct HandOverCase {
  Program program;
  Edition edition;
  bool hand_over;
  bool options_saved;
  const char* options_file;
};

// The whole start-up and end of a program: load the options, remove the
// file, end (with or without a hand-over) after the Console object is gone,
// and see which exit actions ran.
TEST(Console, ExitSequenceOfEachProgram) {
  const HandOverCase cases[] = {
      {Program::kTransfer, Edition::kZub, true, false, "TaxOpt.us0"},
      {Program::kTransfer, Edition::kZub, false, true, "TaxOpt.us0"},
      {Program::kZub2Asc, Edition::kZub, true, true, "TaxOpt.us0"},
      {Program::kAsc2Vep, Edition::kVep, false, true, "TaxOpt.pr0"},
  };
  for (const HandOverCase& c : cases) {
    // The trace number is the program times ten plus the hand-over flag: kZub2Asc with a hand-over
    // gives 11, kAsc2Vep without one gives 20.
    SCOPED_TRACE(static_cast<int>(c.program) * 10 + c.hand_over);
    TempCwd cwd;
    TempCwd::WriteScript(cwd.path() / "next", "exit 0\n");
    ProgramRig rig;
    try {
      Console con(rig.platform, c.edition, c.program);
      con.options().LoadOptions();
      ASSERT_TRUE(fs::exists(cwd.path() / c.options_file));
      // With the file gone, finding it again below can only mean that an exit action wrote it.
      fs::remove(cwd.path() / c.options_file);
      if (c.hand_over) con.chain().ChainTo("next", "C:\\ZUB\\,C:\\DATA\\,C:\\VEP\\");
      rig.runtime.Halt(0);
    } catch (const host::ProgramExit& e) {
      EXPECT_EQ(e.code, 0);
    }
    rig.runtime.RunExitActions();  // the units outlive the Console object
    EXPECT_EQ(rig.runtime.ChainPending(), c.hand_over);
    EXPECT_EQ(fs::exists(cwd.path() / c.options_file), c.options_saved);
    EXPECT_EQ(rig.runtime.exit_code(), 0);
  }
}

TEST(Console, StartupAttributesFollowTheScreen) {
  TempCwd cwd;
  for (bool colour : {true, false}) {
    ProgramRig rig;
    rig.screen.colour = colour;
    Console con(rig.platform, Edition::kZub, Program::kZub2Asc);
    const AttributeSet want = colour ? AttributeSet{0x1F, 0x3F, 0xE0, 0x8F}
                                     : AttributeSet{0x0F, 0x0F, 0x70, 0x0F};
    EXPECT_EQ(con.attributes().AttributeGroup(0), want);
    EXPECT_FALSE(con.chain().pending());
    rig.runtime.RunExitActions();
    EXPECT_FALSE(fs::exists(cwd.path() / "TaxOpt.us0"));  // never loaded, never saved
  }
}

}  // namespace
}  // namespace console
