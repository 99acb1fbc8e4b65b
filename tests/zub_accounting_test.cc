// The accounting of one ZUB return (zub2asc/accounting) on generated
// installations: a table of small saved files that are damaged or sound,
// paths that are no saved return at all, and generated returns whose
// left-behind and dropped values are counted here on their own — from the
// values the generator put in, the fixture's dictionary and the layout
// tables — and from the return as the ZUB units load it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "host/bytes.h"
#include "host/dos.h"
#include "testsupport/faultdos.h"
#include "tools/dump.h"
#include "tools/fixture.h"
#include "tools/fixturedict.h"
#include "tools/fixtureinstall.h"
#include "tools/fixturereturns.h"
#include "tools/scratchdir.h"
#include "zub2asc/accounting.h"
#include "handover/ascfile.h"
#include "handover/mappingtable.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Field = std::tuple<int, int, int>;  // form, copy, line
using tools::RawForm;
using tools::RawItem;
using zub2asc::ZubAccount;
using zub2asc::ZubFileState;
namespace zf = tools::zub_form;

// Encodes the value as the four bytes of a signed 32-bit number, the form in which the tests save
// amounts; a negative value such as -5 is valid too.
Bytes Amount(int32_t v) {
  Bytes b(4);
  host::EncodeI32(b.data(), v);
  return b;
}

// Builds a length-prefixed text that fills the whole field: Text("ACME", 40) gives 40 bytes, with
// 4 in byte 0, the letters in bytes 1 to 4 and 35 zeros after them. The width must be at least one
// more than the length of the text, because the copy does not check for room, and the length
// itself must fit in one byte.
Bytes Text(std::string_view s, size_t width) {
  Bytes b(width, 0);
  b[0] = static_cast<uint8_t>(s.size());
  std::copy(s.begin(), s.end(), b.begin() + 1);
  return b;
}

Bytes Save(const std::vector<RawForm>& forms) { return tools::WriteSavedFile(tools::ZubHeader(), forms); }

// Saved files name forms and lines by ids, while the tests and the dictionary count them from 1,
// so each literal return goes through these two lookups. The bare ids 999 and 4444 used further
// down are ones the dictionary does not know.
uint16_t IdOf(int form) { return tools::ZubDictionary().Form(form).id; }
uint16_t LineId(int form, int line) { return tools::ZubDictionary().Item(form, line).line_id; }

// The fields that the 117 mapped values carry, worked out from the mapping
// table (Asc record and ZUB line) and the fixture's links.
const std::set<Field>& CarriedFields() {
  // The set is built on the first call and then shared, since neither the mapping table nor the
  // fixture dictionary changes during the run.
  static const std::set<Field> carried = [] {
    const tools::FixtureDictionary& d = tools::ZubDictionary();
    std::set<Field> out;
    for (const handover::MapEntry& e : handover::MappingTable()) {
      const int form = handover::AscLayout(e.record).form;
      for (int k = 0; k < e.count; ++k) {
        const int line = e.asc_lines[k];
        // A mapped line can be linked to a base field on another form, where its value is really
        // kept. The set then holds the base field and not the line itself. Without this step, a
        // value in the base field would be counted as left behind although the mapping reads it.
        int bf = 0, bl = 0;
        if (d.BaseField(form, line, &bf, &bl))
          out.insert({bf, std::min<int>(1, d.Form(bf).copies), bl});
        else
          out.insert({form, 1, line});
      }
    }
    // The entries name copy 1 at most, so a value in copy 2 of a mapped line is not carried and
    // counts as left behind.
    return out;
  }();
  return carried;
}

// The values of a generated return that stay behind: not zero, not
// calculated, not in a system form, not carried.
int LeftBehindOf(const tools::TaxFileBuilder& content) {
  // Works from what the generator put in and never looks at the saved bytes or at the accountant's
  // result, so an error in reading the file cannot appear on both sides of the comparison.
  const tools::FixtureDictionary& d = tools::ZubDictionary();
  int n = 0;
  for (const auto& [key, value] : content.values()) {
    const auto [form, copy, line] = key;
    // A value whose bytes are all zero is the same as an empty field, so it is no loss. An empty
    // byte vector passes this test as well and is skipped.
    if (std::all_of(value.begin(), value.end(), [](uint8_t b) { return b == 0; })) continue;
    if ((d.Item(form, line).flag & 1) || d.Form(form).system) continue;
    // The lookup uses the whole key, copy included, because being carried depends on the copy and
    // not just on the line.
    if (!CarriedFields().count(key)) ++n;
  }
  return n;
}

