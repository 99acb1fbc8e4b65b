// Test support for the form calculation units (header only, used by the
// *_test.cc files of this folder): the VEP forms 1 to 8 with the line
// counts, widths, links and initial calculations the form rules need, a
// message file to attach to the message store, and a bench
// that opens the system-forms file and a new return with the units
// registered.
#pragma once
#include <algorithm>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "calc/calcunits.h"
#include "calc/msgu.h"
#include "host/bytes.h"
#include "host/pstring.h"
#include "taxdata/splay.h"
#include "testsupport/taxunits.h"

namespace calc::testing {

struct Width {
  int line;
  uint8_t width;
};

inline testsupport::FormLayout Form(uint16_t id, uint16_t copies, int lines,
                                    std::initializer_list<Width> special) {
  testsupport::FormLayout f;
  f.id = id;
  f.slots = copies;
  for (int l = 1; l <= lines; ++l) f.items.push_back(testsupport::Item(static_cast<uint16_t>(10 * l), 4));
  for (const Width& w : special) f.items[w.line - 1].width = w.width;
  return f;
}

// Form 6 lines 3, 4, 8 and 14 are members of groups based on form 1 lines
// 24, 82, 81 and 117. Form 3 allows two copies so that sums over copies
// show.
inline testsupport::DictionaryLayout VepForms() {
  testsupport::DictionaryLayout s(console::Edition::kVep);
  s.form(1) = Form(101, 1, 134,
                   {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {60, 1}, {61, 1}, {62, 1}, {63, 1},
                    {65, 1}, {66, 1}, {116, 121}, {118, 61}, {119, 51}});
  s.form(2) = Form(102, 1, 57,
                   {{1, 26}, {2, 26}, {3, 26}, {4, 26}, {5, 5}, {6, 12}, {7, 12}, {8, 26},
                    {9, 26}, {10, 36}, {11, 36}, {12, 5}, {13, 11}, {14, 15}, {15, 6}, {16, 6},
                    {17, 5}, {18, 1}, {19, 1}, {20, 1}, {21, 1}, {52, 61}, {53, 61}, {54, 51},
                    {55, 121}});
  s.form(3) = Form(103, 2, 77,
                   {{19, 1}, {26, 1}, {30, 1}, {32, 1}, {34, 1}, {35, 1}, {39, 1}, {40, 1},
                    {43, 1}, {44, 1}, {45, 1}, {46, 1}});
  s.form(4) = Form(104, 2, 8, {});
  s.form(5) = Form(105, 3, 4, {{1, 31}, {2, 61}});
  s.form(6) = Form(106, 1, 15, {{13, 6}});
  s.form(7) = Form(107, 4, 17, {});
  s.form(8) = Form(65008, 1, 40, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}});
  for (int l : {10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}) s.form(8).items[l - 1].width = 21;
  for (int l = 25; l <= 38; ++l) s.form(8).items[l - 1].width = 8;
  const std::pair<int, int> links[] = {{14, 117}, {8, 81}, {3, 24}, {4, 82}};  // form 6 line, form 1 line
  uint16_t g = 1;
  for (auto [member, base] : links) {
    s.form(1).items[base - 1].group = static_cast<uint16_t>(32768 + g);
    s.form(6).items[member - 1].group = g;
    s.groups.push_back({static_cast<uint16_t>(32768 + g), static_cast<uint16_t>(base), 1});
    ++g;
  }
  g = 1;
  for (auto [member, base] : links) s.groups.push_back({g++, static_cast<uint16_t>(member), 6});
  s.taxint = {{6, 1}, {77, 3}, {6, 4}, {3, 5}, {1, 7}, {17, 7}, {40, 8}};
  return s;
}

// Attaches a message file "MSG.PR0" holding one message: 10 filler bytes,
// then the compressed text of `lines` (81-byte records) at base 4 +
// position 6; message `number` names directory record 1.
inline void AttachMessage(MsgU& messages, testsupport::TaxUnits& u, uint16_t number,
                          const std::vector<std::string>& lines, uint16_t compressed_cap = 1024,
                          uint16_t line_cap = 1024) {
  std::vector<uint8_t> plain;
  for (const std::string& l : lines) {
    uint8_t rec[MsgU::kLineSize];
    host::PString<80>(l).Store(rec);
    plain.insert(plain.end(), rec, rec + MsgU::kLineSize);
  }
  taxdata::SplayCoder coder;
  const std::vector<uint8_t> packed = coder.Compress_Text(plain);
  std::vector<uint8_t> file(10 + packed.size(), 0xAA);
  std::copy(packed.begin(), packed.end(), file.begin() + 10);
  u.dir.Write("MSG.PR0", file);
  const int h = u.store.BS_Open(u.File("MSG.PR0"));
  ASSERT_GE(h, 0);
  std::vector<uint8_t> numbers(MsgU::kMessages * MsgU::kEntrySize, 0);
  host::EncodeU16(&numbers[number * MsgU::kEntrySize + 2], 1);
  std::vector<uint8_t> dir(2 * MsgU::kRecordSize, 0);
  uint8_t* r = &dir[MsgU::kRecordSize];
  host::EncodeU32(r + 4, 6);
  r[9] = static_cast<uint8_t>(lines.size());
  host::EncodeU16(r + 13, static_cast<uint16_t>(packed.size()));
  messages.Attach(u.store, h, 4, numbers, dir, compressed_cap, line_cap);
}

// The units over the forms above, the system-forms file and a new return
// open, every form unit registered.
class CalcBench : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(u_.Init());
    RegisterFormUnits(u_.fields, messages_);
    ASSERT_TRUE(u_.fields.Open_TD(u_.File("SYSFRM.PR0"), taxdata::kSystemFormsMode));
    ASSERT_TRUE(u_.fields.Open_TD(u_.File("12345678.1PR"), taxdata::kReturnMode));
  }

  taxdata::FieldAccess& F() { return u_.fields; }
  void Calc(int form, int copy, int line) { u_.fields.Run_FormCalc(1, form, copy, line); }
  // Calculates `line` of copy 1 and reads its amount.
  int32_t CalcAmount(int form, int line, int copy = 1) {
    Calc(form, copy, line);
    return u_.fields.Get_Long(form, copy, line);
  }
  std::string CalcText(int form, int line) {
    Calc(form, 1, line);
    return u_.fields.Get_Text(form, 1, line);
  }
  void Amounts(int form, std::initializer_list<std::pair<int, int32_t>> values, int copy = 1) {
    for (auto [l, v] : values) u_.fields.Put_Long(form, copy, l, v);
  }
  void Texts(int form, std::initializer_list<std::pair<int, const char*>> values) {
    for (auto [l, v] : values) u_.fields.Put_Text(form, 1, l, v);
  }
  void Tick(int form, std::initializer_list<int> lines, char mark = 'X') {
    for (int l : lines) u_.fields.Put_Mark(form, 1, l, mark);
  }

  testsupport::TaxUnits u_{VepForms()};
  RecordingMessages console_;
  MsgU messages_{console_, u_.runtime};
};

}  // namespace calc::testing
