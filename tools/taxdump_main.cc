// taxdump PROGRAMDIR FILE [--json] [--recalc]: lists the header and the
// non-empty fields of a saved tax data file, read with the dictionary of
// PROGRAMDIR (with --recalc after the VEP form calculations have settled).
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/programinfo.h"
#include "tools/dump.h"
#include "tools/recalc.h"
#include "tools/scratchdir.h"

namespace {

constexpr const char* kUsage =
    "usage: taxdump PROGRAMDIR FILE [--json] [--recalc]\n"
    "       taxdump --help | --version\n"
    "\n"
    "Prints a saved tax data file (a ZUB or VEP return, or a system-forms\n"
    "file): the header, then per form, copy and line the line id, width and\n"
    "value. The edition follows from the form dictionary in PROGRAMDIR\n"
    "(TAXDIDX.us0: ZUB, TAXDIDX.pr0: VEP). The file is read through the tax\n"
    "data units on private copies; it and its folder are left untouched.\n"
    "  --json   one JSON object: {\"header\": {...}, \"forms\": [...]}\n"
    "  --recalc (VEP files) first run the form calculations over every\n"
    "           existing copy of every form, lines in ascending order, pass\n"
    "           after pass until the values settle (at most 16 passes), on\n"
    "           a private copy, and list the result\n";

}  // namespace

namespace {
// Returns 2 for a bad command line, 1 when the directory or the listing fails, and 0 once the
// listing has been sent to standard output.
int Main(int argc, char** argv) {
  if (int code = host::AnswerInfoRequest(argc, argv, {"taxdump", kUsage}); code >= 0) return code;
  std::vector<std::string> pos;
  bool json = false;
  bool recalc = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--json") {
      json = true;
    } else if (a == "--recalc") {
      recalc = true;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      // Reached by any other argument starting with two dashes, a bare -- included. An argument
      // with a single dash, such as -json, counts as a positional one instead.
      std::cerr << "taxdump: unknown option " << a << "\n" << kUsage;
      return 2;
    } else {
      pos.push_back(a);
    }
  }
  if (pos.size() != 2) {
    std::cerr << kUsage;
    return 2;
  }
  // Created only after the command line has passed, so a usage error makes no directory. It must
  // outlive the listing call, which gets its path, and its destructor runs on every return below.
  tools::ScratchDir scratch;
  if (!scratch.ok()) {
    std::cerr << "taxdump: cannot create a private temporary directory\n";
    return 1;
  }
  tools::DumpResult result;
  std::string error;
  // Both functions take the same arguments, so one call and one error path serve either choice.
  const auto list = recalc ? tools::RecalcTaxFile : tools::DumpTaxFile;
  if (!list(host::HostDos(), pos[0], pos[1], scratch.path(), &result, &error)) {
    std::cerr << "taxdump: " << error << "\n";
    return 1;
  }
  // Notes go to standard error so that standard output holds nothing but the table or the JSON
  // object.
  for (const std::string& note : result.notes) std::cerr << "taxdump: note: " << note << "\n";
  std::cout << (json ? tools::FormatJson(result) : tools::FormatTable(result));
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  // Catching here makes sure that the stack of Main is unwound, and with it the scratch directory
  // removed; for an uncaught exception C++ leaves open whether destructors run.
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "taxdump: " << e.what() << "\n";
    return 1;
  }
}
