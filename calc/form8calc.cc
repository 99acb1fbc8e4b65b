#include "calc/form8calc.h"

#include <array>

#include "calc/calcunits.h"
#include "console/strings.h"
#include "console/utility.h"
#include "taxdata/taxcalc.h"

namespace calc {

namespace {

constexpr int kForm = 8;
constexpr int kTypeLine = 39;
constexpr int kCustomType = 6;
constexpr char kTicked = 'X';
constexpr char kBlank = ' ';
constexpr size_t kMaxHexDigits = 10;  // 5 control bytes

// The code lines in table order and, per type 1..5, their built-in texts;
// nullptr: the line is not written (types 0 and others), "clean": the
// user's text is cleaned.
constexpr int kCodeLines[] = {10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
// Indexed by type - 1 and by position in kCodeLines, so the columns must stay in the order of that
// list.
constexpr const char* kBuiltIn[5][14] = {
    // type 1
    {"1B45", "1B266444", "1B266440", "1B287331362E3648", "1B45", "", "", "", "", "", "", "", "", ""},
    // type 2
    {"1B63", "1B45", "1B54", "", "", "", "", "", "", "", "", "", "", ""},
    // type 3
    {"1B40", "1B2D01", "1B2D00", "0F", "12", "1B7830", "1B45", "1B2A01", "1B7431",
     "1B21081B321B7401", "1B2109", "1B4108", "1B4109", "1B32"},
    // type 4
    {"1B40", "1B2D01", "1B2D00", "0F", "12", "1B7830", "1B45", "1B2A01", "1B7431",
     "1B21081B321B7401", "1B2109", "1B3314", "1B3317", "1B32"},
    // type 5
    {"1B2D00", "1B2D01", "1B2D00", "1B31", "1B30", "", "1B45", "1B4C", "", "1B410C1B3212", "1B3A",
     "1B41081B32", "1B41091B32", "1B410C1B32"},
};

// Raw-byte line <- code line.
constexpr std::pair<int, int> kBytesFrom[] = {{25, 10}, {26, 11}, {27, 13}, {28, 16}, {29, 17},
                                              {30, 14}, {31, 15}, {32, 18}, {33, 19}, {34, 20},
                                              {35, 21}, {36, 22}, {37, 23}, {38, 24}};

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

int PrinterType(FormLines& f) {
  if (f.Ticked(1)) return 1;
  if (f.Ticked(3)) return 2;
  if (f.Ticked(6)) return 3;
  if (f.Ticked(7)) return 4;
  if (f.Ticked(5)) return 5;
  if (f.Ticked(8)) return kCustomType;
  return 0;
}

void CleanCodeLine(FormLines& f, MsgU& messages, int line) {
  bool changed = false;
  const std::string cleaned = CleanHex(f.Text(line), &changed);
  // Shown before the store: if ShowError ends the program, the line keeps the text as typed.
  if (changed) messages.ShowError(kBadHexCodeMessage);
  f.PutText(line, cleaned);
}

void CodeLine(FormLines& f, MsgU& messages, int index, int line) {
  const int32_t type = f.Amount(kTypeLine);
  // A built-in code replaces whatever the line held, including a typed text.
  if (type >= 1 && type <= 5) {
    f.PutText(line, kBuiltIn[type - 1][index]);
    return;
  }
  // The custom type cleans every code; other types clean the codes that
  // the printer needs whatever it is and leave the rest alone.
  if (type == kCustomType || line == 11 || line == 13 || line == 14 || line == 15)
    CleanCodeLine(f, messages, line);
}

}  // namespace

std::string HexToBytes(std::string_view text) {
  std::string s = taxdata::Upper_Text(text);
  std::string digits;
  // Letters G to Z are kept on purpose: they hold their place in a pair and turn that byte into 0,
  // so "1G" gives one zero byte. Blanks and punctuation drop out without taking a place.
  for (char c : s)
    if (((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) && digits.size() < kMaxHexDigits) digits += c;
  // Pads on the right: "1b4" becomes 1B 40. CleanHex instead drops the odd digit.
  if (digits.size() % 2 != 0) digits += '0';
  std::string bytes;
  for (size_t i = 0; i < digits.size(); i += 2) {
    int v = 0;
    bool ok = true;
    for (size_t k = i; k < i + 2; ++k) {
      const char c = digits[k];
      if (!IsHexDigit(c)) ok = false;
      v = v * 16 + (c <= '9' ? c - '0' : c - 'A' + 10);
    }
    bytes += static_cast<char>(ok ? v : 0);
  }
  return bytes;
}

std::string CleanHex(std::string_view text, bool* changed) {
  *changed = false;
  // Trimming and upper-casing come before the comparison, so outer blanks and small letters do not
  // count as a change and raise no message.
  std::string s = console::TrimSpaces(taxdata::Upper_Text(text));
  if (s.empty()) return s;
  std::string kept;
  for (char c : s) {
    if (IsHexDigit(c)) kept += c;
    else *changed = true;
  }
  // "1B2" becomes "1B" and is reported as changed.
  if (kept.size() % 2 != 0) {
    kept.pop_back();
    *changed = true;
  }
  return kept;
}

void CalcForm8(taxdata::FieldAccess& fields, MsgU& messages, int mode, int copy, int line) {
  if (mode != 1) return;
  FormLines f(fields, kForm, copy);
  for (int i = 0; i < 14; ++i)
    if (kCodeLines[i] == line) {
      CodeLine(f, messages, i, line);
      return;
    }
  for (auto [out, from] : kBytesFrom)
    if (out == line) {
      f.PutText(line, HexToBytes(f.Text(from)));
      return;
    }
  switch (line) {
    case 1: {
      bool other = false;
      for (int m : {5, 3, 6, 7, 8}) other = other || f.Ticked(m);
      f.PutMark(1, other ? kBlank : kTicked);
      break;
    }
    case 4: f.PutMark(4, f.Ticked(2) ? kBlank : kTicked); break;
    case 9: {
      const int32_t type = f.Amount(kTypeLine);
      // Other types leave the mark as it is and do not clear it.
      if (type >= 3 && type <= 5) f.PutMark(9, kTicked);
      break;
    }
    case 12: {
      const int32_t v = f.Amount(12);
      // Values outside -2 to 2 fall back to 0, so 3 gives 0 and not 2.
      if (v < -2 || v > 2) f.PutAmount(12, 0);
      break;
    }
    case kTypeLine: f.PutAmount(kTypeLine, PrinterType(f)); break;
    case 40: f.PutAmount(40, 1); break;
    default: break;
  }
}

}  // namespace calc
