#include "host/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "host/bytekeys.h"
#include "host/errnomap.h"
#include "host/terminal.h"

namespace host {

namespace {

volatile sig_atomic_t g_end_signal = 0;

// The first end signal is only noted: the program acts on it at its next
// safe point (a key wait, between two returns). A second one ends it at
// once.
extern "C" void OnEndSignal(int sig) {
  if (g_end_signal == 0) {
    g_end_signal = sig;
    return;
  }
  RestoreTerminalFromSignal();
  ::_exit(128 + sig);
}

extern "C" void OnCrashSignal(int sig) {
  RestoreTerminalFromSignal();
  ::raise(sig);  // the default action, now that the handler is reset
}

extern "C" void OnResize(int) { NoteTerminalResized(); }

void InstallSignalHandlers() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnEndSignal;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
  // A write into a pipe whose reader ended fails (EPIPE) like any other
  // failed write: the run ends as one that could not say what it did.
  ::signal(SIGPIPE, SIG_IGN);
  sa.sa_handler = OnCrashSignal;
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(sig, &sa, nullptr);
  sa.sa_handler = OnResize;
  sa.sa_flags = 0;  // interrupt the key wait so the screen is redrawn
  ::sigaction(SIGWINCH, &sa, nullptr);
}

// Runs f, turning the run time's stops into the exit code. A heap that
// cannot satisfy an allocation is the run-time error 203.
template <typename F>
void Guarded(Runtime& runtime, F f) {
  try {
    int stop_code = 0;
    runtime.RunStoppable(
        [&] {
          try {
            f();
          } catch (const std::bad_alloc&) {
            runtime.RunError(kHeapOverflow, "");
          }
        },
        &stop_code);
  } catch (const std::exception& e) {
    runtime.WriteErrorLine(std::string("Unexpected failure: ") + e.what());
    runtime.set_exit_code(1);
  }
}

}  // namespace

int PendingEndSignal() { return g_end_signal; }

std::string EndSignalText(int sig) {
  switch (sig) {
    case SIGINT: return "Ctrl-C (SIGINT)";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "the terminal closed (SIGHUP)";
    default: return "signal " + std::to_string(sig);
  }
}

// A program started with standard input, output or error closed (a cron
// job, a CI runner) would otherwise get its first data file as descriptor
// 0, 1 or 2 and read keys from it or print into it: such a descriptor is
// opened on /dev/null first.
static void OpenMissingStandardFiles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int n = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (n >= 0 && n != fd) {
      ::dup2(n, fd);
      ::close(n);
    }
  }
}

void RunThenExitActions(Platform& platform, const std::function<void()>& main) {
  Runtime& runtime = platform.runtime;
  int stop_code = 0;
  const bool ended = runtime.RunStoppable(main, &stop_code);
  if (ended) runtime.set_exit_code(0);
  // An action that halts sets the exit code, as it does when RunProgram
  // runs the actions itself; the stop goes on with the code that stands.
  // Not after an end signal (the options are not saved, nothing is handed over).
  if (PendingEndSignal() == 0) runtime.RunExitActions();
  if (!ended || runtime.exit_code() != 0) runtime.Halt(runtime.exit_code());
}

CommandLine CommandLineOf(int argc, char** argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) line.args.emplace_back(argv[i]);
  return line;
}

int RunProgram(int argc, char** argv, const std::function<void(Platform&)>& body) {
  return RunProgram(CommandLineOf(argc, argv), body);
}

int RunProgram(const CommandLine& line, const std::function<void(Platform&)>& body) {
  OpenMissingStandardFiles();
  InstallSignalHandlers();
  ChainHandOver handed_over = TakeHandOver();
  Runtime runtime;
  Screen screen;
  NullDisplay null_display;
  Display* display = &null_display;
  std::unique_ptr<Terminal> terminal;
  std::unique_ptr<ByteKeys> keys;
  if (HaveInteractiveTerminal()) {
    std::string error;
    terminal = Terminal::Open(screen, runtime, &error);
    if (!terminal) {
      std::string line = error + "\n";
      ssize_t r = ::write(STDERR_FILENO, line.data(), line.size());
      (void)r;
      return 1;
    }
    display = terminal.get();
    keys = std::make_unique<ByteKeys>(terminal->fd(), ByteKeys::Mode::kTerminal, runtime, display);
  } else {
    const char* no_colour = std::getenv("NO_COLOR");
    screen.colour = no_colour == nullptr || no_colour[0] == '\0';
    keys = std::make_unique<ByteKeys>(STDIN_FILENO, ByteKeys::Mode::kHeadless, runtime, nullptr);
  }

  Platform platform{screen, *display, *keys, HostDos(), runtime, line.args, line.options, std::move(handed_over)};

  Guarded(runtime, [&] {
    body(platform);
    runtime.set_exit_code(0);
  });
  // Exit actions, newest first (those the body left: RunProgramOf runs
  // them inside it); one that stops with an error does not keep the older
  // ones from running, unless the hand-over is due.
  while (runtime.exit_action_count() > 0 && !runtime.ChainPending() && PendingEndSignal() == 0)
    Guarded(runtime, [&] { runtime.RunExitActions(); });

  // Every file put in place is durable before the next phase starts or the
  // program ends.
  platform.dos.SyncDirectories();
  display->Flush();
  if (terminal) {
    keys->DrainInput();
    terminal->Shutdown();
  }
  runtime.FlushHeldLines();

  if (const int sig = PendingEndSignal(); sig != 0) return 128 + sig;
  if (runtime.ChainPending()) {
    std::string program = runtime.chain_program();
    std::string parameter = runtime.chain_parameter();
    SetHandOver({true, runtime.chain_run_id(), platform.dos.HeldLocks()});
    char* args[] = {program.data(), parameter.data(), nullptr};
    ::execv(program.c_str(), args);
    return DosErrorOfFailedExec(errno);  // the next phase did not start
  }
  // A run whose last lines were lost has not told what it did.
  if (runtime.output_failed() && runtime.exit_code() == 0) return 1;
  return runtime.exit_code();
}

}  // namespace host
