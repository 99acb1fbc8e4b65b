// taxfixture: writes test installations and returns.
//   taxfixture zub DIR                          ZUB program directory
//   taxfixture vep DIR                          VEP program directory
//   taxfixture returns DIR [--count N] [--seed S] [--extras] [--damaged K]
//                                               N saved ZUB returns (and K damaged)
#include <cstdint>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/programinfo.h"
#include "tools/fixture.h"
#include "tools/fixtureinstall.h"
#include "tools/fixturereturns.h"

namespace {

// Goes to standard error when arguments are missing and to AnswerInfoRequest for the information
// options. The defaults it names are set in Main, so the two have to change together.
constexpr const char* kUsage =
    "usage: taxfixture zub DIR\n"
    "       taxfixture vep DIR\n"
    "       taxfixture returns DIR [--count N] [--seed S] [--extras] [--damaged K]\n"
    "       taxfixture --help | --version\n"
    "\n"
    "Writes test installations into the directory DIR (made, with its\n"
    "parents, when it does not exist):\n"
    "  zub      the ZUB program directory (form dictionary, group and\n"
    "           recalculation files, TaxOfs.us0, the system forms TaxSys.us0)\n"
    "  vep      the VEP program directory (form dictionary, COORD.pr0,\n"
    "           INDEX.pr0, LIST.pr0, the system forms SysFrm.pr0)\n"
    "  returns  N saved ZUB returns named like 12345678.1US (default N = 1,\n"
    "           seed S = 1); the same seed always gives the same files;\n"
    "           --extras adds values that the transfer drops (unknown form and\n"
    "           line ids, a value wider than its line, a value under a linked\n"
    "           member line, a system-form block, copies outside the slots);\n"
    "           --damaged K adds K damaged returns, named by the next numbers\n"
    "           of the seed, one of each kind in turn: cut (cut short), empty,\n"
    "           count0 (form count 0 before the forms), garbage (random bytes\n"
    "           of a return's length); the transfer reports them as damaged\n";

// Takes decimal digits only, so a sign, a blank or an empty text fails. *out is written only on
// success, which keeps the caller's default otherwise. Twenty digits are enough for the largest
// uint64_t; leading zeros count towards them.
bool ParseNumber(const std::string& s, uint64_t max, uint64_t* out) {
  if (s.empty() || s.size() > 20) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests v * 10 + d against max before computing it, so nothing wraps. With max 1000000 and v
    // 100000, d = 0 passes (1000000 / 10 = 100000), but d = 1 gives 999999 / 10 = 99999 and is
    // refused. max has to be at least 9, or max - d itself would wrap.
    if (v > (max - d) / 10) return false;
    v = v * 10 + d;
  }
  *out = v;
  return true;
}

// Returns the exit code so that callers can write "return Fail(...)"; 2 covers bad arguments and
// failed disk work alike.
int Fail(const std::string& message) {
  std::cerr << "taxfixture: " << message << "\n";
  return 2;
}

// Makes DIR and its missing parents; the failure as the exit code.
int MakeDir(const std::string& dir) {
  const int rc = host::HostDos().MakeDirectories(dir);
  if (rc == 0) return 0;
  return Fail("cannot create directory " + dir + " (DOS error " + std::to_string(rc) + ")");
}

}  // namespace

namespace {
int Main(int argc, char** argv) {
  // A negative code means that no information was asked for and the run goes on.
  if (int code = host::AnswerInfoRequest(argc, argv, {"taxfixture", kUsage}); code >= 0) return code;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string& what = args[0];
  const std::string& dir = args[1];
  if (dir.empty()) return Fail("empty directory name");
  tools::FileSet files;
  if (what == "zub" || what == "vep") {
    if (args.size() != 2) return Fail("unexpected argument: " + args[2]);
    files = what == "zub" ? tools::ZubProgramFiles() : tools::VepProgramFiles();
    // Made only once the arguments have passed, so a bad command line leaves no new directory
    // behind.
    if (int rc = MakeDir(dir); rc != 0) return rc;
  } else if (what == "returns") {
    uint64_t count = 1, seed = 1, damaged = 0;
    bool extras = false;
    for (size_t i = 2; i < args.size(); ++i) {
      const std::string& opt = args[i];
      if (opt == "--extras") {
        extras = true;
      } else if ((opt == "--count" || opt == "--seed" || opt == "--damaged") && i + 1 < args.size()) {
        // Takes the next argument whatever it looks like: "--seed --extras" fails as a bad number.
        // A repeated option keeps its last value.
        const std::string& val = args[++i];
        if (opt == "--count" && !ParseNumber(val, 1000000, &count))
          return Fail("--count needs a whole number from 0 to 1000000, not '" + val + "'");
        if (opt == "--damaged" && !ParseNumber(val, 1000000, &damaged))
          return Fail("--damaged needs a whole number from 0 to 1000000, not '" + val + "'");
        if (opt == "--seed" && !ParseNumber(val, UINT64_MAX, &seed))
          return Fail("--seed needs a whole number, not '" + val + "'");
      } else {
        // A value option gets here only as the last argument, with nothing after it.
        return Fail(opt == "--count" || opt == "--seed" || opt == "--damaged" ? opt + " needs a value"
                                                        : "unexpected argument: " + opt);
      }
    }
    if (int rc = MakeDir(dir); rc != 0) return rc;
    // One return at a time: a large set never sits in memory whole.
    // The damaged ones after the sound ones, by the next indexes.
    for (uint64_t i = 0; i < count + damaged; ++i) {
      // Fits an int: both counts are limited to 1000000, so the index stays below 2000000.
      const int index = static_cast<int>(i);
      // With count 3 and damaged 5, indexes 0 to 2 are sound and 3 to 7 damaged. Their kinds are
      // numbered from 0, so index 7 starts again with the first kind. The damaged case is tested
      // first, so --extras changes the sound returns only.
      tools::GeneratedReturn g =
          i >= count ? tools::DamagedZubReturn(seed, index, tools::NthDamageKind(i - count))
          : extras   ? tools::ZubReturnWithExtras(seed, index, nullptr)
                     : tools::ZubReturn(seed, index);
      std::string error;
      // A failure ends the run here; returns written before it stay in the directory.
      if (tools::WriteFiles(host::HostDos(), dir, {{g.name, std::move(g.bytes)}}, &error) != 0)
        return Fail(error);
    }
  } else {
    return Fail("unknown kind '" + what + "' (zub, vep or returns; see --help)");
  }
  std::string error;
  // For "returns" the set is still empty here, as the loop has written each file itself.
  if (tools::WriteFiles(host::HostDos(), dir, files, &error) != 0) return Fail(error);
  return 0;
}
}  // namespace

// An exception that leaves Main, such as running out of memory, becomes a message and exit code 1,
// apart from the 2 of reported failures.
int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "taxfixture: " << e.what() << "\n";
    return 1;
  }
}
