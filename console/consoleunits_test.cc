#include "console/consoleunits.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/keys.h"
#include "testsupport/tempdir.h"

namespace console {
namespace {

namespace fs = std::filesystem;

// The units of one program over a fresh current directory, with the
// display options loaded and their file removed again: it is there at the
// end only when the options' exit action saved it.
struct Program {
  Program(Edition e, ChainOrder order) : edition(e), ui(platform, edition, order) {
    runtime.CaptureOutput(true);
    ui.options().LoadOptions();
    fs::remove(options_file);
  }
  bool OptionsSaved() const { return fs::exists(options_file); }

  Edition edition;
  testsupport::TempDir dir{"zv_units", testsupport::TempDir::Cwd::kEnter};
  host::Screen screen;
  host::NullDisplay display;
  host::ScriptedKeys keys;
  host::Runtime runtime;
  host::Platform platform{screen, display, keys, host::HostDos(), runtime, {}};
  ConsoleUnits ui;
  std::string options_file = dir.File(DisplayOptions::FileName(edition));
};

// Where the chaining unit stands decides whether a hand-over saves the
// display options first; without one only the options' action is there.
TEST(ConsoleUnitsTest, TheChainOrderDecidesWhetherAHandOverSavesTheOptions) {
  const struct {
    ChainOrder order;
    bool saved;
  } cases[] = {{ChainOrder::kBeforeOptions, true}, {ChainOrder::kAfterOptions, false}};
  for (const auto& c : cases) {
    Program p(Edition::kZub, c.order);
    const std::string next = p.dir.File("next");
    std::ofstream(next) << "#!/bin/sh\nexit 0\n";
    fs::permissions(next, fs::perms::owner_all);
    EXPECT_EQ(p.runtime.exit_action_count(), 2u);
    EXPECT_THROW(p.ui.chain().ChainTo("next", "a,b,c"), host::ProgramExit);
    p.runtime.RunExitActions();
    EXPECT_TRUE(p.runtime.ChainPending());
    EXPECT_EQ(p.OptionsSaved(), c.saved);
  }
  Program p(Edition::kVep, ChainOrder::kNone);
  EXPECT_EQ(p.runtime.exit_action_count(), 1u);
  p.runtime.RunExitActions();
  EXPECT_TRUE(p.OptionsSaved());
}

}  // namespace
}  // namespace console