// Gives each test its own program directory, a session of the ZUB units opened on it, and an
// accountant that shares the session's dictionary. Account gives the result under test, and Loads
// asks the units themselves about the same bytes.
class AccountingTest : public ::testing::Test {
 protected:
  // The order matters: the directory must exist before its files are written, the session must be
  // open before it can open the system forms, and the accountant comes last because it takes the
  // dictionary from the open session. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    program_ = scratch_.path() + "/zub";
    ASSERT_EQ(dos_.MakeDirectory(program_), 0);
    std::string error;
    ASSERT_EQ(tools::WriteFiles(dos_, program_, tools::ZubProgramFiles(), &error), 0) << error;
    system_forms_ = program_ + "/TaxSys.us0";
    session_ = std::make_unique<tools::TaxDataSession>(console::Edition::kZub, dos_, program_);
    ASSERT_TRUE(session_->Open(&error)) << error;
    ASSERT_TRUE(session_->OpenFile(system_forms_, taxdata::kSystemFormsMode, &error)) << error;
    accountant_ = std::make_unique<zub2asc::ZubAccountant>(dos_, session_->dictionary(), system_forms_);
  }

  std::string Path(std::string_view name) const { return scratch_.path() + "/" + std::string(name); }
  std::string Write(const Bytes& bytes, std::string_view name = "10000001.1US") const {
    // Cases that use the default name overwrite one another's file, so a result must be taken
    // before the next Write to that name.
    const std::string p = Path(name);
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before the path is handed out.
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  ZubAccount Account(const Bytes& bytes) { return accountant_->Account(Write(bytes)); }
  // Whether the ZUB units open the return (on a copy: they rewrite nothing here).
  bool Loads(const Bytes& bytes) {
    std::string error;
    // Success leaves this return open in session_, replacing the one loaded before, so later reads
    // through the session's store or fields see these bytes.
    return session_->OpenFile(Write(bytes, "LOADCOPY.1US"), taxdata::kReturnMode, &error);
  }

  host::Dos& dos_ = host::HostDos();
  tools::ScratchDir scratch_;
  std::string program_, system_forms_;
  // Members are destroyed in reverse order, so the accountant goes before the session whose
  // dictionary it was built from. Keep accountant_ declared after session_.
  std::unique_ptr<tools::TaxDataSession> session_;
  std::unique_ptr<zub2asc::ZubAccountant> accountant_;
};

// ---- Damaged and sound files ---------------------------------------------------

struct FileCase {
  // One row of the table. The two counts are compared only for a sound file; a damaged one must
  // come back with empty lists whatever the row says. The reason is a fragment to be found in the
  // message and is used only for damaged files.
  const char* name;
  Bytes bytes;
  ZubFileState state;
  const char* reason;  // part of the reason (damaged)
  int left_behind = 0, dropped = 0;
};

// Takes the bytes by value, as the other edit helpers do, so one base file can serve many rows
// unchanged. A cut longer than the file leaves it empty.
Bytes Cut(Bytes b, size_t n) {
  b.erase(b.end() - static_cast<std::ptrdiff_t>(std::min(n, b.size())), b.end());
  return b;
}
Bytes Append(Bytes b, const Bytes& tail) {
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}
// Overwrites in place and never grows the file, so the two bytes at the offset must already exist;
// SetLong needs four.
Bytes SetWord(Bytes b, size_t at, uint16_t v) {
  host::EncodeU16(b.data() + at, v);
  return b;
}
Bytes SetLong(Bytes b, size_t at, uint32_t v) {
  host::EncodeU32(b.data() + at, v);
  return b;
}

