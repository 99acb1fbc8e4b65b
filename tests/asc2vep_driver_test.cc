// Asc2Vep end to end: a generated VEP program directory, Asc files made
// to the layout, the transfer list, then the program's main sequence on an
// in-memory screen with scripted keys; the saved VEP returns are read back
// with an independent reader of the saved layout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "asc2vep/asc2vep.h"
#include "calc/calcunits.h"
#include "asc2vep/mapping.h"
#include "host/bytes.h"
#include "host/display.h"
#include "host/dos.h"
#include "host/keys.h"
#include "host/platform.h"
#include "host/pstring.h"
#include "host/runtime.h"
#include "host/screen.h"
#include "tools/fixture.h"
#include "tools/fixturedict.h"
#include "tools/fixtureinstall.h"
#include "handover/ascfile.h"
#include "taxdata/filecodec.h"
#include "testsupport/faultdos.h"
#include "testsupport/keys.h"
#include "testsupport/tempdir.h"

namespace {

namespace fs = std::filesystem;
using handover::AscImage;
using handover::AscRecordId;

// A saved tax data file read back without the tax data units (the saved
// layout alone, through the codec): the header and every stored field by
// (form, copy, line) of the VEP dictionary.
struct SavedFile {
  std::array<uint8_t, 256> header{};
  // Lines are numbered by their position in the form's dictionary items, starting at 1, and not by
  // the line id that the file stores.
  std::map<std::tuple<int, int, int>, std::vector<uint8_t>> fields;

  static SavedFile Read(const std::string& bytes) {
    SavedFile f;
    const auto& dict = tools::VepDictionary();
    const std::vector<uint8_t> b(bytes.begin(), bytes.end());
    taxdata::DecodedFile d;
    taxdata::DecodeSavedFile(b, nullptr, -1, taxdata::PastEnd::kDamage, &d);
    EXPECT_TRUE(d.complete) << d.failure;
    f.header = d.header.bytes;
    for (const taxdata::SavedForm& sf : taxdata::SavedForms(b, d)) {
      int form = 0;
      for (std::size_t i = 0; i < dict.forms.size(); ++i)
        if (dict.forms[i].id == sf.id) form = static_cast<int>(i) + 1;
      EXPECT_NE(form, 0) << "unknown form id " << sf.id;
      for (const taxdata::SavedCopy& c : sf.copies) {
        for (const taxdata::SavedItem& it : c.items) {
          int line = 0;
          const auto& items_of = dict.Form(form).items;
          for (std::size_t k = 0; k < items_of.size(); ++k)
            if (items_of[k].line_id == it.line_id) line = static_cast<int>(k) + 1;
          f.fields[{form, c.copy, line}] = it.bytes;
        }
      }
    }
    return f;
  }

