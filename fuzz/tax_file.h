// The body shared by the saved tax data file targets of both editions: the
// input becomes a saved file (a return, or the system-forms file), which is
// opened through the tax data units with the generated dictionary, read
// field by field and closed (written back in compact form). Then:
// - a file that could not be opened is left exactly as it was;
// - a file the units saved opens again and holds the same non-empty
//   fields, and saving it once more gives the same bytes.
#pragma once
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/dos.h"
#include "taxdata/returnstore.h"
#include "tools/dump.h"

namespace fuzz {

struct TaxFileCase {
  console::Edition edition;
  taxdata::TaxFileMode mode;
  std::string file;          // host path of the file under test
  std::string system_forms;  // host path of a system-forms file to open first, or ""
};

inline void CleanWorkFiles(const std::string& file) {
  RemoveHostFile(taxdata::ReturnStore::WorkName(file));
  RemoveHostFile(taxdata::ReturnStore::TempName(file));
}

// One session: opens the system forms (when given) and the file. False when
// the file does not open; otherwise its fields and whether it was saved.
inline bool LoadAndSave(const TaxFileCase& c, FieldMap* fields, bool* saved) {
  tools::TaxDataSession s(c.edition, host::HostDos(), ProgramDir(c.edition));
  std::string error;
  Check(s.Open(&error), "the generated dictionary opens");
  if (!c.system_forms.empty()) {
    CleanWorkFiles(c.system_forms);
    if (!s.OpenFile(c.system_forms, taxdata::kSystemFormsMode, &error)) return false;
  }
  CleanWorkFiles(c.file);
  if (!s.OpenFile(c.file, c.mode, &error)) return false;
  *fields = ReadAllFields(s, c.mode);
  *saved = s.CloseFile(c.file, c.mode, &error);
  return true;
}

inline void RunTaxFileCase(const TaxFileCase& c, std::string_view bytes) {
  WriteHostFile(c.file, bytes);
  FieldMap first, second;
  bool saved = false;
  if (!LoadAndSave(c, &first, &saved) || !saved) {
    std::string now;
    Check(ReadHostFile(c.file, &now) && now == bytes, "a file that was not saved is unchanged");
    return;
  }
  std::string compact;
  Check(ReadHostFile(c.file, &compact), "the saved file is there");
  bool saved_again = false;
  Check(LoadAndSave(c, &second, &saved_again), "a saved file opens again");
  Check(saved_again, "a saved file saves again");
  Check(first == second, "a saved file keeps every non-empty field");
  std::string compact_again;
  Check(ReadHostFile(c.file, &compact_again) && compact_again == compact,
        "saving a compact file gives the same bytes");
}

}  // namespace fuzz
