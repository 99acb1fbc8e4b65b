/*
 * Sorts the values a ZUB return leaves behind into three lists and looks them up among a VEP
 * return's values. VepValues turns texts and amounts into comparison keys, each with the place it
 * was first added from, and Find turns a printed value into the same kind of key, so both sides
 * pass through TextKey or AmountKey and must keep doing so. DivideLeftBehind comes first and fills
 * not_carried and to_reenter. FindInVep then moves the hits out of to_reenter, so the VepValues it
 * is given has to be filled before that.
 */
#include "handover/leftbehind.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

#include "handover/ascfile.h"
#include "host/ascii.h"
#include "taxdata/dictionary.h"
#include "taxdata/fieldtext.h"
#include "taxdata/returnstore.h"

namespace handover {
namespace {

// The form of a text as it is compared; "" when it is too short to count.
std::string TextKey(std::string_view text) {
  // Trims blanks only, not tabs, and measures the length after trimming: "  kolt " gives "KOLT",
  // while " X " shrinks to one character and gives "".
  const size_t a = text.find_first_not_of(' ');
  if (a == std::string_view::npos) return "";
  const size_t b = text.find_last_not_of(' ');
  std::string key = host::AsciiUpper(text.substr(a, b - a + 1));
  return key.size() >= 2 ? key : "";
}

// A whole number of magnitude 10 or more, as an amount is compared.
std::optional<int64_t> AmountKey(double v) {
  // The upper bound lies below 2^53, where a double still holds whole numbers exactly, so the cast
  // is defined and loses nothing. The finite test keeps infinities and NaN away from it. The sign
  // stays in the key: -15 gives -15 and does not match 15, while 5 and 77.5 give no key.
  if (!std::isfinite(v) || std::fabs(v) < 10 || std::fabs(v) > 9.0e15 || v != std::floor(v)) return std::nullopt;
  return static_cast<int64_t>(v);
}

// The text of a printed "..." value with its escapes undone.
std::string Unescape(std::string_view quoted) {
  std::string out;
  for (size_t i = 0; i < quoted.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is kept as it stands.
    if (quoted[i] != '\\' || i + 1 >= quoted.size()) {
      // The \x form needs two more characters after the x, at i + 2 and i + 3. With fewer left,
      // the last branch drops the backslash and keeps the x as an ordinary escaped character.
      out += quoted[i];
    } else if (quoted[i + 1] == 'x' && i + 3 < quoted.size()) {
      out += static_cast<char>(std::strtol(std::string(quoted.substr(i + 2, 2)).c_str(), nullptr, 16));
      // Together with the loop's own step this passes the four characters of \xNN.
      i += 3;
    } else {
      out += quoted[++i];
    }
  }
  return out;
}

}  // namespace

// The name must match a layout's name whole, so "1040A" is not taken for "1040".
bool TransferReadsFrom(std::string_view form_name, int copy) {
  if (copy != 1) return false;
  for (const AscRecordLayout& layout : AscLayouts())
    if (form_name == layout.form_name) return true;
  return false;
}

// Walks forms, copies and lines upwards from 1. As Add keeps the first place of a key, a value
// standing on several lines is reported at the lowest form, then copy, then line. Nothing is
// cleared first, so a second call adds to what is already held.
void VepValues::Read(taxdata::ReturnStore& store, const taxdata::Dictionary& dictionary) {
  for (int form = 1; form <= dictionary.FormCount(); ++form) {
    const taxdata::FormDesc* d = dictionary.Form(form);
    // Form numbers may have gaps, and a form whose mode is not kReturnMode adds nothing to the
    // index.
    if (d == nullptr || store.ModeOf(form) != taxdata::kReturnMode) continue;
    for (int copy = 1; copy <= d->copy_slots; ++copy) {
      if (!store.TD_CopyExists(form, copy)) continue;
      for (int line = 1; line <= d->item_count; ++line) {
        if (store.TD_FieldEmpty(form, copy, line)) continue;
        uint8_t buf[256] = {};
        const int width = store.TD_ReadField(form, copy, line, buf);
        // Lines count from 1 but items from 0, hence line - 1. A read that yields no bytes is
        // skipped without ending the walk.
        if (width > 0) Add(form, copy, line, taxdata::DecodeField(line, d->items[line - 1].line_id, buf, width));
      }
    }
  }
}

// try_emplace leaves an existing entry alone: "KOLT" added at 2/1/1 and again at 5/2/3 stays at
// 2/1/1. Amounts and whole reals share one map, so a real 2500 is found by a printed 2500.
void VepValues::Add(int form, int copy, int line, const taxdata::DecodedField& field) {
  const Place at{form, copy, line};
  switch (field.kind) {
    case taxdata::FieldKind::kText:
      if (std::string key = TextKey(field.text); !key.empty()) texts_.try_emplace(std::move(key), at);
      break;
    case taxdata::FieldKind::kAmount:
      if (auto key = AmountKey(static_cast<double>(field.amount))) amounts_.try_emplace(*key, at);
      break;
    case taxdata::FieldKind::kReal:
      if (auto key = AmountKey(field.real)) amounts_.try_emplace(*key, at);
      break;
    case taxdata::FieldKind::kMark:
      break;
  }
}

// The first character picks the map: a double quote means text, a single quote a mark, which is
// not looked up, and anything else is tried as a number. `where` is written only on a hit, and its
// value member is left for the caller to fill.
bool VepValues::Find(std::string_view printed, FoundValue* where) const {
  const Place* at = nullptr;
  if (printed.size() >= 2 && printed.front() == '"' && printed.back() == '"') {
    const std::string key = TextKey(Unescape(printed.substr(1, printed.size() - 2)));
    if (auto it = texts_.find(key); !key.empty() && it != texts_.end()) at = &it->second;
  } else if (!printed.empty() && printed.front() != '\'') {
    const std::string number(printed);
    char* end = nullptr;
    const double v = std::strtod(number.c_str(), &end);
    // The whole string has to be a number, so trailing characters make it no match. "31234.0"
    // parses to 31234 and finds the amount of that size.
    if (end != number.c_str() && *end == '\0')
      if (auto key = AmountKey(v))
        if (auto it = amounts_.find(*key); it != amounts_.end()) at = &it->second;
  }
  if (at == nullptr) return false;
  where->vep_form = at->form;
  where->vep_copy = at->copy;
  where->vep_line = at->line;
  return true;
}

// Takes the vector by value so that the entries can be moved into their lists; each goes to
// exactly one of the two.
LeftBehind DivideLeftBehind(std::vector<NamedValue> values) {
  LeftBehind out;
  for (NamedValue& v : values)
    (TransferReadsFrom(v.form_name, v.copy) ? out.to_reenter : out.not_carried).push_back(std::move(v));
  return out;
}

// May be called again with another index: it then looks only at what is still to re-enter and
// appends its hits to also_in_vep. No value is lost or doubled between the two lists.
void FindInVep(const VepValues& vep, LeftBehind* left) {
  std::vector<NamedValue> rest;
  for (NamedValue& v : left->to_reenter) {
    FoundValue found;
    // Find has to read v.value before v is moved into the result below.
    if (vep.Find(v.value, &found)) {
      found.value = std::move(v);
      left->also_in_vep.push_back(std::move(found));
    } else {
      rest.push_back(std::move(v));
    }
  }
  // Every entry of the old list has been moved from by now, so the list is replaced as a whole;
  // the misses keep their order.
  left->to_reenter = std::move(rest);
}

}  // namespace handover