  // The stored bytes of a line of copy 1 (its base field when linked);
  // zeros of the line's width when not stored.
  std::vector<uint8_t> Value(int form, int line) const {
    const auto& dict = tools::VepDictionary();
    // Preset to the line itself, so that an unlinked line is looked up under its own coordinates.
    int bf = form, bl = line;
    dict.BaseField(form, line, &bf, &bl);
    auto it = fields.find({bf, 1, bl});
    if (it != fields.end()) return it->second;
    return std::vector<uint8_t>(dict.Item(bf, bl).width, 0);
  }
  // The first byte is the length and the text follows: 4, K, O, L, T gives "KOLT". The length is
  // capped at the bytes present, so a damaged length byte cannot lead past the field.
  std::string Text(int form, int line) const {
    std::vector<uint8_t> v = Value(form, line);
    return std::string(reinterpret_cast<const char*>(v.data() + 1), std::min<std::size_t>(v[0], v.size() - 1));
  }
  // Takes at most four bytes and leaves missing ones 0, so a narrower value is not sign-extended.
  // The 64-bit result lets tests compute expected values without overflow.
  int64_t Amount(int form, int line) const {
    std::vector<uint8_t> v = Value(form, line);
    uint8_t b[4] = {0, 0, 0, 0};
    std::memcpy(b, v.data(), std::min<std::size_t>(4, v.size()));
    return host::DecodeI32(b);
  }
  uint8_t Mark(int form, int line) const { return Value(form, line)[0]; }
};

class Asc2VepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the first assertion, because TearDown runs even when SetUp fails and needs a
    // directory to return to.
    old_cwd_ = fs::current_path();
    ASSERT_TRUE(tmp_.ok());
    dir_ = tmp_.path();
    fs::create_directories(dir_ / "OUT");
    // The tests and the program use relative names such as Transfer.ssn and OUT\, so the generated
    // directory has to be the current one.
    fs::current_path(dir_);
    std::string error;
    ASSERT_EQ(tools::WriteFiles(host::HostDos(), dir_.string(), tools::VepProgramFiles(), &error), 0)
        << error;
  }
  // Leaves the temporary directory before the member tmp_ is destroyed, which happens after
  // TearDown.
  void TearDown() override { fs::current_path(old_cwd_); }

  // The bytes are written as given, so each test controls line ends, blanks and a missing final
  // line end itself.
  void WriteList(std::string_view bytes) { testsupport::WriteFile(dir_ / "Transfer.ssn", bytes); }
  // Goes through the host's DOS layer even when a test has set dos_, so injected faults do not
  // disturb the preparation of the input.
  void WriteAsc(const std::string& dos_path, const AscImage& image) {
    host::Runtime rt;
    handover::WriteAscFile(host::HostDos(), rt, dos_path, image);
  }
  // A filled Asc record: names with blanks around them, marks, amounts.
  static AscImage SampleAsc(int seed) {
    AscImage a;
    // Stores a length byte and then the characters at an offset within the record; the rest of the
    // field is left as it was.
    auto str = [&](AscRecordId id, int off, std::string_view s) {
      uint8_t* p = a.Record(id).data() + off;
      p[0] = static_cast<uint8_t>(s.size());
      std::memcpy(p + 1, s.data(), s.size());
    };
    auto lng = [&](AscRecordId id, int off, int32_t v) { host::EncodeI32(a.Record(id).data() + off, v); };
    str(AscRecordId::kBasic, 79, " VARN ");
    str(AscRecordId::kBasic, 105, "MIRA");
    str(AscRecordId::kBasic, 131, "  KOLT  ");
    str(AscRecordId::kBasic, 157, "ELBA");
    // The remainder keeps the last part at one digit, so the text has 11 characters for any seed
    // that is not negative; the header check relies on it being cut to 9.
    str(AscRecordId::kBasic, 187, "123-45-678" + std::to_string(seed % 10));
    str(AscRecordId::kBasic, 265, "12 Main Street");
    a.Record(AscRecordId::kBasic)[510] = 'X';
    a.Record(AscRecordId::kBasic)[514] = 'X';
    a.Record(AscRecordId::kForm1040)[271] = 'X';
    // Values differ by field and by seed, so an amount taken from a neighbouring offset or from
    // another return shows up: seed 2 and i = 3 give 2003.
    for (int i = 0; i < 30; ++i) lng(AscRecordId::kBasic, 523 + 4 * i, 1000 * seed + i);
    lng(AscRecordId::kForm1040, 693, 20);
    lng(AscRecordId::kForm1040, 697, 3);
    lng(AscRecordId::kForm1040, 701, 40000 + seed);
    for (int i = 0; i < 22; ++i) lng(AscRecordId::kForm1040, 733 + 4 * i, 10 * i + seed);
    lng(AscRecordId::kScheduleA, 232, INT32_MAX);  // A 18 + 14 + 19 wraps
    lng(AscRecordId::kScheduleA, 195, 2);
    lng(AscRecordId::kScheduleA, 236, 3);
    lng(AscRecordId::kScheduleA, 489, 700);
    lng(AscRecordId::kScheduleA, 421, 77);
    return a;
  }

  struct Result {
    int code = 0;
    std::string out;
    std::vector<std::string> screens;
    // What a terminal was offered while the returns were worked on: the
    // screen at each call that may send it (every one is taken).
    std::vector<std::string> offered;
    int windows_left = -1;
  };
  struct OfferedScreens : host::NullDisplay {
    explicit OfferedScreens(const host::Screen& s) : screen(s) {}
    void MaybeFlush() override {
      std::string rows;
      for (int y = 0; y < host::Screen::kRows; ++y) rows += screen.RowText(y) + "\n";
      offered.push_back(std::move(rows));
    }
    const host::Screen& screen;
    std::vector<std::string> offered;
  };
  Result Run(const std::string& parameter, int keys, bool form_units = false) {
    host::Screen screen;
    OfferedScreens display(screen);
    // Keys that keep what the screen showed whenever one was read (the
    // boxes that waited for it).
    testsupport::TestKeys watch(screen);
    for (int i = 0; i < keys; ++i) watch.Push(0x1C0D);
    host::Runtime runtime;
    runtime.CaptureOutput(true);
    std::vector<std::string> args;
    if (!parameter.empty()) args.push_back(parameter);
    host::Platform platform{screen, display, watch, dos_ ? *dos_ : host::HostDos(), runtime, args, options_};
    Result r;
    try {
      asc2vep::Asc2Vep program(platform, form_units ? calc::Phase3FormUnits(platform) : asc2vep::FormUnitsHook());
      host::RunThenExitActions(platform, [&] { program.Run(); });
    } catch (const host::ProgramExit& e) {
      r.code = e.code;
    }
    r.out = runtime.captured_stdout();
    r.screens = watch.Screens();
    r.offered = std::move(display.offered);
    EXPECT_EQ(watch.Remaining(), 0u) << "keys left over";
    return r;
  }
  static bool Showed(const Result& r, std::string_view text) {
    for (const auto& s : r.screens)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
  SavedFile Saved(const std::string& name) { return SavedFile::Read(testsupport::ReadFile(dir_ / "OUT" / name)); }
  bool Exists(const std::string& rel) { return fs::exists(dir_ / rel); }

  const std::string kParam = "C:\\ZUB\\,C:\\ZUB\\DATA\\,OUT\\";
  testsupport::TempDir tmp_{"asc2vep"};
  fs::path old_cwd_, dir_;
  host::Dos* dos_ = nullptr;  // the host's when not set
  // Without phase 2's record, as these runs are (the Asc files made here).
  std::vector<std::string> options_ = {std::string(asc2vep::kWithoutRecordOption)};
};

