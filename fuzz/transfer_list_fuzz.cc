// The transfer list "Transfer.ssn" as phases 2 and 3 read it, and the names
// each phase derives from a line. A line never holds a line end or Ctrl-Z
// and keeps at most 255 characters; lines written back with the list's own
// line format read back the same; the derived names keep the length of the
// line and change only the two extension letters they replace; phase 3
// never builds a path outside its target directory from a line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "asc2vep/asc2vep.h"
#include "fuzz/fuzz_support.h"
#include "host/dos.h"
#include "host/runtime.h"
#include "handover/transferfmt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = handover::ParseTransferList(bytes);
  std::string again;
  for (const std::string& line : lines) {
    fuzz::Check(line.size() <= 255, "a list line keeps at most 255 characters");
    fuzz::Check(line.find_first_of("\r\n\x1a") == std::string::npos, "a list line holds no line end");
    again += handover::FormatListLine(line);
    const handover::ListLine l = handover::ClassifyListLine(line);
    if (l.kind == handover::ListLineKind::kReturn) {
      fuzz::Check(l.name.size() >= 12, "a convertible line has a full name");
      const std::string asc = handover::AscNameOf(l.name);
      const std::string zub = handover::ZubNameOf(l.name);
      fuzz::Check(asc.size() == l.name.size() && zub.size() == l.name.size(), "names keep their length");
      fuzz::Check(asc.compare(0, l.name.size() - 2, l.name, 0, l.name.size() - 2) == 0,
                  "only the extension changes");
      fuzz::Check(!handover::HasDirectoryPart(l.name), "a convertible line is a bare name");
    }
    const std::string vep = handover::VepNameOf(line);
    fuzz::Check(vep.size() == std::max<size_t>(line.size(), 2), "names keep their length");
    (void)handover::VepPathOf("C:\\TARGET\\", vep);
    if (l.kind == handover::ListLineKind::kReturn) {
      const std::string target = "C:\\TARGET\\";
      for (const std::string& p : {asc2vep::AscPathOf(target, l.name), asc2vep::ReturnPathOf(target, l.name)}) {
        fuzz::Check(p.compare(0, target.size(), target) == 0, "phase 3 stays in its target directory");
        const std::string rest = p.substr(target.size());
        fuzz::Check(rest.find_first_of("\\/:") == std::string::npos, "a bare name gives a bare file name");
      }
    }
  }
  fuzz::Check(handover::ParseTransferList(again) == lines, "formatted lines read back the same");

  // The reader over a real file: the same lines as the parser.
  const std::string path = fuzz::ScratchFile("TRANSFER.SSN");
  fuzz::WriteHostFile(path, bytes);
  host::Runtime runtime;
  runtime.CaptureOutput(true);
  handover::TransferListReader reader(host::HostDos(), runtime);
  try {
    reader.Open(path);
    std::vector<std::string> read;
    while (!reader.AtEnd()) read.push_back(reader.ReadLine());
    fuzz::Check(read == lines, "the list reader gives the parser's lines");
  } catch (const host::ProgramExit&) {
    fuzz::Fail("an existing transfer list is readable");
  }
  return 0;
}
