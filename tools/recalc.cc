/*
 * Works on a scratch copy of a VEP file from start to end and leaves the listing to DumpTaxFile.
 * The edition and the file are checked first; then the file and, for a return, the system-forms
 * file beside the program are copied before the session opens. The form units have to be
 * registered before the first OpenFile, since opening a return already calculates. The copy is
 * closed, and so saved, before DumpTaxFile reads it back from the same scratch directory.
 */
#include "tools/recalc.h"

#include "calc/calcunits.h"
#include "calc/msgu.h"
#include "console/strings.h"
#include "tools/fixture.h"

namespace tools {

namespace {

std::string Upper(std::string_view s) {
  std::string u(s);
  console::UpperCaseText(u);
  return u;
}

// Cuts after the last slash, backslash or colon, so "C:SysFrm.pr0" gives "SysFrm.pr0". A path with
// none of them comes back whole.
std::string BaseName(std::string_view path) {
  const size_t p = path.find_last_of("/\\:");
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

bool Copy(host::Dos& dos, std::string_view from, std::string_view to, std::string* error) {
  const int rc = host::CopyFile(dos, from, to);
  if (rc != 0) {
    *error = "cannot copy " + std::string(from) + " to " + std::string(to) + " (DOS error " + std::to_string(rc) +
             ")";
  }
  return rc == 0;
}

// A directory counts as absent, as does a path whose attributes cannot be read.
bool Exists(host::Dos& dos, std::string_view path) {
  uint8_t attr = 0;
  return dos.GetAttr(path, &attr) == 0 && (attr & host::dos_attr::kDirectory) == 0;
}

}  // namespace

bool RecalcTaxFile(host::Dos& dos, std::string_view program_dir, std::string_view file,
                   std::string_view scratch_dir, DumpResult* out, std::string* error) {
  console::Edition edition;
  if (!DetectEdition(dos, program_dir, file, &edition, error)) return false;
  if (edition != console::Edition::kVep) {
    *error = std::string(file) + " is a ZUB file: the ZUB edition has no form calculations";
    return false;
  }
  if (!Exists(dos, file)) {
    *error = "no such file: " + std::string(file);
    return false;
  }
  TaxDataSession session(edition, dos, std::string(program_dir));
  // Only the base name decides, without regard to case, so a copy of the system forms in another
  // folder is also opened in system-forms mode.
  const bool system_forms = Upper(BaseName(file)) == Upper(session.SystemFormsName());

  // The recalculated copy keeps the file's name (its extension tells the
  // edition, its name whether it is the system-forms file); the listing
  // then reads it as it reads any file.
  std::string name = BaseName(file);
  if (Upper(name) == "RETURN.DAT" || Upper(name) == "SYSTEM.DAT") name = "RECALC.DAT";
  const std::string copy = JoinPath(scratch_dir, name);
  const std::string sys_copy = JoinPath(scratch_dir, "SYSCALC.DAT");
  const std::string sys_file = session.ProgramFile(session.SystemFormsName());
  if (!Copy(dos, file, copy, error)) return false;
  // A missing system-forms file is no error: the return is then calculated without one.
  const bool with_system = !system_forms && Exists(dos, sys_file);
  if (with_system && !Copy(dos, sys_file, sys_copy, error)) return false;

  if (!session.Open(error)) return false;
  // No message file, as in phase 3; the store's stop line is kept for the
  // error report.
  calc::RecordingMessages console;
  calc::MsgU messages(console, session.runtime());
  calc::RegisterFormUnits(session.fields(), messages);

  // Opening a return already runs the system form's calculations; a stop
  // of the message store there or in the pass is reported as such.
  auto stopped = [&](int code) {
    *error = "the form calculations stopped (exit code " + std::to_string(code) + ")";
    for (const std::string& l : console.pauses) *error += ": " + l;
    return false;
  };
  std::string why;
  // The system forms are opened first so that they are in place when opening the return starts the
  // calculations.
  if (with_system && !session.OpenFile(sys_copy, taxdata::kSystemFormsMode, &why)) {
    *error = "cannot open " + sys_file + " (" + why + ")";
    return false;
  }
  const taxdata::TaxFileMode mode = system_forms ? taxdata::kSystemFormsMode : taxdata::kReturnMode;
  if (!session.OpenFile(copy, mode, &why)) {
    // A recorded pause tells a stopped calculation from a file that the store rejects.
    if (!console.pauses.empty()) return stopped(session.runtime().exit_code());
    *error = std::string(file) + " is not a VEP tax data file for this dictionary (" + why + ")";
    return false;
  }
  bool settled = false;
  int stop_code = 0;
  if (!session.runtime().RunStoppable(
          [&] { RecalcUntilSettled(session.fields(), kMaxRecalcPasses, &settled); }, &stop_code))
    return stopped(stop_code);
  if (!session.CloseFile(copy, mode, &why)) {
    *error = "cannot save the recalculated copy (" + why + ")";
    return false;
  }
  if (with_system) session.CloseFile(sys_copy, taxdata::kSystemFormsMode, &why);

  if (!DumpTaxFile(dos, program_dir, copy, scratch_dir, out, error)) return false;
  // The dump ran on the scratch copy, so the caller's own path is put back.
  out->file = std::string(file);
  // These come from the session's own console; the calculations report to the local one.
  for (const std::string& p : session.console().pauses) out->notes.push_back(p);
  for (const std::string& e : session.console().io_errors) out->notes.push_back(e);
  // Not settling is only a note, and the result stays true.
  if (!settled)
    out->notes.push_back("the values still changed after " + std::to_string(kMaxRecalcPasses) +
                         " passes; the listing shows the last one");
  return true;
}

}  // namespace tools
