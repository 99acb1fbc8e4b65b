/*
 * Looks for the first help or version argument, builds the matching text, writes it to standard
 * output and turns the outcome into an exit code, or into -1 when nothing was asked.
 */
#include "host/programinfo.h"

#include <cstdio>

namespace host {

const char* ProjectVersion() { return ZV_VERSION; }

InfoRequest FindInfoRequest(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") return InfoRequest::kHelp;
    if (a == "--version") return InfoRequest::kVersion;
  }
  return InfoRequest::kNone;
}

std::string InfoText(InfoRequest request, const ProgramInfo& info) {
  switch (request) {
    case InfoRequest::kHelp: return info.usage;
    case InfoRequest::kVersion: return std::string(info.name) + " " + ProjectVersion() + "\n";
    case InfoRequest::kNone: break;
  }
  return "";
}

int AnswerInfoRequest(int argc, char** argv, const ProgramInfo& info) {
  // Skips the program name; argc must be at least 1 for this range to be valid.
  const InfoRequest request = FindInfoRequest(std::vector<std::string>(argv + 1, argv + argc));
  if (request == InfoRequest::kNone) return -1;
  const std::string text = InfoText(request, info);
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // fwrite may merely fill the buffer, so a failing output can first show at the flush.
  if (std::fflush(stdout) != 0 || !written) {
    std::fprintf(stderr, "%s: cannot write standard output\n", info.name);
    return 1;
  }
  return 0;
}

}  // namespace host