// The patched offsets follow from the layout: a 256-byte header, the form count at 256, then the
// blocks from 258. In the first block the copy count is at 260, the next offset at 262, the item
// count at 268, the item width at 272 and the value at 276 to 279. Cutting 18 bytes from the
// 280-byte file leaves 262, so only 4 of the 8 block header bytes remain. Appending 0, 0, 7 puts
// the first byte that is not zero at 282, the offset the message must name.
std::vector<FileCase> FileCases() {
  const uint16_t w2 = IdOf(zf::kW2), f1040 = IdOf(zf::k1040), basic = IdOf(zf::kBasic);
  // These two lines serve the overwriting and cutting rows. Amounts 1 and then 2 under one line
  // leave the 2 behind and drop the replaced 1, while 2 saved twice loses nothing and drops
  // nothing. A text of 39 letters in a 40-byte item is cut to fit its line, so the one item counts
  // once as left behind and once as dropped; ACME at the same width loses only zeros and counts
  // just once.
  const uint16_t w2_wages = LineId(zf::kW2, 3), w2_name = LineId(zf::kW2, 1);
  // One W2 wage amount (a line no mapped value reads): 280 bytes.
  const Bytes one = Save({{w2, {{1, {{w2_wages, 0, 0, Amount(1234)}}}}}});
  // A well-formed block under an id the dictionary lacks: the file stays sound, but the value has
  // no field to go to and must be listed as dropped.
  const RawForm unknown{999, {{1, {{101, 0, 0, Amount(77)}}}}};
  // The file is 324 bytes long, and the next offset of the unknown block is at 280 + 4 = 284. With
  // three forms that offset has to be followed, so 5000 makes the file damaged. With the count set
  // to 2 the unknown block is the last one, its next offset of 332 is not followed, and the
  // leftover data starts at 302 with the 1040 block. The amount in that block is mapped, so it
  // appears in neither count.
  const Bytes two = Save({{w2, {{1, {{w2_wages, 0, 0, Amount(1234)}}}}}, unknown,
                          {f1040, {{1, {{LineId(zf::k1040, 105), 0, 0, Amount(5)}}}}}});
  // A form count of 0 before a whole return of forms.
  const Bytes generated = tools::ZubReturn(1, 0).bytes;
  // With the count at zero, reading ends at byte 258 and the generated blocks behind it are left
  // over. This must be reported as damage and not taken for an empty return.
  const Bytes forms_unread = SetWord(generated, 256, 0);
  // Bytes 258.. of `two`: W2 block 258 (8 + 4 + 6 + 4 = 22), unknown 280, 1040 302.
  return {
      {"empty save", Save({}), ZubFileState::kSound, ""},
      {"one value", one, ZubFileState::kSound, "", 1, 0},
      {"no bytes", {}, ZubFileState::kDamaged, "shorter than an empty return"},
      {"one byte short of an empty save", Cut(Save({}), 1), ZubFileState::kDamaged, "shorter"},
      {"form count 1 without a block", SetWord(Save({}), 256, 1), ZubFileState::kDamaged,
       "past the end"},
      {"form block header cut", Cut(one, 18), ZubFileState::kDamaged, "past the end"},
      {"more items than saved", SetWord(one, 268, 2), ZubFileState::kDamaged, "past the end"},
      {"more copies than saved", SetWord(one, 260, 2), ZubFileState::kDamaged, "past the end"},
      {"value cut short", Cut(one, 1), ZubFileState::kDamaged, "past the end"},
      {"item width beyond the end", SetWord(one, 272, 40), ZubFileState::kDamaged, "past the end"},
      {"form count 0 before the forms", forms_unread, ZubFileState::kDamaged, "leave unread"},
      {"form count short of the blocks", SetWord(two, 256, 2), ZubFileState::kDamaged,
       "leave unread"},
      {"zeros after the last block", Append(one, Bytes(700, 0)), ZubFileState::kSound, "", 1, 0},
      {"data after the last block", Append(one, {0, 0, 7}), ZubFileState::kDamaged, "offset 282"},
      {"next of an unknown form past the end", SetLong(two, 284, 5000), ZubFileState::kDamaged,
       "past the end"},
      {"next of an unknown form skips data", Append(SetLong(SetWord(two, 256, 2), 284, 332), {9, 9}),
       ZubFileState::kDamaged, "offset 302"},
      {"unknown form in the chain", two, ZubFileState::kSound, "", 1, 1},
      {"unknown form as the last block", Save({{w2, {{1, {{w2_wages, 0, 0, Amount(1)}}}}}, unknown}),
       ZubFileState::kSound, "", 1, 1},
      {"next of the last block past the end", SetLong(one, 262, 90000), ZubFileState::kSound, "", 1, 0},
      {"system-form block in a return",
       Save({{IdOf(zf::kSetup), {{1, {{LineId(zf::kSetup, 1), 0, 0, Text("PAT", 26)}}}}}}),
       ZubFileState::kSound, "", 0, 1},
      {"unknown line id", Save({{w2, {{1, {{4444, 0, 0, Amount(3)}}}}}}), ZubFileState::kSound, "", 0, 1},
      {"copy number 0 and beyond the slots",
       Save({{w2, {{0, {{w2_wages, 0, 0, Amount(3)}}}, {9, {{w2_wages, 0, 0, Amount(4)}}}}}}),
       ZubFileState::kSound, "", 0, 2},
      {"more copy blocks than slots, last block",
       Save({{f1040, {{1, {}}, {2, {{LineId(zf::k1040, 105), 0, 0, Amount(8)}}}}}}),
       ZubFileState::kSound, "", 0, 1},
      {"more copy blocks than slots, in the chain",
       Save({{f1040, {{1, {}}, {2, {{LineId(zf::k1040, 105), 0, 0, Amount(8)}}}}},
             {w2, {{1, {{w2_wages, 0, 0, Amount(1)}}}}}}),
       ZubFileState::kSound, "", 1, 1},
      {"text wider than its line", Save({{w2, {{1, {{w2_name, 0, 0, Text("ACME", 40)}}}}}}),
       ZubFileState::kSound, "", 1, 0},  // the part beyond the line is zero
      {"text wider than its line, cut", Save({{w2, {{1, {{w2_name, 0, 0, Text(std::string(39, 'W'), 40)}}}}}}),
       ZubFileState::kSound, "", 1, 1},
      {"value under a member line",
       Save({{basic, {{1, {{LineId(zf::kBasic, 7), 2, 0, Text("123-45-6789", 12)}}}}}}),
       ZubFileState::kSound, "", 0, 1},
      {"value replaced by a later item",
       Save({{w2, {{1, {{w2_wages, 0, 0, Amount(1)}, {w2_wages, 0, 0, Amount(2)}}}}}}),
       ZubFileState::kSound, "", 1, 1},
      {"the same value twice", Save({{w2, {{1, {{w2_wages, 0, 0, Amount(2)}, {w2_wages, 0, 0, Amount(2)}}}}}}),
       ZubFileState::kSound, "", 1, 0},
      {"calculated lines only",
       Save({{IdOf(zf::kM1040), {{1, {{LineId(zf::kM1040, 1), 0, 1, Amount(9)}}}, {5, {{LineId(zf::kM1040, 2), 0, 1, Amount(9)}}}}}}),
       ZubFileState::kSound, "", 0, 0},
      {"a mapped value only", Save({{f1040, {{1, {{LineId(zf::k1040, 105), 0, 0, Amount(52000)}}}}}}),
       ZubFileState::kSound, "", 0, 0},
  };
}

