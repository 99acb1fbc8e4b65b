// Writes the seed corpus of every fuzz target from the generated
// installations: make_seeds OUTDIR writes OUTDIR/<target>/<seed> files.
// Seeds are real files of the system (generated dictionaries, returns, an
// Asc file extracted from a return, a VEP return written through the tax
// data units, options records, transfer lists, parameters, key bytes,
// compressed texts), each small.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/options.h"
#include "host/bytes.h"
#include "fuzz/fuzz_support.h"
#include "handover/transferfmt.h"
#include "taxdata/splay.h"
#include "tools/dump.h"
#include "tools/fixturereturns.h"
#include "zub2asc/extract.h"

namespace {

std::string out_dir;

void Seed(const std::string& target, const std::string& name, std::string_view bytes) {
  const std::string dir = out_dir + "/" + target;
  ::mkdir(dir.c_str(), 0755);
  fuzz::WriteHostFile(dir + "/" + name, bytes);
}
void Seed(const std::string& target, const std::string& name, const fuzz::Bytes& bytes) {
  Seed(target, name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
std::string Str(const fuzz::Bytes& b) { return std::string(b.begin(), b.end()); }

class Getters : public zub2asc::ZubGetters {
 public:
  explicit Getters(taxdata::FieldAccess& f) : f_(f) {}
  std::string GetText(int16_t form, int16_t copy, int16_t line) override { return f_.Get_Text(form, copy, line); }
  uint8_t GetMark(int16_t form, int16_t copy, int16_t line) override {
    return static_cast<uint8_t>(f_.Get_Mark(form, copy, line));
  }
  int32_t GetLong(int16_t form, int16_t copy, int16_t line) override { return f_.Get_Long(form, copy, line); }
  host::Real6 GetReal(int16_t form, int16_t copy, int16_t line) override { return f_.Get_Real(form, copy, line); }

 private:
  taxdata::FieldAccess& f_;
};

std::string ProgramFile(console::Edition e, std::string_view name) { return Str(fuzz::ProgramFileBytes(e, name)); }

std::string Joined(console::Edition e, char tag, const std::vector<std::string_view>& names) {
  std::vector<fuzz::Bytes> parts;
  for (std::string_view n : names) parts.push_back(fuzz::ProgramFileBytes(e, n));
  return std::string(1, tag) + fuzz::JoinParts(parts);
}

// The dictionary files of an edition in the dictionary target's order.
std::string DictionaryParts(console::Edition e, char tag) {
  std::vector<std::string_view> names;
  for (taxdata::DictionaryFile f : fuzz::kDictionaryParts) names.push_back(taxdata::DictionaryFileName(e, f));
  return Joined(e, tag, names);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds OUTDIR\n");
    return 2;
  }
  out_dir = argv[1];
  ::mkdir(out_dir.c_str(), 0755);
  const auto zub = console::Edition::kZub;
  const auto vep = console::Edition::kVep;
  std::string error;

  // Saved ZUB returns.
  for (int i = 0; i < 3; ++i) Seed("zub_return", "return" + std::to_string(i), tools::ZubReturn(7, i).bytes);
  // The same for the check before a return is opened, also with values the
  // transfer loses.
  for (int i = 0; i < 3; ++i) {
    Seed("zub_account", "return" + std::to_string(i), tools::ZubReturn(7, i).bytes);
    Seed("zub_account", "extras" + std::to_string(i), tools::ZubReturnWithExtras(7, i, nullptr).bytes);
  }
  // The codec alone: the same returns.
  for (int i = 0; i < 3; ++i) {
    Seed("saved_file", "return" + std::to_string(i), tools::ZubReturn(7, i).bytes);
    Seed("saved_file", "extras" + std::to_string(i), tools::ZubReturnWithExtras(7, i, nullptr).bytes);
  }

  // An Asc file extracted from a generated return, and a VEP return mapped
  // from nothing but a few values.
  {
    const std::string ret = fuzz::ScratchFile("SEEDRET1.1US");
    const tools::GeneratedReturn r = tools::ZubReturn(7, 1);
    fuzz::WriteHostFile(ret, Str(r.bytes));
    tools::TaxDataSession s(zub, host::HostDos(), fuzz::ProgramDir(zub));
    if (!s.Open(&error) || !s.OpenFile(ret, taxdata::kReturnMode, &error)) {
      std::fprintf(stderr, "make_seeds: %s\n", error.c_str());
      return 1;
    }
    Getters getters(s.fields());
    zub2asc::Extractor extractor(getters);
    handover::AscImage image;
    extractor.FillForm1040(image);
    extractor.FillScheduleA(image);
    extractor.FillBasic(image);
    Seed("asc_file", "extracted", std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
    Seed("asc_file", "short", std::string_view(reinterpret_cast<const char*>(image.data()), 100));
  }
  {
    const std::string ret = fuzz::ScratchFile("SEEDRET1.1PR");
    tools::TaxDataSession s(vep, host::HostDos(), fuzz::ProgramDir(vep));
    if (!s.Open(&error) || !s.OpenFile(ret, taxdata::kReturnMode, &error)) {
      std::fprintf(stderr, "make_seeds: %s\n", error.c_str());
      return 1;
    }
    taxdata::ReturnStore::Stamp_Header(s.store().Header(taxdata::kReturnMode), false);
    for (int line = 1; line <= 12; ++line) s.fields().Put_Long(1, 1, line, 1000 * line);
    s.fields().Put_Text(2, 1, 1, "JOHN");
    s.fields().Put_Text(2, 1, 2, "SMITH");
    if (!s.CloseFile(ret, taxdata::kReturnMode, &error)) {
      std::fprintf(stderr, "make_seeds: %s\n", error.c_str());
      return 1;
    }
    std::string bytes;
    fuzz::ReadHostFile(ret, &bytes);
    Seed("vep_return", "return", bytes);
    Seed("vep_return", "system_forms", std::string("-") + std::string(fuzz::kPartMarker) + ProgramFile(vep, taxdata::DictionaryFileName(vep, taxdata::kSystemForms)));
  }

  // Dictionaries and recalculation indexes.
  Seed("dictionary", "zub", DictionaryParts(zub, 'Z'));
  Seed("dictionary", "vep", DictionaryParts(vep, 'V'));
  Seed("recalc", "zub", Joined(zub, 'Z', {"TaxOfs.us0", "TaxCrd.us0", "TaxIndx.us0", "TaxList.us0"}));
  Seed("recalc", "vep", Joined(vep, 'V', {"COORD.pr0", "INDEX.pr0", "LIST.pr0"}));

  // Options records.
  Seed("options", "zub", "Z" + Str(console::DisplayOptions::DefaultRecord(zub, "C:\\ZUB")));
  Seed("options", "vep", "V" + Str(console::DisplayOptions::DefaultRecord(vep, "C:\\VEP")));
  Seed("options", "short", std::string("Z") + std::string(40, '\x17'));

  // Transfer lists and parameters.
  {
    std::string list;
    for (int i = 0; i < 4; ++i) list += handover::FormatListLine(tools::ZubReturn(7, i).name);
    Seed("transfer_list", "generated", list);
    Seed("transfer_list", "mixed", std::string("12345678.1US\n1US45678.9US\rA.1US\r\n..\\OUT.1US\r\n\x1a" "AFTER.1US"));
  }
  Seed("transfer_parameter", "dos", std::string("C:\\ZUB\\,C:\\ZUB\\DATA\\,C:\\VEP\\DATA\\"));
  Seed("transfer_parameter", "bare", std::string("/srv/zub,/srv/zub/data , /srv/vep/data "));
  Seed("transfer_parameter", "commas", std::string(",,,C:"));

  // Terminal key bytes (first byte: the piece length).
  Seed("key_decoder", "keys", std::string("\x03" "ab\x1b[A\x1b[1;5C\x1bOP\x1b[15;2~\r\n\x7f\x08\t\x1b\x1bx\x1bOj\xc3\xa4\x1b[3~", 39));
  Seed("key_decoder", "cut", std::string("\x00\x1b[1;3H\x1b[24;8~\x1b", 16));

  // Compressed texts, alone and in a message file: the message-number
  // table, the directory (15-byte records: position at 4, last line at 9,
  // length at 13) and the file of texts; capacities 16 * 16 and 4 * 81.
  {
    taxdata::SplayCoder coder;
    const std::string texts[] = {" Error \\The return you selected is not compatible\\with this version.",
                                 std::string(300, ' ') + "xxxxxxxx~A~B|>" + std::string(40, '\xcd')};
    fuzz::Bytes file, directory, numbers(4 * 298, 0);
    int k = 0;
    for (const std::string& t : texts) {
      const auto packed = coder.Compress_Text(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(t.data()), t.size()));
      Seed("message_text", "text" + std::to_string(k), packed);
      fuzz::Bytes rec(15, 0);
      host::EncodeU32(&rec[4], static_cast<uint32_t>(file.size()));
      rec[9] = 3;
      host::EncodeU16(&rec[13], static_cast<uint16_t>(packed.size()));
      directory.insert(directory.end(), rec.begin(), rec.end());
      file.insert(file.end(), packed.begin(), packed.end());
      ++k;
    }
    for (int m = 0; m < 298; ++m) host::EncodeU16(&numbers[4 * m + 2], static_cast<uint16_t>(m % 3));
    Seed("message_store", "file", std::string("\x10\x04") + fuzz::JoinParts({numbers, directory, file}));
  }
  return 0;
}
