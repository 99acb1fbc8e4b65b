/*
 * Tests the hand-over to a following program at two levels. The ChainTest cases run ChainTo and
 * the exit actions inside the test process and look at what the runtime was told to start. The
 * ChainProgram cases fork a child that goes through host::RunProgram, so the next program really
 * is started, and judge it by its exit code, its output and the files left behind. In both, the
 * order in which exit actions are registered decides what runs before the hand-over.
 */
#include "console/chain.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/filesearch.h"
#include "host/platform.h"
#include "testsupport/faultdos.h"
#include "testsupport/tempdir.h"

namespace console {
namespace {

using testsupport::FaultDos;
using testsupport::TempCwd;
namespace fs = std::filesystem;

// The exit stack of one program: an action registered before the chaining
// unit, the unit, and an action registered after it.
class ChainTest : public ::testing::Test {
 protected:
  ChainTest() {
    runtime_.CaptureOutput(true);
    // Exit actions run last registered first: "after", then the chaining action, then "before".
    runtime_.PushExitAction([this] { order_.push_back("before"); });
    chain_ = std::make_unique<Chain>(dos_, runtime_);
    runtime_.PushExitAction([this] { order_.push_back("after"); });
  }
  // ChainTo, then the exit sequence as the run time performs it.
  int ChainAndEnd(const std::string& program, const std::string& parameter) {
    int code = -1;
    try {
      chain_->ChainTo(program, parameter);
    } catch (const host::ProgramExit& e) {
      code = e.code;
    }
    // ChainTo itself ends with 0 even for a program that cannot be started; a failure code appears
    // only once the exit action has checked the file.
    EXPECT_EQ(code, 0);
    runtime_.set_exit_code(code);
    runtime_.RunExitActions();
    return runtime_.exit_code();
  }