// The 117 values of SampleAsc(seed) as they must stand in the VEP return,
// worked out by hand from the fields SampleAsc fills; every other mapped
// line holds an empty text, the mark 0 or the amount 0.
struct Transferred {
  std::map<std::pair<int, int>, std::string> texts;
  std::map<std::pair<int, int>, uint8_t> marks;
  std::map<std::pair<int, int>, int64_t> amounts;
};
Transferred TransferredOf(int seed) {
  Transferred t;
  t.texts = {{{2, 3}, "VARN"}, {{2, 4}, "MIRA"}, {{2, 1}, "KOLT"}, {{2, 2}, "ELBA"},
             {{2, 6}, "123-45-678" + std::to_string(seed % 10)}, {{2, 10}, "12 Main Street"}};
  t.marks = {{{2, 18}, 'X'}, {{1, 61}, 'X'}, {{1, 1}, 'X'}};
  // BASIC lines 49..78 hold 1000 * seed + 0..29; form 2 line L takes BASIC line L + 27.
  for (int line : {22, 23, 24, 25, 26, 27, 28, 29, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 47,
                   48, 49, 50, 51})
    t.amounts[{2, line}] = 1000 * seed + line - 22;
  // 1040 lines 105..126 hold 10 * 0..21 + seed.
  for (auto [vep, zub] : {std::pair{10, 105}, {11, 106}, {12, 107}, {13, 108}, {14, 109}, {15, 110}, {16, 111},
                          {23, 114}, {25, 115}, {26, 116}, {27, 117}, {28, 118}, {29, 119}, {30, 120},
                          {41, 125}, {42, 126}})
    t.amounts[{1, vep}] = 10 * (zub - 105) + seed;
  t.amounts[{1, 8}] = 40000 + seed + 20 + 3;
  t.amounts[{1, 70}] = static_cast<int64_t>(INT32_MIN) + 4;  // INT32_MAX + 2 + 3 wraps
  t.amounts[{1, 76}] = 700 + 77;
  return t;
}

void ExpectMapped(const SavedFile& f, const Transferred& t) {
  int texts = 0, marks = 0, amounts = 0;
  for (const asc2vep::MapEntry& e : asc2vep::MappingTable()) {
    SCOPED_TRACE("form " + std::to_string(e.form) + " line " + std::to_string(e.line));
    const std::pair<int, int> at{e.form, e.line};
    switch (e.kind) {
      case asc2vep::MapKind::kText:
        texts += t.texts.count(at);
        EXPECT_EQ(f.Text(e.form, e.line), t.texts.count(at) ? t.texts.at(at) : "");
        break;
      case asc2vep::MapKind::kMark:
        marks += t.marks.count(at);
        EXPECT_EQ(f.Mark(e.form, e.line), t.marks.count(at) ? t.marks.at(at) : 0);
        break;
      case asc2vep::MapKind::kAmount:
        amounts += t.amounts.count(at);
        EXPECT_EQ(f.Amount(e.form, e.line), t.amounts.count(at) ? t.amounts.at(at) : 0);
        break;
    }
  }
  // Every value worked out above is one of the mapped lines.
  EXPECT_EQ(texts, static_cast<int>(t.texts.size()));
  EXPECT_EQ(marks, static_cast<int>(t.marks.size()));
  EXPECT_EQ(amounts, static_cast<int>(t.amounts.size()));
}

