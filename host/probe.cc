/*
 * Spawns one child with its standard files on /dev/null, polls for its end between short naps and
 * turns the wait status into a ProbeResult. A child that outlasts the limit is killed and then
 * still waited for, so it does not stay behind as a zombie. ProbeResult::Why puts the resulting
 * kind and code into words afterwards.
 */
#include "host/probe.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace host {

std::string ProbeResult::Why(int seconds) const {
  switch (kind) {
    case kExited: return code == 0 ? std::string() : "exit code " + std::to_string(code);
    case kNotStarted: return std::string("it cannot be started: ") + std::strerror(code);
    case kSignalled: return "ended by signal " + std::to_string(code);
    case kTimedOut: return "no answer within " + std::to_string(seconds) + " seconds";
  }
  return {};
}

ProbeResult ProbeProgram(const std::string& program, const std::string& argument, int seconds) {
  ProbeResult r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string prog = program, arg = argument;
  char* argv[] = {prog.data(), arg.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    // The kind already stands at its default, kNotStarted; posix_spawn returns the error number
    // itself, so errno is not read here.
    r.code = rc;
    return r;
  }
  // Polled: a child's end never waits longer than a few milliseconds.
  const long kStepNs = 5'000'000;
  // 200 naps of 5 ms make one second, so a limit of 10 gives 2000 steps. Naps are counted; no
  // clock is read.
  const long steps = static_cast<long>(seconds) * (1'000'000'000 / kStepNs);
  int status = 0;
  for (long i = 0;; ++i) {
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) {
      r.kind = ProbeResult::kNotStarted;
      r.code = errno;
      return r;
    }
    // Checked after the poll, so even a limit of 0 looks at the child once before killing it.
    if (i >= steps) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      r.kind = ProbeResult::kTimedOut;
      return r;
    }
    const struct timespec step{0, kStepNs};
    ::nanosleep(&step, nullptr);
  }
  if (WIFEXITED(status)) {
    r.kind = ProbeResult::kExited;
    r.code = WEXITSTATUS(status);
  } else {
    r.kind = ProbeResult::kSignalled;
    r.code = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  return r;
}

}  // namespace host
