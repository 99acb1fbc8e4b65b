/*
 * Builds tax files in memory for tests and writes them to disk. TaxFileBuilder keeps field values
 * in a map keyed by form, copy and line, after Resolve() has replaced a linked line with its base.
 * The typed setters encode a value to the width of the resolved item and pass it to SetBytes().
 * Save() groups the values that are not all zero into form blocks and encodes them behind the
 * header, and WriteFiles() puts finished files in a directory through the Dos interface.
 */
#include "tools/fixture.h"

#include <algorithm>
#include <cstring>

#include "host/bytes.h"
#include "host/real6.h"
#include "taxdata/dictionary.h"

namespace tools {

// Writes two bytes in place and never grows the vector, so at + 1 must already be inside it.
void SetU16(std::vector<uint8_t>* v, size_t at, uint16_t x) { host::EncodeU16(v->data() + at, x); }

// ---------------------------------------------------------------------------

uint16_t FixtureForm::RecordSize() const {
  // Each item takes 4 bytes, and one wider than 4 adds its full width: widths 1, 4 and 10 give 12
  // + 10 = 22. The sum has to fit in 16 bits.
  uint32_t size = 4 * static_cast<uint32_t>(items.size());
  for (const FixtureItem& it : items)
    if (it.width > 4) size += it.width;
  return static_cast<uint16_t>(size);
}

// Group 0 means the line has no base. On false the outputs are left unset, so callers may read
// them only after true.
bool FixtureDictionary::BaseField(int form, int line, int* base_form, int* base_line) const {
  const FixtureItem& it = Item(form, line);
  if (it.group == 0) return false;
  const int k = taxdata::BaseEntryIndex(group_numbers, it.group);
  if (k < 0 || static_cast<size_t>(k) >= group_coords.size()) return false;
  *base_form = group_coords[k].form;
  *base_line = group_coords[k].line;
  return true;
}

taxdata::ReturnHeader ZubHeader() {
  taxdata::ReturnHeader h{};
  // The publisher text has 17 characters and " ZUB " adds 5, which puts the edition digits at
  // offset 22. The rest of the header stays zero.
  const std::string text = std::string(taxdata::kPublisher) + " ZUB 90/1";  // "90" at 22
  std::copy(text.begin(), text.end(), h.data());
  return h;
}

taxdata::ReturnHeader CurrentHeader() {
  taxdata::ReturnHeader h{};
  h.Stamp(false);
  return h;
}

// ---------------------------------------------------------------------------

TaxFileBuilder::TaxFileBuilder(const FixtureDictionary& dict, int mode) : dict_(dict), mode_(mode) {}

// Checks the address, then rewrites it in place to the base field. A copy beyond those of the base
// form falls to its last one: copy 3 of a line whose base form has one copy becomes copy 1. The
// mode is tested on the base form, so a return line linked to a system form is refused in mode 0.
// The arguments may already be changed when false is returned.
bool TaxFileBuilder::Resolve(int* form, int* copy, int* line) const {
  if (*form < 1 || *form > static_cast<int>(dict_.forms.size())) return false;
  const FixtureForm& f = dict_.Form(*form);
  if (*line < 1 || *line > static_cast<int>(f.items.size())) return false;
  if (*copy < 1 || *copy > f.copies) return false;
  int bf, bl;
  if (dict_.BaseField(*form, *line, &bf, &bl)) {
    *copy = std::min<int>(*copy, dict_.Form(bf).copies);
    *form = bf;
    *line = bl;
    if (*copy < 1) return false;
  }
  return (dict_.Form(*form).system ? 1 : 0) == mode_;
}

// The value is stored under the base address, so a base field and the lines linked to it share one
// entry and the last write wins. The size must equal the base item's width exactly.
bool TaxFileBuilder::SetBytes(int form, int copy, int line, const std::vector<uint8_t>& bytes) {
  if (!Resolve(&form, &copy, &line)) return false;
  if (bytes.size() != dict_.Item(form, line).width) return false;
  values_[{form, copy, line}] = bytes;
  return true;
}

bool TaxFileBuilder::SetText(int form, int copy, int line, std::string_view text) {
  // Resolved on copies just to learn the width; SetBytes() gets the original address and resolves
  // it again.
  int f = form, c = copy, l = line;
  if (!Resolve(&f, &c, &l)) return false;
  const size_t width = dict_.Item(f, l).width;
  std::vector<uint8_t> v(width, 0);
  // The first byte holds the length, so a width of 6 keeps five characters and "ABCDEFG" is stored
  // as 5 and "ABCDE".
  const size_t n = std::min(text.size(), width - 1);
  v[0] = static_cast<uint8_t>(n);
  std::memcpy(v.data() + 1, text.data(), n);
  return SetBytes(form, copy, line, v);
}

bool TaxFileBuilder::SetMark(int form, int copy, int line, char mark) {
  int f = form, c = copy, l = line;
  if (!Resolve(&f, &c, &l)) return false;
  std::vector<uint8_t> v(dict_.Item(f, l).width, 0);
  v[0] = static_cast<uint8_t>(mark);
  return SetBytes(form, copy, line, v);
}

bool TaxFileBuilder::SetAmount(int form, int copy, int line, int32_t value) {
  int f = form, c = copy, l = line;
  if (!Resolve(&f, &c, &l)) return false;
  const size_t width = dict_.Item(f, l).width;
  uint8_t b[4];
  host::EncodeI32(b, value);
  std::vector<uint8_t> v(width, 0);
  // An item narrower than 4 keeps only the first bytes of the encoding, so a value too large for
  // it is cut without an error; a wider one is filled with zeros.
  std::memcpy(v.data(), b, std::min<size_t>(width, 4));
  return SetBytes(form, copy, line, v);
}

bool TaxFileBuilder::SetReal(int form, int copy, int line, double value) {
  int f = form, c = copy, l = line;
  if (!Resolve(&f, &c, &l)) return false;
  // A real has one size, so any other width is refused rather than cut or filled.
  if (dict_.Item(f, l).width != 6) return false;
  std::vector<uint8_t> v(6, 0);
  host::Real6::FromDouble(value).ToBytes(v.data());
  return SetBytes(form, copy, line, v);
}

// An empty result means either a refused address or a value never set.
std::vector<uint8_t> TaxFileBuilder::Get(int form, int copy, int line) const {
  if (!Resolve(&form, &copy, &line)) return {};
  auto it = values_.find({form, copy, line});
  return it == values_.end() ? std::vector<uint8_t>{} : it->second;
}

std::vector<RawForm> TaxFileBuilder::Blocks() const {
  auto nonzero = [](const std::vector<uint8_t>& v) {
    return std::any_of(v.begin(), v.end(), [](uint8_t b) { return b != 0; });
  };
  // The map is ordered by form, copy and line: one pass builds the blocks.
  std::vector<RawForm> forms;
  int cur_form = 0, cur_copy = 0;
  for (const auto& [key, value] : values_) {
    // Skipped before any block is started, so a form or copy with nothing but zeros leaves no
    // empty block.
    if (!nonzero(value)) continue;
    const auto [form, copy, line] = key;
    if (form != cur_form) {
      forms.push_back({dict_.Form(form).id, {}});
      cur_form = form;
      // Without this reset, copy 1 of a new form would look like a continuation of copy 1 of the
      // form before, and no copy block would be added.
      cur_copy = 0;
    }
    if (copy != cur_copy) {
      forms.back().copies.push_back({static_cast<uint16_t>(copy), {}});
      cur_copy = copy;
    }
    const FixtureItem& it = dict_.Item(form, line);
    forms.back().copies.back().items.push_back({it.line_id, it.group, it.flag, value});
  }
  return forms;
}

std::vector<uint8_t> TaxFileBuilder::Save() const { return WriteSavedFile(header_, Blocks()); }

std::vector<uint8_t> WriteSavedFile(const taxdata::ReturnHeader& header, const std::vector<RawForm>& forms) {
  return taxdata::EncodeSavedFile(header, forms);
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string p(dir);
  // A colon counts as a separator, so "C:" and "A.DAT" give "C:A.DAT". An empty directory leaves
  // the name alone.
  if (!p.empty() && p.back() != '/' && p.back() != '\\' && p.back() != ':') p += '/';
  p += name;
  return p;
}

// Stops at the first failure and returns its DOS error code; files written before it stay. The
// error pointer may be null.
int WriteFiles(host::Dos& dos, std::string_view dir, const FileSet& files, std::string* error) {
  uint8_t attr = 0;
  if (!dir.empty()) {
    int rc = dos.GetAttr(dir, &attr);
    if (rc != 0 || !(attr & host::dos_attr::kDirectory)) {
      if (error) *error = "no such directory: " + std::string(dir);
      // GetAttr may succeed on a plain file, and rc is then 0, so an error code is supplied to
      // keep the failure from looking like success.
      return rc != 0 ? rc : host::dos_error::kPathNotFound;
    }
  }
  for (const FixtureFile& f : files) {
    const std::string path = JoinPath(dir, f.name);
    int h = -1;
    int rc = dos.Open(path, host::OpenMode::kCreate, &h);
    size_t put = 0;
    if (rc == 0) {
      rc = dos.Write(h, f.bytes.data(), f.bytes.size(), &put);
      // A write can report success yet store fewer bytes; that counts as a disk error.
      if (rc == 0 && put != f.bytes.size()) rc = host::dos_error::kDiskWrite;
      // The handle is closed even after a failed write, and the write's error is kept over the one
      // from closing.
      const int rc2 = dos.Close(h);
      if (rc == 0) rc = rc2;
    }
    if (rc != 0) {
      if (error) *error = "cannot write " + path + " (DOS error " + std::to_string(rc) + ")";
      return rc;
    }
  }
  return 0;
}

}  // namespace tools