TEST_F(Asc2VepTest, TransfersEveryListedReturn) {
  const AscImage a1 = SampleAsc(1), a2 = SampleAsc(2);
  WriteAsc("OUT\\11111111.1AS", a1);
  WriteAsc("OUT\\22222222.2AS", a2);
  WriteList("11111111.1US\r\n22222222.2US\r\n");
  Result r = Run(kParam, 1);
  EXPECT_EQ(r.code, 0);
  ASSERT_EQ(r.screens.size(), 1u);
  EXPECT_NE(r.screens[0].find("Transfer Finished !!"), std::string::npos);
  EXPECT_NE(r.screens[0].find("ZUB TO VEP TRANSFER PROGRAM  (PHASE 3)"), std::string::npos);

  for (const auto& [name, seed] : {std::pair{"11111111.1PR", 1}, std::pair{"22222222.2PR", 2}}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Exists(std::string("OUT/") + name));
    const SavedFile f = Saved(name);
    ExpectMapped(f, TransferredOf(seed));
    // Spot checks of the values as a reader of the return sees them.
    EXPECT_EQ(f.Text(2, 1), "KOLT");
    EXPECT_EQ(f.Text(2, 3), "VARN");
    EXPECT_EQ(f.Mark(2, 18), 'X');
    EXPECT_EQ(f.Amount(1, 8), 40000 + (name[0] - '0') + 23);
    EXPECT_EQ(f.Amount(1, 70), static_cast<int64_t>(INT32_MIN) + 4);  // wrapped
    EXPECT_EQ(f.Amount(1, 76), 777);
    // The header of a transferred return.
    EXPECT_EQ(host::PString<127>::Load(f.header.data()), std::string_view("Vandremo Software"));
    EXPECT_EQ(host::DecodeU16(f.header.data() + 128), 0);
    EXPECT_EQ(host::DecodeU16(f.header.data() + 130), 90);
    EXPECT_EQ(host::DecodeU16(f.header.data() + 132), 1);
    EXPECT_EQ(f.header[134], 1);
    EXPECT_EQ(f.header[212], 'X');
    EXPECT_EQ(host::PString<15>::Load(f.header.data() + 138), std::string_view("  KOLT  "));
    EXPECT_EQ(host::PString<9>::Load(f.header.data() + 154), std::string_view("123-45-67"));
  }
  // The terminal is offered the screen only while a return's box is up,
  // never the title alone between two boxes.
  ASSERT_FALSE(r.offered.empty());
  for (const std::string& offered : r.offered)
    EXPECT_NE(offered.find("Transferring "), std::string::npos) << offered;

  // One marker line; the Asc files, the list and no work files remain.
  EXPECT_EQ(testsupport::ReadFile(dir_ / "Transfer.OK"), "Transfer.OK\r\n");
  EXPECT_TRUE(Exists("OUT/11111111.1AS"));
  EXPECT_TRUE(Exists("OUT/22222222.2AS"));
  EXPECT_TRUE(Exists("Transfer.ssn"));
  EXPECT_FALSE(Exists("OUT/11111111.WRK"));
  EXPECT_FALSE(Exists("SysFrm.WRK"));
  EXPECT_TRUE(Exists("TaxOpt.pr0"));
  EXPECT_EQ(fs::file_size(dir_ / "TaxOpt.pr0"), 262u);
}

TEST_F(Asc2VepTest, TheMarkerIsPutInPlaceOnceARunAndPutBackWhenItWentMeanwhile) {
  // Without interference the marker is created once for three returns. If it vanishes during the
  // save of the third, it has to be created a second time.
  struct {
    const char* remove_at;
    int placed;
  } const cases[] = {{"", 1}, {"33333333.3PR", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remove_at);
    // An older marker with other content must be replaced, not taken as already in place.
    testsupport::WriteFile(dir_ / "Transfer.OK", "the marker of an earlier run");
    for (int i = 1; i <= 3; ++i) {
      const std::string d(1, static_cast<char>('0' + i));
      WriteAsc("OUT\\" + std::string(8, d[0]) + "." + d + "AS", SampleAsc(i));
    }
    WriteList("11111111.1US\r\n22222222.2US\r\n33333333.3US\r\n");
    // Counts the times the marker is put in place, and removes it when the
    // save of a return whose name holds `remove_at` begins.
    testsupport::FaultDos dos;
    int placed = 0;
    const std::string_view remove_at = c.remove_at;
    // The hook runs before each create call. Should several creates match `remove_at`, the
    // repeated removal does no harm, because removing a missing file is not an error.
    dos.Before(testsupport::FaultDos::Call::kCreate, [&](std::string_view path) {
      if (path == asc2vep::kMarkerFile) ++placed;
      if (!remove_at.empty() && path.find(remove_at) != std::string_view::npos) fs::remove(asc2vep::kMarkerFile);
    });
    dos_ = &dos;
    Result r = Run(kParam, 1);
    // The fault layer is local to this pass of the loop, so the pointer must be cleared before it
    // goes out of scope.
    dos_ = nullptr;
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(placed, c.placed);
    EXPECT_EQ(testsupport::ReadFile(dir_ / "Transfer.OK"), "Transfer.OK\r\n");
  }
}

TEST_F(Asc2VepTest, FormCalculationsLeaveTheTransferredValues) {
  // New returns: every form copy the calculations create or fill, but the
  // 117 transferred values stand as written.
  const AscImage a1 = SampleAsc(1), a2 = SampleAsc(2);
  WriteAsc("OUT\\11111111.1AS", a1);
  WriteAsc("OUT\\22222222.2AS", a2);
  WriteList("11111111.1US\r\n22222222.2US\r\n");
  Result r = Run(kParam, 1, /*form_units=*/true);
  EXPECT_EQ(r.code, 0);
  ASSERT_EQ(r.screens.size(), 1u) << "a box or pause line besides the closing box";
  ExpectMapped(Saved("11111111.1PR"), TransferredOf(1));
  ExpectMapped(Saved("22222222.2PR"), TransferredOf(2));
}

