// The check and accounting of a saved ZUB return before phase 2 opens it
// (zub2asc/accounting): no input crashes it, a damaged or unreadable file
// lists nothing and says why, and every file it calls sound opens through
// the ZUB units (with the system-forms file loaded first, as phase 2 does).
#include <cstddef>
#include <cstdint>
#include <set>
#include <tuple>
#include <string_view>

#include "fuzz/tax_file.h"
#include "taxdata/session.h"
#include "zub2asc/accounting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string program = fuzz::ProgramDir(console::Edition::kZub);
  static const std::string system_forms =
      program + std::string(taxdata::DictionaryFileName(console::Edition::kZub, taxdata::kSystemForms));
  static tools::TaxDataSession* session = [] {
    auto* s = new tools::TaxDataSession(console::Edition::kZub, host::HostDos(), program);
    std::string error;
    fuzz::Check(s->Open(&error), "the generated dictionary opens");
    return s;
  }();
  static zub2asc::ZubAccountant accountant(host::HostDos(), session->dictionary(), system_forms);
  static const fuzz::TaxFileCase c{console::Edition::kZub, taxdata::kReturnMode, fuzz::ScratchFile("FUZZACC1.1US"), ""};

  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::WriteHostFile(c.file, bytes);
  const zub2asc::ZubAccount a = accountant.Account(c.file);
  if (a.state != zub2asc::ZubFileState::kSound) {
    fuzz::Check(!a.reason.empty(), "a file that is not sound has a reason");
    fuzz::Check(a.left_behind.empty() && a.dropped.empty() && a.mapped_texts.empty(),
                "a file that is not sound lists nothing");
    return 0;
  }
  fuzz::Check(a.reason.empty(), "a sound file has no reason");
  fuzz::Check(size >= static_cast<size_t>(zub2asc::kEmptyZubReturnSize), "a sound file is no shorter than an empty save");
  fuzz::FieldMap fields;
  bool saved = false;
  fuzz::Check(fuzz::LoadAndSave(c, &fields, &saved), "a file the check calls sound opens through the units");
  // What it lists as left behind is what the units loaded; what it does
  // not list is a calculated line or carried (copy 1 only).
  std::set<std::tuple<int, int, int>> listed;
  for (const zub2asc::AccountedValue& v : a.left_behind) {
    fuzz::Check(fields.count({v.form, v.copy, v.line}) == 1, "a value left behind is a loaded value");
    listed.insert({v.form, v.copy, v.line});
  }
  for (const auto& [key, value] : fields) {
    const auto [form, copy, line] = key;
    const taxdata::ItemDesc* it = session->dictionary().Item(form, line);
    fuzz::Check(it != nullptr, "a loaded value has a line");
    if ((it->flag & 1) == 0 && listed.count(key) == 0)
      fuzz::Check(copy == 1, "a loaded value that is not left behind is carried");
  }
  return 0;
}