TEST_F(AccountingTest, DamagedAndSoundSavedFiles) {
  for (const FileCase& c : FileCases()) {
    SCOPED_TRACE(c.name);
    // The checks that follow are EXPECTs, so a failing row is reported under its name and the
    // remaining rows still run.
    const ZubAccount a = Account(c.bytes);
    EXPECT_EQ(a.state, c.state) << a.reason;
    if (c.state == ZubFileState::kSound) {
      EXPECT_EQ(a.reason, "");
      EXPECT_EQ(a.left_behind.size(), static_cast<size_t>(c.left_behind));
      EXPECT_EQ(a.dropped.size(), static_cast<size_t>(c.dropped));
      // Checked in one direction only: a sound file must load in the units, but nothing is claimed
      // about whether they would refuse a damaged one.
      EXPECT_TRUE(Loads(c.bytes)) << "the units load what the check calls sound";
    } else {
      EXPECT_NE(a.reason.find(c.reason), std::string::npos) << a.reason;
      EXPECT_TRUE(a.left_behind.empty() && a.dropped.empty() && a.mapped_texts.empty());
    }
  }
}

TEST_F(AccountingTest, ValuesAreNamedForThePreparer) {
  // The text is given an explicit length of 3 and holds a quote and a byte above 127, so it tests
  // both the escaping and the unchanged output of code page characters.
  const ZubAccount a = Account(Save({
      {IdOf(zf::kW2), {{2, {{LineId(zf::kW2, 1), 0, 0, Text(std::string("A\"\x84", 3), 31)}, {4444, 0, 0, Amount(-5)}}}}},
      {999, {{3, {{101, 0, 0, {'Y'}}}}}},
  }));
  ASSERT_EQ(a.state, ZubFileState::kSound) << a.reason;
  ASSERT_EQ(a.left_behind.size(), 1u);
  const zub2asc::AccountedValue& v = a.left_behind[0];
  EXPECT_EQ(std::tie(v.form, v.form_id, v.form_name, v.copy, v.line, v.line_id, v.line_name),
            std::make_tuple(zf::kW2, IdOf(zf::kW2), std::string("W2"), 2, 1, LineId(zf::kW2, 1),
                            std::string("line 1")));
  EXPECT_EQ(v.value, "\"A\\\"\x84\"");  // as taxdump prints it, in code page 437
  ASSERT_EQ(a.dropped.size(), 2u);
  EXPECT_EQ(a.dropped[0].form_name, "W2");
  // The form is known but the line id is not, so the line number is 0 and the id goes into the
  // line name. The four bytes are still shown as the signed number -5, without a dictionary entry
  // to give their type.
  EXPECT_EQ(a.dropped[0].line, 0);
  EXPECT_EQ(a.dropped[0].line_name, "line id 4444");
  EXPECT_EQ(a.dropped[0].value, "-5");
  // With the form unknown as well, both names fall back to the saved ids and the form number is 0,
  // yet the copy number 3 is kept as saved. A single byte is shown as a quoted character.
  EXPECT_EQ(std::tie(a.dropped[1].form, a.dropped[1].form_name, a.dropped[1].copy, a.dropped[1].line_name,
                     a.dropped[1].value),
            std::make_tuple(0, std::string("form id 999"), 3, std::string("line id 101"), std::string("'Y'")));
}