TEST_F(Asc2VepTest, ExistingReturnKeepsTheLinesTheTransferDoesNotWrite) {
  // A VEP return saved earlier with values in mapped and unmapped lines.
  const auto& dict = tools::VepDictionary();
  std::set<std::pair<int, int>> mapped;
  for (const auto& e : asc2vep::MappingTable()) {
    int bf = e.form, bl = e.line;
    dict.BaseField(e.form, e.line, &bf, &bl);
    mapped.insert({bf, bl});
  }
  tools::TaxFileBuilder old(dict, 0);
  old.SetHeader(tools::CurrentHeader());
  std::vector<std::pair<int, int>> kept;
  for (int form : {1, 2}) {
    const auto& items = dict.Form(form).items;
    for (int line = 1; line <= static_cast<int>(items.size()); ++line) {
      int bf = form, bl = line;
      if (dict.BaseField(form, line, &bf, &bl) && (bf != form || bl != line)) continue;
      const auto& item = items[line - 1];
      bool ok = false;
      if (item.kind == tools::ValueKind::kText) ok = old.SetText(form, 1, line, "OLD");
      else if (item.kind == tools::ValueKind::kMark) ok = old.SetMark(form, 1, line, 'X');
      else if (item.kind == tools::ValueKind::kAmount) ok = old.SetAmount(form, 1, line, 4242);
      if (ok && !mapped.count({form, line})) kept.push_back({form, line});
    }
  }
  ASSERT_FALSE(kept.empty());
  const std::vector<uint8_t> saved = old.Save();
  testsupport::WriteFile(dir_ / "OUT" / "33333333.3PR", std::string(saved.begin(), saved.end()));
  const SavedFile before = SavedFile::Read(std::string(saved.begin(), saved.end()));

  const AscImage asc = SampleAsc(3);
  WriteAsc("OUT\\33333333.3AS", asc);
  WriteList("33333333.3US\r\n");
  Result r = Run(kParam, 1, /*form_units=*/true);
  EXPECT_EQ(r.code, 0);
  const SavedFile after = Saved("33333333.3PR");
  ExpectMapped(after, TransferredOf(3));
  for (const auto& [form, line] : kept) {
    EXPECT_EQ(after.Value(form, line), before.Value(form, line)) << "form " << form << " line " << line;
  }
  EXPECT_EQ(host::DecodeU16(after.header.data() + 128), 0);
  EXPECT_EQ(after.header[212], 'X');
}

TEST_F(Asc2VepTest, AnExistingReturnOfAnotherTaxpayerIsNeverUpdated) {
  // The existing return's SSN against the Asc file's, compared by their
  // digits; an empty one on either side is no taxpayer to mix with.
  struct Case {
    const char* held;  // in the existing return's form 2 line 6
    const char* sent;  // in the Asc file
    bool refused;
  } const cases[] = {
      {"999-99-9999", "123-45-6783", true},
      {"123-45-6783", "123456783", false},
      {"", "123-45-6783", false},
      {"999-99-9999", "", false},
      {"  ", "123-45-6783", false},
  };
  const auto& dict = tools::VepDictionary();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.held) + " / " + c.sent);
    tools::TaxFileBuilder old(dict, 0);
    old.SetHeader(tools::CurrentHeader());
    ASSERT_TRUE(old.SetText(2, 1, 1, "OTHER"));
    if (*c.held != '\0') {
      ASSERT_TRUE(old.SetText(2, 1, 6, c.held));
    }
    const std::vector<uint8_t> saved = old.Save();
    const std::string before(saved.begin(), saved.end());
    testsupport::WriteFile(dir_ / "OUT" / "33333333.3PR", before);
    AscImage asc = SampleAsc(3);
    uint8_t* ssn = asc.Record(AscRecordId::kBasic).data() + 187;
    ssn[0] = static_cast<uint8_t>(std::strlen(c.sent));
    std::memcpy(ssn + 1, c.sent, ssn[0]);
    WriteAsc("OUT\\33333333.3AS", asc);
    WriteList("33333333.3US\r\n");
    Result r = Run(kParam, 1);
    const std::string csv = testsupport::ReadFile(dir_ / "Transfer.csv");
    if (c.refused) {
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(testsupport::ReadFile(dir_ / "OUT" / "33333333.3PR"), before);
      EXPECT_NE(csv.find("33333333.3US,33333333.3PR,failed,,,,,,,,,,,the existing VEP return belongs to another "
                         "taxpayer (SSN 999-99-9999): move it away to transfer this return; " +
                         std::string(asc2vep::kUncheckedReason) + ","),
                std::string::npos)
          << csv;
      EXPECT_NE(r.out.find("Transferred 0 of 1 return (1 failed)"), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.code, 0) << r.out;
      Transferred t = TransferredOf(3);
      t.texts.erase({2, 6});
      if (*c.sent != '\0') t.texts[{2, 6}] = c.sent;
      ExpectMapped(Saved("33333333.3PR"), t);
    }
  }
}

TEST_F(Asc2VepTest, ByHandWithoutPhaseTwosRecordNothingIsDrawnOrWritten) {
  WriteAsc("OUT\\11111111.1AS", SampleAsc(1));
  WriteList("11111111.1US\r\n");
  options_.clear();
  Result r = Run(kParam, 0);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, std::string(asc2vep::kPhase2FirstLine) + "\n");
  EXPECT_TRUE(r.screens.empty());
  for (const char* f : {"OUT/11111111.1PR", "Transfer.csv", "Transfer.txt", "Transfer.OK"}) EXPECT_FALSE(Exists(f)) << f;
}

