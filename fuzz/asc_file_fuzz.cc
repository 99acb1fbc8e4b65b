// Asc files as phase 3 reads them: the reader (any length; a short file is
// error 100) and the mapping of the record into a new VEP
// return through the tax data units with the form calculation units
// registered, as phase 3 runs them. The return must then save, open again
// (its calculations run once more) and hold the same values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "asc2vep/mapping.h"
#include "calc/calcunits.h"
#include "calc/msgu.h"
#include "console/attributes.h"
#include "console/progressbox.h"
#include "console/video.h"
#include "fuzz/fuzz_support.h"
#include "host/runtime.h"
#include "host/screen.h"
#include "taxdata/returnstore.h"
#include "tools/dump.h"
#include "handover/ascfile.h"

namespace {

constexpr console::Edition kVep = console::Edition::kVep;

// Passes the mapping's output to the field access of an open session, with every form value going
// to copy 1. It holds only a reference, so the session must outlive it.
class Writer : public asc2vep::ReturnWriter {
 public:
  explicit Writer(taxdata::FieldAccess& f) : f_(f) {}
  void StampHeader() override { taxdata::ReturnStore::Stamp_Header(f_.store().Header(taxdata::kReturnMode), false); }
  // Hands out a pointer into the store's own header, so bytes written through it change the open
  // return directly.
  uint8_t* Header() override { return f_.store().Header(taxdata::kReturnMode).data(); }
  void PutText(int form, int line, std::string_view text) override { f_.Put_Text(form, 1, line, text); }
  void PutMark(int form, int line, uint8_t mark) override { f_.Put_Mark(form, 1, line, static_cast<char>(mark)); }
  void PutLong(int form, int line, int32_t value) override { f_.Put_Long(form, 1, line, value); }

 private:
  taxdata::FieldAccess& f_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string asc = fuzz::ScratchFile("FUZZASC1.1AS");
  const std::string ret = fuzz::ScratchFile("FUZZASC1.1PR");
  fuzz::WriteHostFile(asc, std::string_view(reinterpret_cast<const char*>(data), size));
  // The scratch directory lasts as long as the process, so files of an earlier input may still be
  // there. Without this removal the open below could find an old return instead of creating one.
  for (const std::string& f : {ret, taxdata::ReturnStore::WorkName(ret), taxdata::ReturnStore::TempName(ret)})
    fuzz::RemoveHostFile(f);

  handover::AscImage image;
  if (const int rc = handover::ReadAscFile(host::HostDos(), asc, &image); rc != 0) {
    // Both directions are checked: an input of 4,157 bytes must end here with error 100, and one
    // of 4,158 or more must pass.
    fuzz::Check(size < handover::kAscFileSize, "only a short Asc file fails the reader");
    fuzz::Check(rc == 100, "a short Asc file is error 100");
    return 0;
  }
  fuzz::Check(size >= handover::kAscFileSize, "a short Asc file is not read as whole");
  // Relies on the size check just before, which aborts on a shorter input; otherwise this view
  // would reach past the end of data. Bytes after the first 4,158 are ignored.
  fuzz::Check(std::string_view(reinterpret_cast<const char*>(image.data()), image.size()) ==
                  std::string_view(reinterpret_cast<const char*>(data), handover::kAscFileSize),
              "the image holds the file's first 4,158 bytes");

  std::string error;
  host::Screen screen;
  host::Runtime screen_runtime;
  screen_runtime.CaptureOutput(true);
  console::Video video(screen, screen_runtime);
  console::Attributes attributes(kVep, true);
  console::ProgressBox box(video, attributes, console::ProgressBox::Fill::kCell);

  // The message store of phase 3 has no message file; its stop ends the run.
  calc::RecordingMessages no_messages;
  host::Runtime message_runtime;
  message_runtime.CaptureOutput(true);
  // Declared outside the block because the units of both sessions are registered with it.
  calc::MsgU messages(no_messages, message_runtime);
  const std::string sys = fuzz::ScratchFile("ASCSYS.DAT");
  const fuzz::Bytes sys_bytes = fuzz::ProgramFileBytes(kVep, "SysFrm.pr0");
  fuzz::FieldMap written;
  {
    // The enclosing block ends this session before the second one opens the same files. Only the
    // field map and the files on disk carry over.
    tools::TaxDataSession s(kVep, host::HostDos(), fuzz::ProgramDir(kVep));
    fuzz::Check(s.Open(&error), "the generated dictionary opens");
    // Must come before the return is opened, since opening already runs calculations.
    calc::RegisterFormUnits(s.fields(), messages);
    fuzz::WriteHostFile(sys, std::string_view(reinterpret_cast<const char*>(sys_bytes.data()), sys_bytes.size()));
    fuzz::Check(s.OpenFile(sys, taxdata::kSystemFormsMode, &error), "the system forms open");
    fuzz::Check(s.OpenFile(ret, taxdata::kReturnMode, &error), "a new return is created");
    Writer writer(s.fields());
    asc2vep::Mapping mapping(writer, box);
    try {
      mapping.MapAscRecord(image, "FUZZASC1.1US");
    } catch (const host::ProgramExit&) {
      // Leaves without saving; the removal at the start of the next input clears what remains.
      return 0;  // the message store's stop (a printer code of form 8)
    }
    // Read before the close, so it holds the stored bytes by form, copy and line as they stood in
    // the open return.
    written = fuzz::ReadAllFields(s, taxdata::kReturnMode);
    fuzz::Check(s.CloseFile(ret, taxdata::kReturnMode, &error), "the mapped return is saved");
  }
  tools::TaxDataSession again(kVep, host::HostDos(), fuzz::ProgramDir(kVep));
  fuzz::Check(again.Open(&error), "the generated dictionary opens");
  // The registration belongs to one session's fields, so the new session needs its own.
  calc::RegisterFormUnits(again.fields(), messages);
  fuzz::WriteHostFile(sys, std::string_view(reinterpret_cast<const char*>(sys_bytes.data()), sys_bytes.size()));
  fuzz::Check(again.OpenFile(sys, taxdata::kSystemFormsMode, &error), "the system forms open");
  try {
    // A failed Check aborts the process and does not throw, so the catch below takes only a stop
    // raised by the units while the return opens.
    fuzz::Check(again.OpenFile(ret, taxdata::kReturnMode, &error), "the saved return opens again");
  } catch (const host::ProgramExit&) {
    return 0;
  }
  // Compares whole maps: a field that was lost, added or changed by saving and recalculating
  // breaks the equality.
  fuzz::Check(fuzz::ReadAllFields(again, taxdata::kReturnMode) == written, "the saved return holds the mapped values");
  return 0;
}