TEST_F(AccountingTest, PathsThatAreNoSavedReturn) {
  const std::string fifo = Path("FIFO.1US"), dir = Path("DIR.1US");
  // Nothing ever writes to this FIFO, and an ordinary open for reading would wait for a writer, so
  // the kind of file has to be found out before it is opened that way.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  // Reading the null device yields no bytes, which could pass for a file that is too short; the
  // expected reason shows that the device itself was recognised.
  ASSERT_EQ(::symlink("/dev/null", Path("DEVICE.1US").c_str()), 0);
  ASSERT_EQ(::symlink(fifo.c_str(), Path("TOFIFO.1US").c_str()), 0);
  ASSERT_EQ(::symlink(Path("NOWHERE").c_str(), Path("DANGLING.1US").c_str()), 0);
  {
    // Larger than the block store reaches: a sparse file, never read.
    std::ofstream big(Path("BIG.1US"), std::ios::binary);
    big.write(reinterpret_cast<const char*>(Save({}).data()), 258);
  }
  // The stream above is closed by its scope first, so its 258 bytes are on disk before the file
  // grows. Its content is an empty save followed by zeros, which the table above treats as sound,
  // so only the size, one byte over the limit, makes it damaged.
  fs::resize_file(Path("BIG.1US"), zub2asc::kMaxZubReturnSize + 1);
  const struct {
    const char* name;
    ZubFileState state;
    const char* reason;
  } cases[] = {
      {"FIFO.1US", ZubFileState::kDamaged, "FIFO"},
      {"TOFIFO.1US", ZubFileState::kDamaged, "FIFO"},
      {"DEVICE.1US", ZubFileState::kDamaged, "device"},
      {"DIR.1US", ZubFileState::kDamaged, "directory"},
      {"BIG.1US", ZubFileState::kDamaged, "larger than a saved return"},
      {"DANGLING.1US", ZubFileState::kUnreadable, "no longer exists"},
      {"GONE.1US", ZubFileState::kUnreadable, "no longer exists"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ZubAccount a = accountant_->Account(Path(c.name));
    EXPECT_EQ(a.state, c.state);
    EXPECT_NE(a.reason.find(c.reason), std::string::npos) << a.reason;
  }
}

// A dictionary in which the mapped BASIC line 2 is a member of the group
// whose base field is SETUP line 1, a system form: its text comes from the
// system-forms file, and a value saved under the line itself is dropped.
TEST_F(AccountingTest, MappedTextFromTheSystemForms) {
  const tools::FixtureDictionary& d = tools::ZubDictionary();
  tools::FileSet files = tools::ZubProgramFiles();
  for (tools::FixtureFile& f : files) {
    if (f.name != "TAXDIDX.us0") continue;
    size_t at = 2 + 16 * d.forms.size();
    for (int form = 1; form < zf::kBasic; ++form) at += 6 * d.Form(form).items.size();
    at += 6 * (2 - 1) + 3;  // line 2: its group word
    // Proves that the offset lands on a line without a group before it is overwritten; if the
    // layout changed, the patch could otherwise damage some other field unnoticed.
    ASSERT_EQ(host::DecodeU16(f.bytes.data() + at), 0);
    host::EncodeU16(f.bytes.data() + at, 5);
  }
  const std::string program = scratch_.path() + "/linked";
  ASSERT_EQ(dos_.MakeDirectory(program), 0);
  std::string error;
  ASSERT_EQ(tools::WriteFiles(dos_, program, files, &error), 0) << error;
  // A session of its own is needed, since session_ was opened on the unpatched dictionary and does
  // not have the new link.
  tools::TaxDataSession units(console::Edition::kZub, dos_, program);
  ASSERT_TRUE(units.Open(&error)) << error;
  ASSERT_TRUE(units.OpenFile(program + "/TaxSys.us0", taxdata::kSystemFormsMode, &error)) << error;
  zub2asc::ZubAccountant accountant(dos_, units.dictionary(), program + "/TaxSys.us0");

  const Bytes bytes = Save({{IdOf(zf::kBasic), {{1, {{LineId(zf::kBasic, 2), 5, 0, Text("OWN", 26)}}}}}});
  const ZubAccount a = accountant.Account(Write(bytes));
  ASSERT_EQ(a.state, ZubFileState::kSound) << a.reason;
  EXPECT_EQ(a.left_behind.size(), 0u);
  ASSERT_EQ(a.dropped.size(), 1u);
  EXPECT_EQ(a.dropped[0].value, "\"OWN\"");
  auto text = std::find_if(a.mapped_texts.begin(), a.mapped_texts.end(),
                           [](const zub2asc::MappedText& t) { return t.form == zf::kBasic && t.line == 2; });
  // Must stop the test when the text is not found, because the iterator is dereferenced below.
  ASSERT_NE(text, a.mapped_texts.end());
  ASSERT_TRUE(units.OpenFile(Write(bytes, "LOADCOPY.1US"), taxdata::kReturnMode, &error)) << error;
  EXPECT_EQ(text->text, units.fields().Get_Text(zf::kBasic, 1, 2));
  // Without this check, the comparison above would also pass if both sides had read nothing.
  EXPECT_FALSE(text->text.empty());
}

TEST_F(AccountingTest, FilesThatCannotBeReadAreUnreadable) {
  for (const auto& [code, text] : {std::pair{5, "FILE ACCESS DENIED"}, std::pair{162, "GENERAL FAILURE"}}) {
    // Made anew for each code, because the first matching fault wins: on a shared object, code 5
    // would also answer the second round.
    testsupport::FaultDos dos;  // refuses to hand out the return's bytes
    dos.Fail(testsupport::FaultDos::Call::kReadWholeFile, "", code);
    const std::string path = Write(Save({}));
    const ZubAccount a = zub2asc::ZubAccountant(dos, session_->dictionary(), system_forms_).Account(path);
    EXPECT_EQ(a.state, ZubFileState::kUnreadable);
    EXPECT_NE(a.reason.find(text), std::string::npos) << a.reason;
  }
}

// ---- Generated returns, counted on their own ---------------------------------------

TEST_F(AccountingTest, GeneratedReturnsAreCountedAsDefined) {
  const tools::FixtureDictionary& d = tools::ZubDictionary();
  // Holds the form and first line of each text entry in the order of the mapping table; the
  // accountant's list is compared with it position by position below.
  const std::vector<std::pair<int, int>> texts = [] {
    std::vector<std::pair<int, int>> out;
    for (const handover::MapEntry& e : handover::MappingTable()) {
      if (e.kind != handover::MapKind::kText) continue;
      out.emplace_back(handover::AscLayout(e.record).form, e.asc_lines[0]);
    }
    return out;
  }();
  int total_left = 0, total_dropped = 0;
  for (int i = 0; i < 300; ++i) {
    // Seeds 5, 6 and 7 take turns, while each fourth return is generated without extras. As 3 and
    // 4 share no factor, each seed meets both kinds: 75 of the 300 returns are plain and 225 have
    // extras.
    const uint64_t seed = 5 + static_cast<uint64_t>(i % 3);
    SCOPED_TRACE("seed " + std::to_string(seed) + " return " + std::to_string(i));
    int dropped = 0;
    const tools::GeneratedReturn g = i % 4 == 3 ? tools::ZubReturn(seed, i)
                                                : tools::ZubReturnWithExtras(seed, i, &dropped);
    // Generated again from the same seed and number, without the extras. The count of values left
    // behind must therefore match it even when the file holds extras, which may add only to the
    // dropped values.
    const tools::TaxFileBuilder content = tools::ZubReturnContent(seed, i, nullptr);
    const ZubAccount a = Account(g.bytes);
    ASSERT_EQ(a.state, ZubFileState::kSound) << a.reason;
    EXPECT_EQ(a.left_behind.size(), static_cast<size_t>(LeftBehindOf(content)));
    EXPECT_EQ(a.dropped.size(), static_cast<size_t>(dropped));
    total_left += static_cast<int>(a.left_behind.size());
    total_dropped += static_cast<int>(a.dropped.size());

    // The same from the return as the units load it, field by field.
    std::string error;
    ASSERT_TRUE(session_->OpenFile(Write(g.bytes, "LOADCOPY.1US"), taxdata::kReturnMode, &error)) << error;
    taxdata::ReturnStore& store = session_->store();
    // A second count, independent of the generator: it visits the fields the units have loaded and
    // applies the same exclusions as LeftBehindOf.
    std::set<Field> loaded;
    for (int form = 1; form <= static_cast<int>(d.forms.size()); ++form) {
      if (d.Form(form).system) continue;
      for (int copy = 1; copy <= d.Form(form).copies; ++copy)
        for (int line = 1; line <= static_cast<int>(d.Form(form).items.size()); ++line)
          if (!(d.Item(form, line).flag & 1) && !store.TD_FieldEmpty(form, copy, line) &&
              !CarriedFields().count({form, copy, line}))
            loaded.insert({form, copy, line});
    }
    std::set<Field> listed;
    for (const zub2asc::AccountedValue& v : a.left_behind) listed.insert({v.form, v.copy, v.line});
    // Compares the fields themselves, since equal counts could hide one field wrongly listed in
    // place of another.
    EXPECT_EQ(listed, loaded);

    // Every mapped text whole, as phase 2's getter reads it.
    ASSERT_EQ(a.mapped_texts.size(), texts.size());
    for (size_t k = 0; k < texts.size(); ++k) {
      const auto [form, line] = texts[k];
      EXPECT_EQ(std::tie(a.mapped_texts[k].form, a.mapped_texts[k].line), std::tie(form, line));
      EXPECT_EQ(a.mapped_texts[k].text, session_->fields().Get_Text(form, 1, line));
    }
  }
  // The generated returns do hold values of both kinds.
  EXPECT_GT(total_left, 300);
  // Keeps the test from passing on empty lists: over 300 returns, both kinds must average more
  // than one value per return.
  EXPECT_GT(total_dropped, 300);
}

}  // namespace