TEST_F(Asc2VepTest, EmptyListShowsTheClosingBoxAtOnce) {
  WriteList("");
  Result r = Run(kParam, 1);
  EXPECT_EQ(r.code, 0);
  ASSERT_EQ(r.screens.size(), 1u);
  EXPECT_NE(r.screens[0].find("Transfer Finished !!"), std::string::npos);
  // No return was started, so the progress text must not appear behind the closing box.
  EXPECT_EQ(r.screens[0].find("Transferring"), std::string::npos);
  // The marker is tied to transferred returns; a run without any leaves none.
  EXPECT_FALSE(Exists("Transfer.OK"));
}

TEST_F(Asc2VepTest, EmptyLineWithEmptyTargetIsSkipped) {
  const AscImage asc = SampleAsc(4);
  WriteAsc("44444444.4AS", asc);  // current directory: the target is empty
  WriteList("\r\n44444444.4US\r\n   \r\n");
  Result r = Run("", 1);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "Transferred 1 of 1 return: see Transfer.txt\n");
  ExpectMapped(SavedFile::Read(testsupport::ReadFile(dir_ / "44444444.4PR")), TransferredOf(4));
}

TEST_F(Asc2VepTest, ListLinesAreReadAsPhaseTwoReadsThem) {
  const AscImage asc = SampleAsc(5);
  WriteAsc("OUT\\55555555.5AS", asc);
  WriteAsc("OUT\\0RUSSO01.1AS", asc);
  WriteAsc("OUT\\1234.5AS", asc);
  // Lower case and blanks, a base holding "US", a short name phase 2 does
  // not convert (skipped, never a run-time error); no line end at the end.
  WriteList(" 55555555.5us \r\n\r\n0RUSSO01.1US\r\n1234.5US");
  Result r = Run(kParam, 1);
  EXPECT_EQ(r.code, 1);
  ExpectMapped(Saved("55555555.5PR"), TransferredOf(5));
  ExpectMapped(Saved("0RUSSO01.1PR"), TransferredOf(5));
  EXPECT_FALSE(Exists("OUT/1234.5PR"));
  EXPECT_NE(r.out.find("Transferred 2 of 3 returns (1 skipped): see Transfer.txt"), std::string::npos) << r.out;
}

TEST_F(Asc2VepTest, MissingAscFileStopsTheRunBeforeLaterReturns) {
  WriteAsc("OUT\\11111111.1AS", SampleAsc(1));
  WriteAsc("OUT\\33333333.3AS", SampleAsc(3));
  // No Asc file for 22222222.2US (and no record of phase 2 to say why).
  WriteList("11111111.1US\r\n22222222.2US\r\n33333333.3US\r\n");
  Result r = Run(kParam, 0);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("Runtime error 2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("22222222.2AS"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Transferred 1 of 3 returns (1 failed, 1 not-reached)"), std::string::npos) << r.out;
  EXPECT_TRUE(Exists("OUT/11111111.1PR"));  // converted before the stop, complete
  ExpectMapped(Saved("11111111.1PR"), TransferredOf(1));
  EXPECT_FALSE(Exists("OUT/22222222.2PR"));
  EXPECT_FALSE(Exists("OUT/33333333.3PR"));
  EXPECT_TRUE(r.screens.empty());  // no closing box
}

TEST_F(Asc2VepTest, ShortAscFileStopsWithDiskReadError) {
  // The file can be opened but ends before a full image has been read, which gives error 100 where
  // a missing file gives error 2.
  std::string bytes(4157, '\0');
  testsupport::WriteFile(dir_ / "OUT" / "66666666.6AS", bytes);
  WriteList("66666666.6US\r\n");
  Result r = Run(kParam, 0);
  EXPECT_EQ(r.code, 100);
  EXPECT_NE(r.out.find("Runtime error 100"), std::string::npos) << r.out;
  EXPECT_FALSE(Exists("OUT/66666666.6PR"));
}