  TempCwd cwd_;
  FaultDos dos_;
  host::Runtime runtime_;
  std::unique_ptr<Chain> chain_;
  std::vector<std::string> order_;
};

TEST_F(ChainTest, HandOverAfterLaterActionsSkipsEarlierOnes) {
  fs::create_directories(cwd_.File("bin"));
  testsupport::WriteScript(cwd_.File("bin/zub2asc"), "exit 0\n");
  const std::string head = "C:\\ZUB\\,", tail = ",C:\\VEP\\";
  // Head and tail take 8 characters each, which leaves 134 of filler for a total of 150.
  const std::string parameter = head + std::string(150 - head.size() - tail.size(), 'S') + tail;
  ASSERT_EQ(parameter.size(), 150u);
  EXPECT_EQ(ChainAndEnd("bin\\Zub2Asc", parameter), 0);
  // "before" is missing because the chaining action halts again after SetChain, which cuts off the
  // rest of the sequence.
  EXPECT_EQ(order_, std::vector<std::string>{"after"});
  ASSERT_TRUE(runtime_.ChainPending());
  // The resolved path already contains a slash, so it gets no "./" in front.
  EXPECT_EQ(runtime_.chain_program(), "bin/zub2asc");
  EXPECT_EQ(runtime_.chain_parameter(), parameter);  // whole
  EXPECT_EQ(chain_->chain_parameter(), parameter);
}

TEST_F(ChainTest, BareNameIsKeptInTheCurrentDirectory) {
  testsupport::WriteScript(cwd_.File("next"), "exit 0\n");
  EXPECT_EQ(ChainAndEnd("NEXT", ""), 0);
  // The resolved name has no slash, so ExitAction adds "./" to keep it from being looked up along
  // PATH.
  EXPECT_EQ(runtime_.chain_program(), "./next");
  EXPECT_EQ(runtime_.chain_parameter(), "");
}

TEST_F(ChainTest, FailuresEndWithTheDosCodeAndRunTheRest) {
  testsupport::WriteFile(cwd_.File("empty"), "");
  testsupport::WriteFile(cwd_.File("one"), "#");
  testsupport::WriteFile(cwd_.File("plain"), "#!/bin/sh\n");  // not executable
  // Codes 2, 3 and 15 come from resolving or opening the path. "empty" and "one" open but hold
  // fewer than 2 bytes, which gives 30; "plain" is long enough and fails only the executable
  // check, which gives 5.
  const std::pair<const char*, int> cases[] = {
      {"missing", 2}, {"nodir\\prog", 3}, {"Q:\\prog", 15},
      {"empty", 30},  {"one", 30},        {"plain", 5},
  };
  for (const auto& [program, code] : cases) {
    // A fresh runtime per case keeps the exit code and the order of one case out of the next.
    host::Runtime rt;
    std::vector<std::string> order;
    rt.PushExitAction([&] { order.push_back("before"); });
    Chain chain(dos_, rt);
    try {
      chain.ChainTo(program, "p");
    } catch (const host::ProgramExit&) {
    }
    rt.RunExitActions();
    EXPECT_EQ(rt.exit_code(), code) << program;
    EXPECT_FALSE(rt.ChainPending()) << program;
    // A failed check halts before SetChain, so the action registered earlier still runs.
    EXPECT_EQ(order, std::vector<std::string>{"before"}) << program;
  }
}

TEST_F(ChainTest, NothingPendingDoesNothing) {
  runtime_.RunExitActions();
  EXPECT_FALSE(chain_->pending());
  EXPECT_FALSE(runtime_.ChainPending());
  // With no path recorded the chaining action returns at once, and the sequence passes through it
  // to "before".
  EXPECT_EQ(order_, (std::vector<std::string>{"after", "before"}));
  EXPECT_EQ(runtime_.exit_code(), 0);
}

// A whole program run in a child process: the program found in its own
// directory is started by the run time after the exit sequence.
struct ChildResult {
  // Holds -1 when the child was ended by a signal.
  int exit_code;
  std::string out;
};

// Runs a small chaining program in a forked child, because a successful hand-over replaces the
// whole process and would otherwise take the test runner with it. The parent waits for the child
// before it reads child.out, so the output is complete.
ChildResult RunChild(const fs::path& dir, const std::string& program_name,
                     const std::string& parameter) {
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open((dir / "child.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    char arg0[] = "transfer";
    char* argv[] = {arg0, nullptr};
    int rc = host::RunProgram(1, argv, [&](host::Platform& p) {
      // Exit actions run after the body has returned: what they use must
      // outlive it (the child process ends right after).
      auto* dos = new FaultDos;
      dos->SetOwnProgramPath((dir / "bin" / "transfer").string());
      // An empty PATH keeps a program of the same name elsewhere on the machine from being found.
      dos->SetEnv("PATH", "");
      FileSearch search(*dos);
      auto* chain = new Chain(*dos, p.runtime);
      // Registered after the Chain, so it runs before the hand-over; after.txt proves that it did.
      // dir is captured by copy because the action runs after this body has ended.
      p.runtime.PushExitAction([dir] { testsupport::WriteFile(dir / "after.txt", "ran"); });
      std::string full;
      if (!search.FindOnPath(program_name, &full)) {
        p.runtime.WriteLine("Can not transfer");
        // Halt leaves the body here, so ChainTo is not reached with an empty path.
        p.runtime.Halt(0);
      }
      chain->ChainTo(full, parameter);
    });
    // Unlike exit, _exit runs no exit handlers and flushes no stdio buffers that fork copied from
    // the test process.
    _exit(rc);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testsupport::ReadFile(dir / "child.out")};
}

TEST(ChainProgram, StartsTheNextProgramWithTheWholeParameter) {
  TempCwd cwd;
  fs::create_directories(cwd.File("bin"));
  // The stub records its arguments and whether the exit action ran first.
  testsupport::WriteScript(cwd.File("bin/zub2asc"),
                       "test -f after.txt && printf 'after:' > result.txt\n"
                       "printf '%s|%s' \"$#\" \"$1\" >> result.txt\n");
  const std::string head = "C:\\ZUB\\PROGRAM\\,", tail = "\\,C:\\VEP\\DATA\\";
  const std::string parameter = head + std::string(150 - head.size() - tail.size(), 'D') + tail;
  ASSERT_EQ(parameter.size(), 150u);
  ChildResult r = RunChild(cwd.path(), "Zub2Asc.Exe", parameter);
  EXPECT_EQ(r.exit_code, 0);
  // "after:" shows that the exit action ran before the script, and 1 is the argument count: the
  // parameter arrives as a single argument.
  EXPECT_EQ(testsupport::ReadFile(cwd.File("result.txt")), "after:1|" + parameter);
}

TEST(ChainProgram, MissingProgramIsReportedByTheCaller) {
  TempCwd cwd;
  fs::create_directories(cwd.File("bin"));
  ChildResult r = RunChild(cwd.path(), "Zub2Asc.Exe", "x");
  // The child ends through its own Halt(0), so the message is the only sign of the missing
  // program.
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "Can not transfer\n");
}

TEST(ChainProgram, ExecFailureGivesNonZeroExitCode) {
  TempCwd cwd;
  fs::create_directories(cwd.File("bin"));
  // Executable, but its interpreter does not exist: the exec itself fails.
  testsupport::WriteFile(cwd.File("bin/zub2asc"), "#!/nonexistent/interpreter\n");
  // With the execute permission and more than 2 bytes the file passes the checks in ExitAction, so
  // the failure comes only after SetChain.
  fs::permissions(cwd.File("bin/zub2asc"), fs::perms::owner_all);
  ChildResult r = RunChild(cwd.path(), "Zub2Asc.Exe", "x");
  EXPECT_NE(r.exit_code, 0);
  // By the time the start fails, the exit actions registered after the Chain have already run.
  EXPECT_TRUE(fs::exists(cwd.File("after.txt")));
}

}  // namespace
}  // namespace console
