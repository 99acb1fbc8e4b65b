/*
 * Collects the names of the files phase 3 will open, looks each one up through `dos` and words
 * what is lacking as one line.
 */
#include "handover/precheck.h"

#include "taxdata/recalc.h"
#include "taxdata/session.h"

namespace handover {

std::vector<std::string> MissingVepProgramFiles(host::Dos& dos) {
  const taxdata::RecalcFiles rc = taxdata::RecalcFiles::Default(console::Edition::kVep);
  std::vector<std::string> names;
  // Walks the enum by number with both ends included, so a file added between them is checked
  // without a change here.
  for (int f = taxdata::kTaxInfo; f <= taxdata::kDataIndex; ++f)
    names.emplace_back(taxdata::DictionaryFileName(console::Edition::kVep, static_cast<taxdata::DictionaryFile>(f)));
  for (const std::string* n : {&rc.coord, &rc.index, &rc.list})
    if (!n->empty()) names.push_back(*n);
  std::vector<std::string> missing;
  for (const std::string& n : names) {
    uint8_t attr = 0;
    if (dos.GetAttr(n, &attr) != host::dos_error::kOk || (attr & host::dos_attr::kDirectory) != 0)
      missing.push_back(n);
  }
  return missing;
}

std::string Phase3Missing(bool program_found, std::string_view program,
                          const std::vector<std::string>& missing_files) {
  // Stays empty when nothing is lacking. With both parts it reads "Asc2Vep not found; the VEP
  // program files X, Y are not in the current directory".
  std::string s;
  if (!program_found) s += std::string(program) + " not found";
  if (!missing_files.empty()) {
    if (!program_found) s += "; ";
    s += "the VEP program files";
    for (size_t i = 0; i < missing_files.size(); ++i) s += (i == 0 ? " " : ", ") + missing_files[i];
    s += " are not in the current directory";
  }
  return s;
}

std::string CannotTransferLine(std::string_view lacking) {
  return "Can not transfer: " + std::string(lacking);
}

}  // namespace handover