TEST_F(Asc2VepTest, ListLineWithDirectoryPartIsSkipped) {
  fs::create_directories(dir_ / "ELSE");
  // The file exists where the list line points, so the line is refused for its directory part and
  // not for missing input.
  WriteAsc("ELSE\\77777777.7AS", SampleAsc(7));
  WriteAsc("OUT\\88888888.8AS", SampleAsc(8));
  // Covers a relative path and a drive prefix without a backslash; the good line after them shows
  // that skipping does not stop the run.
  WriteList("..\\ELSE\\77777777.7US\r\nC:77777777.7US\r\n88888888.8US\r\n");
  Result r = Run(kParam, 1);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("Skipped ..\\ELSE\\77777777.7US: not a bare file name"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Skipped C:77777777.7US"), std::string::npos) << r.out;
  EXPECT_FALSE(Exists("ELSE/77777777.7PR"));
  EXPECT_TRUE(Exists("OUT/88888888.8PR"));
}

TEST_F(Asc2VepTest, RejectedReturnsAreSkippedAndLeftAsTheyWere) {
  // A return of 0 bytes (not compatible) and one with the old-format header
  // of a return still to be transferred, then a good one.
  testsupport::WriteFile(dir_ / "OUT" / "11111111.1PR", "");
  std::array<uint8_t, 256> old_header{};
  std::memcpy(old_header.data(), "Vandremo Software     90", 24);
  std::string old_file(reinterpret_cast<const char*>(old_header.data()), 256);
  old_file += std::string("\0\0", 2);
  testsupport::WriteFile(dir_ / "OUT" / "22222222.2PR", old_file);
  WriteAsc("OUT\\11111111.1AS", SampleAsc(1));
  WriteAsc("OUT\\22222222.2AS", SampleAsc(2));
  WriteAsc("OUT\\33333333.3AS", SampleAsc(3));
  WriteList("11111111.1US\r\n22222222.2US\r\n33333333.3US\r\n");
  Result r = Run(kParam, 3);
  EXPECT_EQ(r.code, 1);  // two returns failed
  EXPECT_TRUE(Showed(r, "is not compatible"));
  EXPECT_TRUE(Showed(r, "must be transfered"));
  EXPECT_EQ(testsupport::ReadFile(dir_ / "OUT" / "11111111.1PR"), "");
  EXPECT_EQ(testsupport::ReadFile(dir_ / "OUT" / "22222222.2PR"), old_file);
  ExpectMapped(Saved("33333333.3PR"), TransferredOf(3));
}

TEST_F(Asc2VepTest, RejectedLastReturnDoesNotSpoilTheSystemFormsFile) {
  testsupport::WriteFile(dir_ / "OUT" / "11111111.1PR", "");
  WriteAsc("OUT\\11111111.1AS", SampleAsc(1));
  WriteList("11111111.1US\r\n");
  Result r = Run(kParam, 2);
  EXPECT_EQ(r.code, 1);
  const std::string sys = testsupport::ReadFile(dir_ / "SysFrm.pr0");
  ASSERT_GE(sys.size(), 258u);
  EXPECT_EQ(host::PString<127>::Load(reinterpret_cast<const uint8_t*>(sys.data())),
            std::string_view("Vandremo Software"));
  // A second run still opens the system forms file.
  WriteAsc("OUT\\22222222.2AS", SampleAsc(2));
  WriteList("22222222.2US\r\n");
  Result again = Run(kParam, 1);
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(again.out, "Transferred 1 of 1 return: see Transfer.txt\n");
  ExpectMapped(Saved("22222222.2PR"), TransferredOf(2));
}

// A full target disk ends the run once: one I/O error box, that return
// failed and keeping its old content, the rest not reached, no closing box,
// and every file not saved counted.
TEST_F(Asc2VepTest, AFullDiskStopsTheRunOnce) {
  WriteAsc("OUT\\11111111.1AS", SampleAsc(1));
  WriteAsc("OUT\\22222222.2AS", SampleAsc(2));
  testsupport::WriteFile(dir_ / "OUT" / "22222222.2PR", "");  // not compatible: skipped, no save
  WriteAsc("OUT\\33333333.3AS", SampleAsc(3));
  WriteList("11111111.1US\r\n22222222.2US\r\n33333333.3US\r\n");
  // Full for the files of the first return: every write to them is a
  // short write (error 101).
  testsupport::FaultDos full;
  full.FillDisk(0, "11111111");
  dos_ = &full;
  // Keys: the one I/O error box of the full disk.
  Result r = Run(kParam, 1);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Transfer incomplete: 3 files were not saved: OUT\\11111111.1PR, OUT\\22222222.2PR, "
                   "OUT\\33333333.3PR\n"
                   "Transferred 0 of 3 returns (1 failed, 2 not-reached): see Transfer.txt\n");
  EXPECT_FALSE(Showed(r, "Transfer Finished !!"));
  EXPECT_FALSE(Exists("OUT/11111111.1PR"));
  EXPECT_EQ(testsupport::ReadFile(dir_ / "OUT" / "22222222.2PR"), "");
  EXPECT_FALSE(Exists("OUT/33333333.3PR"));
  const std::string csv = testsupport::ReadFile(dir_ / "Transfer.csv");
  EXPECT_NE(csv.find("11111111.1US,11111111.1PR,failed,,,,,,,,,,,the target disk is full (DOS error 101); " +
                     std::string(asc2vep::kUncheckedReason) + ",,,,\r\n"),
            std::string::npos) << csv;
  EXPECT_NE(csv.find("33333333.3US,33333333.3PR,not-reached,,,,,,,,,,,the target disk is full,,,,\r\n"),
            std::string::npos) << csv;
  std::vector<std::string> many;
  for (int i = 1; i <= 12; ++i) many.push_back("R" + std::to_string(i));
  EXPECT_EQ(asc2vep::UnsavedFilesMessage({"OUT\\A.1PR"}), "Transfer incomplete: 1 file was not saved: OUT\\A.1PR");
  EXPECT_EQ(asc2vep::UnsavedFilesMessage(many),
            "Transfer incomplete: 12 files were not saved: R1, R2, R3, R4, R5, R6, R7, R8, R9, R10 and 2 more "
            "(see Transfer.txt)");
}

