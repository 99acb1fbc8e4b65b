// Options files "TaxOpt.us0" / "TaxOpt.pr0" of the current directory, as
// both editions load them at start-up and write them back at the end. The
// first input byte picks the edition ('V' VEP, anything else ZUB); the
// rest is the file. A file of the right size is written back with every
// byte kept except the active table's slot (unless a table is all zero:
// then the defaults are saved); no all-zero table is ever written, and any
// other file is never replaced by a record that was not read from it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/attributes.h"
#include "console/fileops.h"
#include "console/filesearch.h"
#include "console/keyboard.h"
#include "console/msgbox.h"
#include "console/options.h"
#include "console/video.h"
#include "fuzz/fuzz_support.h"
#include "host/keys.h"
#include "host/runtime.h"
#include "host/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const bool in_scratch = ::chdir(fuzz::ScratchPath().c_str()) == 0;
  fuzz::Check(in_scratch, "the scratch directory is the current directory");
  const console::Edition edition = data[0] == 'V' ? console::Edition::kVep : console::Edition::kZub;
  const std::string name = console::DisplayOptions::FileName(edition);
  const std::string path = fuzz::ScratchFile(name);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  fuzz::WriteHostFile(path, bytes);

  host::Screen screen;
  host::Runtime runtime;
  runtime.CaptureOutput(true);
  host::ScriptedKeys keys;
  for (int i = 0; i < 4; ++i) keys.Push(0x1C0D);  // Enter for any box
  host::Dos& dos = host::HostDos();
  console::Video video(screen, runtime);
  console::Keyboard keyboard(keys);
  console::Attributes attributes(edition, true);
  console::MessageBoxes boxes(video, keyboard, attributes, edition);
  console::FileOps files(dos, boxes);
  console::FileSearch search(dos);
  bool loaded = false;
  {
    console::DisplayOptions options(edition, dos, runtime, files, search, attributes, {}, true);
    try {
      options.LoadOptions();
      loaded = options.loaded();
      runtime.RunExitActions();
    } catch (const host::ProgramExit&) {
      return 0;
    }
  }
  std::string after;
  fuzz::Check(fuzz::ReadHostFile(path, &after), "the options file is still there");
  const size_t record = console::DisplayOptions::RecordSize(edition);
  if (!loaded) {
    fuzz::Check(after == bytes, "an options file that was not loaded is left as it was");
    return 0;
  }
  fuzz::Check(after.size() >= record, "the saved options file holds a whole record");
  const std::vector<uint8_t> saved(after.begin(), after.end());
  fuzz::Check(console::DisplayOptions::HasTables(saved), "no all-zero table is ever saved");
  const std::vector<uint8_t> read(bytes.begin(), bytes.end());
  if (bytes.size() == record && console::DisplayOptions::HasTables(read)) {
    // Only the slot of the active (colour) table may change; a record with
    // an all-zero table is a leftover and gives the defaults instead.
    const size_t table = console::kOptionsColourOffset, end = console::kOptionsMonoOffset;
    for (size_t i = 0; i < record; ++i)
      if (i < table || i >= end) fuzz::Check(after[i] == bytes[i], "options bytes outside the table are kept");
  }
  return 0;
}
