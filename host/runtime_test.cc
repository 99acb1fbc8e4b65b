/*
 * Checks the run time without ending the test process: stops arrive as ProgramExit, which the
 * tests catch themselves or leave to RunStoppable and RunExitActions. Where lines matter, capture
 * is switched on first, so that they land in strings and can be compared byte for byte. Each case
 * builds its own Runtime, since exit code, held lines and pending hand-over stay in the object.
 */
#include "host/runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/display.h"

namespace host {
namespace {

// Makes the flush before a line visible to the test as a number.
struct CountingDisplay : NullDisplay {
  int flushes = 0;
  void Flush() override { ++flushes; }
};

// The second action registers another while the older "first" still waits below it, so the new one
// is on top and runs before "first".
TEST(Runtime, ExitActionsRunNewestFirstAndMayRegisterMore) {
  Runtime rt;
  std::vector<std::string> order;
  rt.PushExitAction([&] { order.push_back("first"); });
  rt.PushExitAction([&] {
    order.push_back("second");
    // Restoring a "previous" action: it runs next.
    rt.PushExitAction([&] { order.push_back("restored"); });
  });
  rt.PushExitAction([&] { order.push_back("third"); });
  rt.RunExitActions();
  EXPECT_EQ(order, (std::vector<std::string>{"third", "second", "restored", "first"}));
  EXPECT_EQ(rt.exit_action_count(), 0u);
  rt.RunExitActions();  // nothing left: nothing runs twice
  EXPECT_EQ(order.size(), 4u);
}

// Both blocks halt in the newest action, with an older one waiting. The difference is SetChain:
// with a program pending, the loop returns after the stop and the older action stays unrun.
TEST(Runtime, HaltInAnActionSetsTheCodeAndStopsTheRestOnlyForAHandOver) {
  {
    Runtime rt;
    bool older_ran = false;
    rt.PushExitAction([&] { older_ran = true; });
    rt.PushExitAction([&] { rt.Halt(7); });
    rt.RunExitActions();
    EXPECT_TRUE(older_ran);
    EXPECT_EQ(rt.exit_code(), 7);
  }
  {
    Runtime rt;
    bool older_ran = false;
    rt.PushExitAction([&] { older_ran = true; });
    rt.PushExitAction([&] {
      rt.SetChain("/bin/next", "C:\\ZUB\\,C:\\DATA\\,C:\\VEP\\");
      rt.Halt(0);
    });
    rt.RunExitActions();
    EXPECT_FALSE(older_ran);
    EXPECT_TRUE(rt.ChainPending());
    EXPECT_EQ(rt.exit_code(), 0);
  }
}

TEST(Runtime, HaltThrowsProgramExitWithTheCode) {
  Runtime rt;
  try {
    rt.Halt(3);
    // Reached only if Halt returns instead of throwing.
    FAIL();
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 3);
  }
  EXPECT_EQ(rt.exit_code(), 3);
}

TEST(Runtime, RunStoppableTellsAStopFromAnEnd) {
  Runtime rt;
  int code = -1;
  bool ran = false;
  EXPECT_TRUE(rt.RunStoppable([&] { ran = true; }, &code));
  EXPECT_TRUE(ran);
  // Work that ends by itself leaves *stop_code alone, so the starting -1 is still there.
  EXPECT_EQ(code, -1);
  // A stop with code 0 is a stop too; one thrown without Halt sets the code.
  EXPECT_FALSE(rt.RunStoppable([&] { rt.Halt(0); }, &code));
  EXPECT_EQ(code, 0);
  // No Halt runs here, so the exit code 7 checked below can come only from the catch in
  // RunStoppable.
  EXPECT_FALSE(rt.RunStoppable([] { throw ProgramExit{7}; }, &code));
  EXPECT_EQ(code, 7);
  EXPECT_EQ(rt.exit_code(), 7);
}

TEST(Runtime, RunErrorWritesOneLineAndEndsWithTheNumber) {
  const struct {
    int code;
    const char* file;
    const char* line;
  } cases[] = {
      {2, "C:\\VEP\\Transfer.ssn", "Runtime error 2: File not found (C:\\VEP\\Transfer.ssn)\n"},
      {100, "X.1AS", "Runtime error 100: Disk read error (X.1AS)\n"},
      {203, "", "Runtime error 203: Heap overflow error\n"},
  };
  for (const auto& c : cases) {
    Runtime rt;
    rt.CaptureOutput(true);
    try {
      rt.RunError(c.code, c.file);
      FAIL();
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code, c.code);
    }
    // The expected text ends in a line feed because Emit adds one to captured lines as well.
    EXPECT_EQ(rt.captured_stdout(), c.line);
    EXPECT_EQ(rt.captured_stderr(), "");
  }
}

TEST(Runtime, LinesAreHeldWhileTheScreenIsUpAndKeepTheirOrder) {
  Runtime rt;
  CountingDisplay display;
  rt.SetDisplay(&display);
  rt.CaptureOutput(true);
  rt.WriteLine("at once");
  EXPECT_EQ(display.flushes, 1);  // the screen is brought up to date first
  rt.SetHoldOutput(true);
  rt.WriteLine("Loading Pass #2, wait one moment....");
  rt.WriteErrorLine("no keyboard input left");
  rt.WriteLine("second");
  // Capture does not go round the holding: the three lines are still in the queue, and only the
  // one written before it is here.
  EXPECT_EQ(rt.captured_stdout(), "at once\n");
  EXPECT_EQ(rt.captured_stderr(), "");
  rt.SetHoldOutput(false);
  rt.FlushHeldLines();
  // The queue mixes both streams, yet each line goes back to its own, in the order written.
  EXPECT_EQ(rt.captured_stdout(), "at once\nLoading Pass #2, wait one moment....\nsecond\n");
  EXPECT_EQ(rt.captured_stderr(), "no keyboard input left\n");
  rt.FlushHeldLines();  // written once only
  EXPECT_EQ(rt.captured_stderr(), "no keyboard input left\n");
}

TEST(Runtime, HoldingPerStream) {
  Runtime rt;
  rt.CaptureOutput(true);
  rt.SetHoldOutput(false, true);  // standard output is a file, standard error the terminal
  rt.WriteLine("to the file");
  rt.WriteErrorLine("to the terminal");
  EXPECT_EQ(rt.captured_stdout(), "to the file\n");
  EXPECT_EQ(rt.captured_stderr(), "");
  // Holding is still on for standard error here; FlushHeldLines does not look at the flags and
  // writes what is queued.
  rt.FlushHeldLines();
  EXPECT_EQ(rt.captured_stderr(), "to the terminal\n");
}

}  // namespace
}  // namespace host
