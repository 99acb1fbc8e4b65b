/*
 * Sorts command-line words into options and arguments and answers help and version requests on
 * standard output. ReadCommandLine parses everything first, then refuses, answers or hands the
 * split line to its caller, in that order. AnswerInfoRequest is the shorter way: it only looks for
 * a request and ignores all other words. Both return -1 when the program should go on and an exit
 * code otherwise.
 */
#include "host/programinfo.h"

#include <algorithm>
#include <cstdio>

namespace host {

const char* ProjectVersion() { return ZV_VERSION; }

// Words are compared whole and the scan stops at the first match, so "--version -h" asks for the
// version.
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

namespace {

int Answer(InfoRequest request, const ProgramInfo& info) {
  const std::string text = InfoText(request, info);
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // fwrite may only fill the buffer, so a full device can show up as late as the flush; both
  // results count.
  if (std::fflush(stdout) != 0 || !written) {
    std::fprintf(stderr, "%s: cannot write standard output\n", info.name);
    return 1;
  }
  return 0;
}

}  // namespace

int AnswerInfoRequest(int argc, char** argv, const ProgramInfo& info) {
  // Skips the program name, which needs argc to be at least 1.
  const InfoRequest request = FindInfoRequest(std::vector<std::string>(argv + 1, argv + argc));
  if (request == InfoRequest::kNone) return -1;
  return Answer(request, info);
}

bool CommandLine::Has(std::string_view option) const {
  return std::find(options.begin(), options.end(), option) != options.end();
}

// Never stops early: unknown options are recorded in the line too, and the caller decides what a
// finding means.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, const ProgramInfo& info) {
  ParsedCommandLine parsed;
  bool options_end = false;
  for (const std::string& a : args) {
    if (options_end || !(a.starts_with("--") || a == "-h")) {
      parsed.line.args.push_back(a);
      continue;
    }
    if (a == "--") {
      options_end = true;
      continue;
    }
    parsed.line.options.push_back(a);
    const InfoRequest request = FindInfoRequest({a});
    // Help and version are recognised before the lookup, so info.options need not list them.
    if (request != InfoRequest::kNone) {
      if (parsed.request == InfoRequest::kNone) parsed.request = request;
    } else if (parsed.unknown.empty() &&
               std::find(info.options.begin(), info.options.end(), a) == info.options.end()) {
      parsed.unknown = a;
    }
  }
  // The text follows the order of the declared pair, not the order typed, and only the first pair
  // found is kept.
  for (const auto& [a, b] : info.exclusive)
    if (parsed.conflict.empty() && parsed.line.Has(a) && parsed.line.Has(b)) parsed.conflict = a + " and " + b;
  return parsed;
}

int ReadCommandLine(int argc, char** argv, const ProgramInfo& info, CommandLine* line) {
  ParsedCommandLine parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), info);
  // An unknown option outranks a conflict; only one of them is reported.
  const std::string refusal = !parsed.unknown.empty()    ? "unknown option " + parsed.unknown
                              : !parsed.conflict.empty() ? parsed.conflict + " cannot be given together"
                                                         : std::string();
  if (!refusal.empty()) {
    std::fprintf(stderr, "%s: %s\nsee %s --help\n", info.name, refusal.c_str(), info.name);
    return kUsageExitCode;
  }
  if (parsed.request != InfoRequest::kNone) return Answer(parsed.request, info);
  *line = std::move(parsed.line);
  return -1;
}

int RefuseStart(std::string_view line) {
  // A string_view need not end in a zero byte, so the length is passed as the precision.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  return 1;
}

}  // namespace host