TEST_F(Asc2VepTest, AReportThatCannotBeWrittenFailsTheRun) {
  // The create of the report refused (no room, no inodes: 101; kept as the
  // create gave it), or the disk full while it is written; with an earlier
  // run's report in place, or none.
  struct Case {
    const char* name;
    bool create_fails;
    bool earlier;
    const char* said;
  } const cases[] = {
      {"create", true, true, "the Transfer.txt in place is an earlier run's"},
      {"create, none before", true, false, "there is no Transfer.txt"},
      {"write", false, true, "the Transfer.txt in place is an earlier run's"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "Transfer.txt");
    fs::remove(dir_ / "Transfer.csv");
    if (c.earlier) testsupport::WriteFile(dir_ / "Transfer.txt", "an earlier run's report");
    WriteAsc("OUT\\11111111.1AS", SampleAsc(1));
    WriteList("11111111.1US\r\n");
    testsupport::FaultDos dos;
    if (c.create_fails) {
      dos.FailCreate("Transfer.csv", 101);
    } else {
      dos.FillDisk(0, "Transfer.");
    }
    dos_ = &dos;
    Result r = Run(kParam, 1);
    dos_ = nullptr;
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "The transfer report could not be written (DOS error 101)\n"
                     "Transferred 1 of 1 return: the report was not written (" + std::string(c.said) + ")\n");
    EXPECT_EQ(Exists("Transfer.txt") ? testsupport::ReadFile(dir_ / "Transfer.txt") : "none",
              c.earlier ? "an earlier run's report" : "none");
    EXPECT_FALSE(Exists("Transfer.csv"));
    ExpectMapped(Saved("11111111.1PR"), TransferredOf(1));
  }
}

TEST_F(Asc2VepTest, MissingSystemFormsFileIsCreatedUsable) {
  // Removed after SetUp generated it, so the program itself has to create the file.
  fs::remove(dir_ / "SysFrm.pr0");
  WriteList("");
  Result r = Run(kParam, 1);
  EXPECT_EQ(r.code, 0);
  const std::string sys = testsupport::ReadFile(dir_ / "SysFrm.pr0");
  ASSERT_GE(sys.size(), 258u);
  EXPECT_EQ(host::PString<127>::Load(reinterpret_cast<const uint8_t*>(sys.data())),
            std::string_view("Vandremo Software"));
  // The second run has to open the file the first one created. The summary uses the plural for 0
  // returns and the singular only for 1.
  Result again = Run(kParam, 1);
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(again.out, "Transferred 0 of 0 returns: see Transfer.txt\n");
}

// Each dictionary file that is missing fails its start-up step: the step's
// line, exit code 1, after the I/O error box of the failed open.
TEST_F(Asc2VepTest, MissingDictionaryFileEndsWithItsStepsLineAndCodeOne) {
  // Each case pairs the file removed with the name shown in the I/O error box and the line printed
  // for the failed start-up step.
  const struct {
    const char* file;
    const char* shown;
    const char* line;
  } cases[] = {
      {"COORD.pr0", "COORD.PR0", "Init_RC Failed)"},
      {"TAXINFO.pr0", "TAXINFO.PR0", "Opening Form Files (TAXFINFO)"},
      {"Is_GpNum.pr0", "GPNUM.PR0", "Opening (Group, IS and DO Info)"},
      {"TAXDIDX.pr0", "TAXDIDX.PR0", "Open_DIO Failed"},
  };
  WriteList("");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The content is kept and written back at the end of the pass, so each case runs with exactly
    // one file missing.
    const std::string kept = testsupport::ReadFile(dir_ / c.file);
    fs::remove(dir_ / c.file);
    Result r = Run(kParam, 1);
    EXPECT_TRUE(Showed(r, c.shown));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, std::string(c.line) + "\n");
    // The record of the transfer must not exist, as start-up failed before any return was handled.
    EXPECT_FALSE(fs::exists(dir_ / "Transfer.txt"));
    testsupport::WriteFile(dir_ / c.file, kept);
  }
}

TEST_F(Asc2VepTest, UnusableSystemFormsFileEndsWithItsLineAndStaysAsItWas) {
  // An empty file is treated differently from a missing one: it is reported and left alone, where
  // a missing file is created anew.
  testsupport::WriteFile(dir_ / "SysFrm.pr0", "");
  WriteList("");
  Result r = Run(kParam, 1);  // the "not compatible" box
  EXPECT_TRUE(Showed(r, "is not compatible"));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("Open_TD Failed"), std::string::npos) << r.out;
  EXPECT_EQ(testsupport::ReadFile(dir_ / "SysFrm.pr0"), "");
}

TEST_F(Asc2VepTest, MissingListStopsWithFileNotFound) {
  // The directory is complete except for the list, which no earlier step has written; the run ends
  // with error 2 and without a box, so no key is supplied.
  Result r = Run(kParam, 0);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("Runtime error 2"), std::string::npos) << r.out;
}

}  // namespace
