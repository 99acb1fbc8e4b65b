/*
 * Runs whole programs in a forked child and checks them from outside. The fixture redirects the
 * child's standard streams to files, the child runs a body through RunProgram or a program class
 * through RunProgramOf, and the parent compares the exit status and the files. What a body changes
 * in memory stays in the child, so results must come back through the status or through files in
 * the fixture's directory.
 */
#include "host/platform.h"
#include "testsupport/tempdir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>

namespace host {
namespace {

// Runs RunProgram in a child process without a terminal (standard input
// from `input`, standard output and error into files) and returns its exit
// status as the shell reports it.
class RunProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    dir_ = tmp_.path();
  }

  int Run(const std::function<void(Platform&)>& body, const std::string& input = "") {
    return RunMain([&](int argc, char** argv) { return RunProgram(argc, argv, body); }, input);
  }
  // Each call truncates and rewrites the same in, out and err files, so Slurp shows the latest
  // run.
  int RunMain(const std::function<int(int, char**)>& main, const std::string& input = "") {
    std::string in_path = dir_ + "/in";
    // The temporary stream closes at the end of this statement, so the input is on file before the
    // child opens it.
    std::ofstream(in_path) << input;
    pid_t pid = ::fork();
    if (pid == 0) {
      int in = ::open(in_path.c_str(), O_RDONLY);
      int out = ::open((dir_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = ::open((dir_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      // _exit ends the child here, without returning into the test framework or flushing stdio
      // buffers copied from the parent.
      char name[] = "prog";
      char* argv[] = {name, nullptr};
      ::_exit(main(1, argv));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Keeps a death by signal apart from an exit status of 0 to 255: signal 9 gives 1009.
    if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
    return WEXITSTATUS(status);
  }
  std::string Slurp(const std::string& name) {
    std::ifstream f(dir_ + "/" + name);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  testsupport::TempDir tmp_{"zv_platform"};
  std::string dir_;
};

TEST_F(RunProgramTest, ExitCodesAndExitActionsOnEveryEnd) {
  const struct {
    const char* name;
    std::function<void(Platform&)> body;
    int code;
    const char* out;
  } cases[] = {
      {"normal end", [](Platform&) {}, 0, "action\n"},
      {"halt", [](Platform& p) { p.runtime.Halt(5); }, 5, "action\n"},
      {"run-time error", [](Platform& p) { p.runtime.RunError(100, "X.1AS"); }, 100,
       "Runtime error 100: Disk read error (X.1AS)\naction\n"},
      {"heap overflow", [](Platform&) { throw std::bad_alloc(); }, 203,
       "Runtime error 203: Heap overflow error\naction\n"},
  };
  for (const auto& c : cases) {
    int code = Run([&](Platform& p) {
      // Registered before the body runs, so it is already on the stack when the body halts or
      // throws.
      p.runtime.PushExitAction([&p] { p.runtime.WriteLine("action"); });
      c.body(p);
    });
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(Slurp("out"), c.out) << c.name;
  }
}

// A program whose exit action reads its own state after its Run stopped.
class NamedProgram {
 public:
  NamedProgram(Platform& platform, std::string name) : platform_(platform), name_(std::move(name)) {
    // The action reads name_ through this, so the object must still exist when the exit actions
    // run.
    platform_.runtime.PushExitAction([this] { platform_.runtime.WriteLine("exit action of " + name_); });
  }
  ~NamedProgram() { platform_.runtime.WriteLine("program gone"); }
  void Run() {
    platform_.runtime.WriteLine("run");
    platform_.runtime.Halt(3);
  }

 private:
  Platform& platform_;
  std::string name_;
};

// Halt throws out of Run. If that unwinding destroyed the program, "program gone" would come
// before the action's line.
TEST_F(RunProgramTest, TheProgramOutlivesItsExitActions) {
  const int code = RunMain([](int argc, char** argv) { return RunProgramOf<NamedProgram>(argc, argv, "phase"); });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(Slurp("out"), "run\nexit action of phase\nprogram gone\n");
}

// A program whose exit action halts with 7, after a Run that ends by
// itself (run_code < 0) or halts with run_code.
class HaltingActionProgram {
 public:
  HaltingActionProgram(Platform& platform, int run_code) : platform_(platform), run_code_(run_code) {
    platform_.runtime.PushExitAction([this] { platform_.runtime.Halt(7); });
  }
  void Run() {
    if (run_code_ >= 0) platform_.runtime.Halt(run_code_);
  }

 private:
  Platform& platform_;
  int run_code_;
};

// The action runs after the body has ended or halted, and the code of the later halt replaces the
// earlier one: 3 becomes 7.
TEST_F(RunProgramTest, AnExitActionThatHaltsSetsTheExitCodeUnderEitherRunner) {
  EXPECT_EQ(RunMain([](int argc, char** argv) { return RunProgramOf<HaltingActionProgram>(argc, argv, -1); }), 7);
  EXPECT_EQ(RunMain([](int argc, char** argv) { return RunProgramOf<HaltingActionProgram>(argc, argv, 3); }), 7);
  EXPECT_EQ(Run([](Platform& p) { p.runtime.PushExitAction([&p] { p.runtime.Halt(7); }); }), 7);
  EXPECT_EQ(Run([](Platform& p) {
              p.runtime.PushExitAction([&p] { p.runtime.Halt(7); });
              p.runtime.Halt(3);
            }),
            7);
}

TEST_F(RunProgramTest, KeysComeFromStandardInputWithoutATerminal) {
  int code = Run(
      [](Platform& p) {
        EXPECT_FALSE(p.display.IsTerminal());
        // The five input bytes arrive as one key. The second ReadKey then meets the end of input,
        // which ends the program with code 1 and a line on standard error.
        Key k = p.keys.ReadKey();
        p.runtime.WriteLine(k.word == 0x4100 ? "F7" : "other");
        p.keys.ReadKey();  // no key left
      },
      "\x1b[18~");
  EXPECT_EQ(code, 1);
  EXPECT_EQ(Slurp("out"), "F7\n");
  EXPECT_EQ(Slurp("err"), "no keyboard input left\n");
}

// A program whose newest exit action hands over to `next`.
class HandingOverProgram {
 public:
  HandingOverProgram(Platform& p, std::string next, std::string parameter)
      : p_(p), next_(std::move(next)), parameter_(std::move(parameter)) {
    p_.runtime.PushExitAction([this] { p_.runtime.WriteLine("older action"); });
    // Pushed last, so it runs first. The chain must be set before Halt, because RunExitActions
    // looks for it when it catches the stop.
    p_.runtime.PushExitAction([this] {
      p_.runtime.SetChain(next_, parameter_);
      p_.runtime.Halt(0);  // the hand-over is due: older actions never run
    });
  }
  void Run() { p_.runtime.WriteLine("Loading Pass #2, wait one moment...."); }

 private:
  Platform& p_;
  std::string next_, parameter_;
};

TEST_F(RunProgramTest, HandOverRunsTheNextProgramWithTheWholeParameter) {
  std::string next = dir_ + "/next";
  // The script records its argument count and first argument, so "1|" plus the parameter proves
  // that blanks and commas did not split it. Its exit code 7 differs from the 0 passed to Halt.
  std::ofstream(next) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + dir_ + "/got\"\nexit 7\n";
  ::chmod(next.c_str(), 0700);
  // Longer than any DOS command line, with blanks and commas.
  std::string parameter = "C:\\ZUB program\\," + std::string(90, 'D') + "\\,C:\\VEP\\";
  // The exit actions run after the body, or inside the program runner.
  const std::function<int(int, char**)> mains[] = {
      [&](int argc, char** argv) {
        return RunProgram(argc, argv, [&](Platform& p) {
          p.runtime.PushExitAction([&p] { p.runtime.WriteLine("older action"); });
          p.runtime.PushExitAction([&p, &next, &parameter] {
            p.runtime.SetChain(next, parameter);
            p.runtime.Halt(0);
          });
          p.runtime.WriteLine("Loading Pass #2, wait one moment....");
        });
      },
      [&](int argc, char** argv) { return RunProgramOf<HandingOverProgram>(argc, argv, next, parameter); },
  };
  for (const auto& main : mains) {
    // Without this, the record left by the first runner could make the second pass although its
    // script never started.
    std::remove((dir_ + "/got").c_str());
    EXPECT_EQ(RunMain(main), 7);  // the next program's own exit code
    EXPECT_EQ(Slurp("got"), "1|" + parameter);
    EXPECT_EQ(Slurp("out"), "Loading Pass #2, wait one moment....\n");
  }
}

// The missing path gives 2 (file not found); the file with mode 0600, which has no execute bit,
// gives 5 (access denied). Both bodies return without a halt, so a pending chain alone is enough
// to start the hand-over.
TEST_F(RunProgramTest, FailedHandOverEndsWithTheDosErrorCode) {
  EXPECT_EQ(Run([&](Platform& p) { p.runtime.SetChain(dir_ + "/missing", "x"); }), 2);
  std::string not_executable = dir_ + "/plain";
  std::ofstream(not_executable) << "data";
  ::chmod(not_executable.c_str(), 0600);
  EXPECT_EQ(Run([&](Platform& p) { p.runtime.SetChain(not_executable, "x"); }), 5);
}

// The chain is set before the signal is raised, so a hand-over that still took place would create
// the marker file. The expected status is an ordinary exit with 143 for signal 15; a child killed
// by the signal would give 1015 from RunMain.
TEST_F(RunProgramTest, TerminationSignalEndsWith128PlusSignalAndNoHandOver) {
  std::string marker = dir_ + "/ran";
  int code = Run([&](Platform& p) {
    p.runtime.SetChain("/bin/touch", marker);
    ::raise(SIGTERM);
  });
  EXPECT_EQ(code, 128 + SIGTERM);
  EXPECT_NE(::access(marker.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace host
