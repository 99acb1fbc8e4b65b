/*
 * Carries one field value at a time between callers and the return store. The typed putters build
 * a zero-filled 256-byte buffer and end in PutValue, and the typed getters and sums end in
 * Get_Field; both paths ask the dictionary for a base field first. A write then reports to the
 * recalculation index, and when it brings a copy into being, Init_CopyLines and Run_FormCalc start
 * the registered calculations, which may write fields again. The list of running calculations,
 * shared by those nested calls, ends such loops. Nothing can be read or written until an open has
 * succeeded in the store.
 */
#include "taxdata/fieldaccess.h"

#include <algorithm>
#include <cstring>

#include "host/bytes.h"

namespace taxdata {

FieldAccess::FieldAccess(console::Edition edition, Dictionary& dictionary, ReturnStore& store,
                         Recalc& recalc, host::Dos& dos)
    : edition_(edition), dict_(dictionary), store_(store), recalc_(recalc), dos_(dos) {}

void FieldAccess::RegisterFormCalc(int form, FormCalc handler) {
  if (handler) {
    calcs_[form] = std::move(handler);
  } else {
    calcs_.erase(form);
  }
}

bool FieldAccess::Open_TD(std::string_view name, TaxFileMode mode) {
  if (!store_.TD_Open(name, mode)) return false;
  // The store asked once whether the file is there: none read, a new file.
  return Opened(mode, !store_.ReadAFile(mode));
}

bool FieldAccess::Open_TD_Copy(std::string_view name, TaxFileMode mode, const std::vector<uint8_t>& bytes) {
  if (!store_.TD_OpenCopy(name, mode, bytes)) return false;
  return Opened(mode, false);
}

bool FieldAccess::Open_TD_Read(std::string_view name, TaxFileMode mode, std::vector<uint8_t> bytes,
                               const host::FileIdentity& id) {
  if (!store_.TD_OpenRead(name, mode, std::move(bytes), id)) return false;
  return Opened(mode, false);
}

bool FieldAccess::Drop_TD(TaxFileMode mode) { return store_.TD_Drop(mode); }

// The ZUB edition only marks the lines of one form and stops here. In the VEP edition the system
// form calculations run before the first copies of a new file are set up, so handlers see the
// calls in that order.
bool FieldAccess::Opened(TaxFileMode mode, bool fresh) {
  if (!console::IsVep(edition_)) {
    if (mode == 0) {
      const int lines = dict_.Form_Lines(Dictionary::kZubFormM1040);
      for (int j = 1; j <= lines; ++j) recalc_.RC_MarkField(Dictionary::kZubFormM1040, j);
    }
    return true;
  }
  if (mode == 0) {
    // The system forms' first copy is recalculated against every return.
    for (int f = 1; f <= dict_.FormCount(); ++f) {
      if (!dict_.Form_IsSystem(f)) continue;
      const int lines = dict_.Form_Lines(f);
      for (int j = 1; j <= lines - 1; ++j) Run_FormCalc(1, f, 1, j);
    }
  }
  if (fresh) {
    for (int f = 1; f <= dict_.FormCount(); ++f) {
      // A new file sets up copy 1 only for the forms the store keeps under this mode, so opening
      // one file does not start set-up for forms of another.
      if (store_.ModeOf(f) == mode) Init_CopyLines(f, 1);
    }
  }
  return true;
}

bool FieldAccess::Close_TD(std::string_view name, TaxFileMode mode) { return store_.TD_Close(name, mode); }

// Needs all 256 bytes of src to be readable, since the whole buffer is copied whatever the width
// of the line.
void FieldAccess::PutValue(int form, int copy, int line, const uint8_t* src, bool text) {
  uint16_t group = 0;
  int base_form = 0, base_line = 0;
  const bool linked = dict_.Find_BaseField(form, line, &group, &base_form, &base_line);
  const int target_form = linked ? base_form : form;
  const int target_line = linked ? base_line : line;
  // Copy 3 of a member whose base form allows 1 copy goes to copy 1, so the copies of such a
  // member share one value.
  const int target_copy =
      linked ? std::min<int>(dict_.Form_MaxCopies(base_form), copy) : copy;

  uint8_t buf[256];
  std::memcpy(buf, src, sizeof buf);
  if (text) {
    // The length byte never claims more characters than the line stores.
    const ItemDesc* it = dict_.Item(target_form, target_line);
    // One byte of the width holds the length, so a 16-byte line takes 15 characters. The width is
    // that of the base field when the line is linked.
    const int room = it == nullptr || it->width == 0 ? 0 : it->width - 1;
    if (buf[0] > room) {
      buf[0] = static_cast<uint8_t>(room);
      std::memset(buf + 1 + room, 0, sizeof buf - 1 - static_cast<size_t>(room));
    }
  }

  // Whether the addressed copy existed (for a linked field: the addressed
  // form's copy, not the base form's).
  const bool existed = store_.TD_CopyExists(form, copy);
  const bool written = store_.TD_WriteField(target_form, target_copy, target_line, buf);
  if (!linked) {
    // The second question keeps a refused write, such as one to a copy number beyond the form's
    // slots, from starting calculations.
    if (!existed && store_.TD_CopyExists(form, copy)) Init_CopyLines(form, copy);
    recalc_.RC_MarkDependents(form, line);
    return;
  }
  if (!written) return;
  if (!existed) Init_CopyLines(base_form, target_copy);
  if (form != base_form || line != base_line) {
    recalc_.RC_MarkField(base_form, base_line);
    recalc_.RC_MarkDependents(base_form, base_line);
  }
}

void FieldAccess::Put_Field(int form, int copy, int line, const uint8_t* src) {
  uint8_t buf[256] = {};
  const ItemDesc* it = dict_.Item(form, line);
  // Only as many bytes as a field can hold are taken from the caller.
  std::memcpy(buf, src, it == nullptr ? 4 : std::max<size_t>(4, it->width));
  PutValue(form, copy, line, buf, false);
}

void FieldAccess::Put_Long(int form, int copy, int line, int32_t value) {
  uint8_t buf[256] = {};
  host::EncodeI32(buf, value);
  PutValue(form, copy, line, buf, false);
}

void FieldAccess::Put_Real(int form, int copy, int line, const host::Real6& value) {
  uint8_t buf[256] = {};
  value.ToBytes(buf);
  PutValue(form, copy, line, buf, false);
}

void FieldAccess::Put_Mark(int form, int copy, int line, char value) {
  uint8_t buf[256] = {};
  buf[0] = static_cast<uint8_t>(value);
  PutValue(form, copy, line, buf, false);
}

void FieldAccess::Put_Text(int form, int copy, int line, std::string_view text) {
  // The cut comes before the trimming, so blanks count towards the 255: a longer text with 10
  // leading blanks keeps at most 245 characters. It also makes the size fit the length byte.
  text = text.substr(0, 255);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  uint8_t buf[256] = {};
  buf[0] = static_cast<uint8_t>(text.size());
  std::memcpy(buf + 1, text.data(), text.size());
  PutValue(form, copy, line, buf, true);
}

void FieldAccess::Get_Field(int form, int copy, int line, uint8_t* dest) {
  // Clearing first lets the getters decode more bytes than a narrow line stores. A 2-byte line
  // holding 210 and 4 decodes as 1234 because the upper two bytes are zero.
  std::memset(dest, 0, 256);
  uint16_t group = 0;
  int base_form = 0, base_line = 0;
  if (dict_.Find_BaseField(form, line, &group, &base_form, &base_line)) {
    store_.TD_ReadField(base_form, std::min<int>(copy, dict_.Form_MaxCopies(base_form)), base_line,
                        dest);
  } else {
    store_.TD_ReadField(form, copy, line, dest);
  }
}

int32_t FieldAccess::Get_Long(int form, int copy, int line) {
  uint8_t buf[256];
  if (copy != 0) {
    Get_Field(form, copy, line, buf);
    return host::DecodeI32(buf);
  }
  // Unsigned, as overflow of a signed sum would be undefined; a copy holding -1 still subtracts 1.
  uint32_t total = 0;  // 32-bit arithmetic, wrapping
  const int copies = dict_.Form_MaxCopies(form);
  for (int c = 1; c <= copies; ++c) {
    Get_Field(form, c, line, buf);
    total += host::DecodeU32(buf);
  }
  return static_cast<int32_t>(total);
}

host::Real6 FieldAccess::Get_Real(int form, int copy, int line) {
  uint8_t buf[256];
  if (copy != 0) {
    Get_Field(form, copy, line, buf);
    return host::Real6::FromBytes(buf);
  }
  host::Real6 total;
  const int copies = dict_.Form_MaxCopies(form);
  for (int c = 1; c <= copies; ++c) {
    Get_Field(form, c, line, buf);
    // Each partial sum is rounded back to the 6-byte format, so adding the copies in another order
    // can change the last bits.
    total = host::Real6::FromDouble(total.ToDouble() + host::Real6::FromBytes(buf).ToDouble());
  }
  return total;
}

char FieldAccess::Get_Mark(int form, int copy, int line) {
  uint8_t buf[256];
  Get_Field(form, copy == 0 ? 1 : copy, line, buf);
  return static_cast<char>(buf[0]);
}

std::string FieldAccess::Get_Text(int form, int copy, int line) {
  uint8_t buf[256];
  Get_Field(form, copy == 0 ? 1 : copy, line, buf);
  return std::string(reinterpret_cast<const char*>(buf + 1), buf[0]);
}

// The copy number is passed on as given, so copy 0 does not add up the copies as it does in
// Get_Long. A range with first above last gives 0.
int32_t FieldAccess::Sum_Lines(int form, int copy, int first, int last) {
  uint32_t total = 0;
  uint8_t buf[256];
  // Lines outside 1..65535 have no descriptor and read as 0.
  first = std::max(first, 1);
  last = std::min(last, 65535);
  for (int line = first; line <= last; ++line) {
    Get_Field(form, copy, line, buf);
    total += host::DecodeU32(buf);
  }
  return static_cast<int32_t>(total);
}

int32_t FieldAccess::Sum_LineStep(int form, int copy, int first, int last, int step) {
  uint32_t total = 0;
  uint8_t buf[256];
  // 64 bits wide, because adding a large step to a large first line could overflow an int before
  // the loop test sees it.
  int64_t line = first;
  do {
    Get_Field(form, copy, static_cast<int>(line), buf);
    total += host::DecodeU32(buf);
    if (step < 1) break;  // the repetition could never end
    line += step;
  } while (line <= last && line <= 65535);
  return static_cast<int32_t>(total);
}

void FieldAccess::Init_CopyLines(int form, int copy) {
  if (!console::IsVep(edition_)) return;
  // Copied: a calculation may not change the table, but it is small.
  const std::vector<FieldCoord> calcs = dict_.InitialCalcs();
  for (const FieldCoord& e : calcs) {
    if (e.form != form) continue;
    // The copy is made before its calculation starts, so values the calculation writes into it
    // find it present and do not set it up a second time.
    store_.TD_NewCopy(form, copy);
    Run_FormCalc(1, form, copy, e.line);
  }
}

void FieldAccess::Run_FormCalc(int mode, int form, int copy, int line) {
  if (!console::IsVep(edition_)) return;
  auto it = calcs_.find(form);
  if (it == calcs_.end()) return;
  // A calculation that is already running for the same field, or a chain
  // of calculations deeper than any form needs, is not started again.
  if (static_cast<int>(active_.size()) >= kMaxCalcDepth) return;
  // The mode is not compared: a field already being calculated is refused under any mode.
  for (const Active& a : active_) {
    if (a.form == form && a.copy == copy && a.line == line) return;
  }
  active_.push_back({form, copy, line});
  // The destructor removes the entry on each way out, even when the handler throws. Nested calls
  // finish first, so the last entry is the one pushed here.
  struct Pop {
    std::vector<Active>& v;
    ~Pop() { v.pop_back(); }
  } pop{active_};
  FormCalc calc = it->second;  // the registry may change during the call
  calc(mode, copy, line);
}

}  // namespace taxdata
