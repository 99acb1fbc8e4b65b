/*
 * Turns a hand-over into the text of one environment variable and back, and makes the run ids it
 * carries. SetHandOver writes through FormatHandOver; TakeHandOver reads through ParseHandOver,
 * which splits at ';', then ',', then ':' and drops a piece that fails its check while keeping the
 * others. The environment is shared by the whole process, so a second TakeHandOver finds nothing
 * unless the variable was set again in between.
 */
#include "host/chainenv.h"

#include <sys/random.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace host {
namespace {

constexpr std::string_view kRun = "run=";
constexpr std::string_view kLocks = "locks=";

template <typename T>
bool Number(std::string_view s, T* out) {
  T v{};
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be the number: "12x" stops at the x and fails, leaving *out as it was.
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return false;
  *out = v;
  return true;
}

bool IsRunId(std::string_view s) {
  if (s.empty() || s.size() > 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

// The parts of `s` between `sep`s.
std::vector<std::string_view> Parts(std::string_view s, char sep) {
  // n separators give n + 1 parts, empty ones included: "locks=" yields one empty lock, which
  // ParseHandOver drops for want of three fields.
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = s.find(sep, start);
    parts.push_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

std::string FormatHandOver(const ChainHandOver& handed) {
  std::string s = std::string(kRun) + handed.run_id + ";" + std::string(kLocks);
  for (size_t i = 0; i < handed.locks.size(); ++i) {
    const HeldLock& l = handed.locks[i];
    if (i > 0) s += ',';
    s += std::to_string(l.fd) + ":" + std::to_string(l.dev) + ":" + std::to_string(l.ino);
  }
  return s;
}

ChainHandOver ParseHandOver(std::string_view value) {
  ChainHandOver handed;
  handed.present = true;
  for (std::string_view part : Parts(value, ';')) {
    if (part.starts_with(kRun)) {
      if (IsRunId(part.substr(kRun.size()))) handed.run_id = std::string(part.substr(kRun.size()));
    } else if (part.starts_with(kLocks)) {
      for (std::string_view lock : Parts(part.substr(kLocks.size()), ',')) {
        const std::vector<std::string_view> f = Parts(lock, ':');
        HeldLock l;
        if (f.size() == 3 && Number(f[0], &l.fd) && l.fd >= 0 && Number(f[1], &l.dev) && Number(f[2], &l.ino))
          handed.locks.push_back(l);
      }
    }
  }
  return handed;
}

ChainHandOver TakeHandOver() {
  const char* value = std::getenv(kChainVariable);
  if (value == nullptr) return {};
  // Parsed before the removal, since value points into the environment; the result holds its own
  // copies.
  ChainHandOver handed = ParseHandOver(value);
  ::unsetenv(kChainVariable);
  return handed;
}

void SetHandOver(const ChainHandOver& handed) { ::setenv(kChainVariable, FormatHandOver(handed).c_str(), 1); }

std::string NewRunId() {
  unsigned char bytes[16];
  size_t got = 0;
  // getrandom may be interrupted or give fewer bytes than asked, so this repeats until all 16 are
  // filled.
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return "";
    got += static_cast<size_t>(n);
  }
  std::string id;
  char hex[3];
  for (unsigned char b : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    id += hex;
  }
  return id;
}

}  // namespace host
