/*
 * Checks the file inspector and the tax data units against generated returns and program files in
 * a temporary installation. A table test feeds hand-made field bytes straight to DecodeField. The
 * fixture-based tests write files through WriteFiles, then either dump them with DumpTaxFile and
 * compare the listing with what the generator put in, or open them in a TaxDataSession and read or
 * write field by field. The generators are called again with the same seed and index to get the
 * expected content, so the tests rely on equal arguments giving equal results. JsonChecker judges
 * the syntax of FormatJson output without needing a JSON library.
 */
#include "tools/dump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "host/bytes.h"
#include "host/dos.h"
#include "host/real6.h"
#include "tools/fixture.h"
#include "tools/fixturedict.h"
#include "tools/fixtureinstall.h"
#include "tools/fixturereturns.h"
#include "tools/scratchdir.h"
#include "testsupport/seeded.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

// Taking ints lets character literals and values such as 0xD2 stand in one braced list; each is
// then cut to a byte.
std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int b : v) out.push_back(static_cast<uint8_t>(b));
  return out;
}

// The amounts are stored low byte first: D2 04 is 0x04D2, or 1234, and 18 FC FF FF is 0xFFFFFC18,
// or -1000. Width alone does not settle the kind: two cases are 6 bytes wide, one a real and one a
// text whose first byte is its length.
TEST(DecodeFieldTest, KindFollowsWidthAndContent) {
  uint8_t real15[6];
  host::Real6::FromDouble(15).ToBytes(real15);
  struct Case {
    std::vector<uint8_t> bytes;
    DumpKind kind;
    std::string text;
    int64_t amount;
    double real;
  };
  // Columns that do not belong to the case's kind hold an empty text or 0 and are not compared.
  // The last text is built with an explicit length of 4, because a plain literal would end at its
  // first zero byte.
  const Case cases[] = {
      {Bytes({'X'}), DumpKind::kMark, "X", 0, 0},
      {Bytes({0xD2, 0x04}), DumpKind::kAmount, "", 1234, 0},             // narrow amount
      {Bytes({0x18, 0xFC, 0xFF, 0xFF}), DumpKind::kAmount, "", -1000, 0},
      {std::vector<uint8_t>(real15, real15 + 6), DumpKind::kReal, "", 0, 15},
      {Bytes({4, '1', '9', '9', '0', 0}), DumpKind::kText, "1990", 0, 0},  // short text in 6
      {Bytes({3, 'A', 'B', 'C', 0, 0, 0, 0}), DumpKind::kText, "ABC", 0, 0},
      {Bytes({9, 'A', 'B', 0, 0}), DumpKind::kText, std::string("AB\0\0", 4), 0, 0},  // length cut to width - 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    const DumpLine l = DecodeField(7, 70, c.bytes.data(), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(l.kind, c.kind);
    EXPECT_EQ(l.line, 7);
    EXPECT_EQ(l.line_id, 70);
    // The raw bytes must come through whole, including fill after a short text, since other tests
    // compare them with the generator's values.
    EXPECT_EQ(l.bytes, c.bytes);
    if (c.kind == DumpKind::kText || c.kind == DumpKind::kMark) {
      EXPECT_EQ(l.text, c.text);
    } else if (c.kind == DumpKind::kAmount) {
      EXPECT_EQ(l.amount, c.amount);
    } else {
      EXPECT_DOUBLE_EQ(l.real, c.real);
    }
  }
}

// A minimal JSON checker: accepts exactly one value and nothing after it.
class JsonChecker {
 public:
  // Keeps a reference, so the string must outlive the checker.
  explicit JsonChecker(const std::string& s) : s_(s) {}
  bool Valid() {
    Ws();
    if (!Value()) return false;
    Ws();
    // Without this end test, text after a complete value would pass.
    return i_ == s_.size();
  }

 private:
  void Ws() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n')) ++i_;
  }
  // Moves past t only on a full match and otherwise leaves i_ alone. Value() depends on this when
  // it tries one word after another from the same position.
  bool Lit(const char* t) {
    const size_t n = std::strlen(t);
    // compare() stops at the end of the string, so a remainder shorter than t is unequal rather
    // than read past.
    if (s_.compare(i_, n, t) != 0) return false;
    i_ += n;
    return true;
  }
  bool String() {
    if (!Lit("\"")) return false;
    while (i_ < s_.size() && s_[i_] != '"') {
      // Where char is signed, UTF-8 bytes such as C3 would be negative and fail the control byte
      // test below; the cast prevents that.
      const unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c < 0x20) return false;
      // The character after a backslash is stepped over unseen, so an escaped quote does not end
      // the loop.
      if (c == '\\') {
        ++i_;
        if (i_ >= s_.size()) return false;
        if (s_[i_] == 'u') i_ += 4;
      }
      ++i_;
    }
    return Lit("\"");
  }
  // Takes the longest run of number characters. An empty run fails, which is how Value() rejects a
  // character that starts no value.
  bool Number() {
    const size_t start = i_;
    while (i_ < s_.size() && std::strchr("+-0123456789.eE", s_[i_]) != nullptr) ++i_;
    return i_ > start;
  }
  // Shared by objects and arrays: the caller has already passed the opening bracket, and item
  // reads one member or element.
  template <typename F>
  bool List(char close, F item) {
    Ws();
    // An immediate closing bracket is an empty list. It is accepted only here, so in [1,] the
    // comma asks for another item, Value() finds the bracket and the check fails.
    if (i_ < s_.size() && s_[i_] == close) return ++i_, true;
    while (true) {
      Ws();
      if (!item()) return false;
      Ws();
      if (i_ < s_.size() && s_[i_] == ',') {
        ++i_;
        continue;
      }
      return i_ < s_.size() && s_[i_++] == close;
    }
  }
  // Picks the rule by the first character and recurses through List() for nested values. Each rule
  // continues from the shared position i_.
  bool Value() {
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '{') {
      ++i_;
      // One object member: a quoted name, a colon and any value, with spaces or newlines allowed
      // around the colon.
      return List('}', [&] {
        if (!String()) return false;
        Ws();
        if (!Lit(":")) return false;
        Ws();
        return Value();
      });
    }
    if (c == '[') {
      ++i_;
      return List(']', [&] { return Value(); });
    }
    if (c == '"') return String();
    if (Lit("null") || Lit("true") || Lit("false")) return true;
    return Number();
  }
  const std::string& s_;
  size_t i_ = 0;
};

// A temporary installation: ZUB and VEP program directories and returns.
class InstallationTest : public ::testing::Test {
 protected:
  // The directories have to exist before WriteFiles runs, as it refuses a missing one. ASSERT
  // stops the setup at the first failure, so later steps do not work on an incomplete
  // installation.
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    zub_ = root_.path() + "/zub";
    vep_ = root_.path() + "/vep";
    ret_ = root_.path() + "/returns";
    for (const std::string& d : {zub_, vep_, ret_}) fs::create_directory(d);
    std::string error;
    ASSERT_EQ(WriteFiles(host::HostDos(), zub_, ZubProgramFiles(), &error), 0) << error;
    ASSERT_EQ(WriteFiles(host::HostDos(), vep_, VepProgramFiles(), &error), 0) << error;
  }

  // Returns the path of the new file under the name the generator chose. A failed write is
  // reported but does not stop the test, since ASSERT cannot be used in a function that returns a
  // value.
  std::string WriteReturn(uint64_t seed, int index) {
    GeneratedReturn g = ZubReturn(seed, index);
    std::string error;
    EXPECT_EQ(WriteFiles(host::HostDos(), ret_, {{g.name, g.bytes}}, &error), 0) << error;
    return ret_ + "/" + g.name;
  }

  // Maps each file name to its full content. The map's ordering makes two snapshots comparable
  // whatever order the directory is listed in, and a new, lost or changed file makes them unequal.
  static std::map<std::string, std::vector<char>> Snapshot(const std::string& dir) {
    std::map<std::string, std::vector<char>> out;
    for (const auto& e : fs::directory_iterator(dir)) {
      std::ifstream in(e.path(), std::ios::binary);
      out[e.path().filename().string()] =
          std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
  }

  // Each call gets its own scratch directory, apart from the program and return folders, so that
  // snapshots of those folders can show whether the dump touched them.
  bool Dump(const std::string& dir, const std::string& file, DumpResult* r, std::string* error) {
    ScratchDir scratch;
    EXPECT_TRUE(scratch.ok());
    return DumpTaxFile(host::HostDos(), dir, file, scratch.path(), r, error);
  }

  ScratchDir root_;
  std::string zub_, vep_, ret_;
};

TEST_F(InstallationTest, DumpShowsWhatTheGeneratorWrote) {
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const std::string path = WriteReturn(3, i);
    ReturnSummary summary;
    const TaxFileBuilder want = ZubReturnContent(3, i, &summary);
    // Taken after WriteReturn, so the return itself belongs to the expected state.
    const auto before = Snapshot(ret_);
    const auto zub_before = Snapshot(zub_);
    DumpResult r;
    std::string error;
    ASSERT_TRUE(Dump(zub_, path, &r, &error)) << error;
    EXPECT_TRUE(r.notes.empty()) << r.notes.front();
    EXPECT_EQ(r.edition, console::Edition::kZub);
    EXPECT_EQ(HeaderPublisher(r.header), "Vandremo Software ZUB 90/1");
    // Every non-zero value, and nothing else, at its form, copy and line.
    std::map<TaxFileBuilder::Key, std::vector<uint8_t>> got;
    for (const DumpForm& f : r.forms)
      for (const DumpCopy& c : f.copies)
        for (const DumpLine& l : c.lines) got[{f.form, c.copy, l.line}] = l.bytes;
    // The builder may hold values that are all zero, and Blocks() leaves those out of a saved
    // file. They are dropped here too, or the maps would differ.
    std::map<TaxFileBuilder::Key, std::vector<uint8_t>> expected;
    for (const auto& [key, value] : want.values())
      if (std::any_of(value.begin(), value.end(), [](uint8_t b) { return b != 0; })) expected[key] = value;
    // Map equality works both ways: a value missing from the dump and one the generator never set
    // both fail.
    EXPECT_EQ(got, expected);
    // Names, amounts and marks decoded.
    auto line = [&](int form, int copy, int l) -> const DumpLine* {
      // The pointer returned leads into r, so it holds only while r.forms is unchanged. Null means
      // the dump has no such line.
      for (const DumpForm& f : r.forms)
        for (const DumpCopy& c : f.copies)
          for (const DumpLine& x : c.lines)
            if (f.form == form && c.copy == copy && x.line == l) return &x;
      return nullptr;
    };
    const DumpLine* last = line(zub_form::kBasic, 1, 4);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->text, summary.last_name);
    const DumpLine* wages = line(zub_form::k1040, 1, 105);
    ASSERT_NE(wages, nullptr);
    EXPECT_EQ(wages->kind, DumpKind::kAmount);
    EXPECT_EQ(wages->amount, summary.wages);
    const int status_line[] = {0, 17, 18, 19, 22, 24};
    const DumpLine* status = line(zub_form::k1040, 1, status_line[summary.filing_status]);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->kind, DumpKind::kMark);
    EXPECT_EQ(status->text, "X");
    // The file, its folder and the program directory stay as they were.
    EXPECT_EQ(Snapshot(ret_), before);
    EXPECT_EQ(Snapshot(zub_), zub_before);
  }
}

TEST_F(InstallationTest, JsonIsOneValidObjectWithTheFields) {
  const std::string path = WriteReturn(11, 2);
  DumpResult r;
  std::string error;
  ASSERT_TRUE(Dump(zub_, path, &r, &error)) << error;
  const std::string json = FormatJson(r);
  EXPECT_TRUE(JsonChecker(json).Valid()) << json.substr(0, 400);
  // rfind with position 0 can match only at the start, so this is a prefix test. The hex digits 56
  // 61 6e are the letters V, a and n, which begin the publisher text.
  EXPECT_EQ(json.rfind("{\"header\": {\"publisher\": \"Vandremo Software ZUB 90/1\", \"stamp\": [0, 0, 0], \"hex\": \"56616e", 0), 0u);
  EXPECT_NE(json.find("{\"form\": 2, \"id\": 1002, \"copies\": [{\"copy\": 1, \"lines\": ["), std::string::npos);
  // The value 3 in four bytes, low byte first, reads 03000000 in hex.
  EXPECT_NE(json.find("{\"line\": 4, \"id\": 104, \"width\": 4, \"value\": 3, \"hex\": \"03000000\"}"),
            std::string::npos);
  // Texts with quotes, backslashes, control bytes and code page 437 letters.
  DumpResult t;
  DumpForm f;
  f.form = 1;
  f.id = 9;
  DumpCopy c;
  c.copy = 1;
  // The first byte, 6, is the text length; the width is 8, so the closing 0 is fill and must not
  // show in the value.
  const uint8_t odd[] = {6, '"', '\\', 0x1B, 0x84, 'a', 'b', 0};
  c.lines.push_back(DecodeField(1, 10, odd, 8));
  f.copies.push_back(c);
  t.forms.push_back(f);
  const std::string tj = FormatJson(t);
  EXPECT_TRUE(JsonChecker(tj).Valid()) << tj;
  // Byte 0x84 is a-umlaut in code page 437 and C3 A4 in UTF-8, while 0x1B has to appear as an
  // escape. The literal is split before "ab" because a and b are hex digits and would be taken
  // into the \xA4 escape.
  EXPECT_NE(tj.find("\"value\": \"\\\"\\\\\\u001b\xC3\xA4" "ab\""), std::string::npos) << tj;
}

TEST_F(InstallationTest, SystemFormsFilesDumpWithTheirOwnForms) {
  DumpResult r;
  std::string error;
  ASSERT_TRUE(Dump(vep_, vep_ + "/SysFrm.pr0", &r, &error)) << error;
  EXPECT_TRUE(r.system_forms);
  EXPECT_EQ(r.edition, console::Edition::kVep);
  ASSERT_EQ(r.forms.size(), 1u);
  EXPECT_EQ(r.forms[0].form, vep_form::kPrinter);
  EXPECT_EQ(host::DecodeU16(&r.header[128]), 3);
  // The same r is used again, so the count of 2 below also shows that the one form of the first
  // dump does not remain in it.
  ASSERT_TRUE(Dump(zub_, zub_ + "/TaxSys.us0", &r, &error)) << error;
  ASSERT_EQ(r.forms.size(), 2u);
  EXPECT_EQ(r.forms[1].name, "SETUP");
}

TEST_F(InstallationTest, BadInputGivesAClearError) {
  const std::string good = WriteReturn(1, 0);
  auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // any dump reads it.
    std::ofstream(ret_ + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                             static_cast<std::streamsize>(bytes.size()));
    return ret_ + "/" + name;
  };
  std::vector<uint8_t> g = ZubReturn(1, 0).bytes;
  const std::string cut = write("CUT00000.1US", std::vector<uint8_t>(g.begin(), g.begin() + 300));
  std::vector<uint8_t> noise(5000);
  // A fixed seed gives the same noise on each run, so a failure can be repeated.
  testsupport::SeededRandom rnd(12345);
  for (uint8_t& b : noise) b = rnd.Byte();
  const std::string junk = write("JUNK0000.1US", noise);
  const std::string empty_vep = write("EMPTY000.1PR", {});
  // ZUB content under a VEP name: dumped with the VEP directory, it must be told apart from the
  // empty file by its error.
  const std::string zub_as_vep = write("OLDHEAD0.1PR", g);
  fs::create_directory(root_.path() + "/nodict");
  struct Case {
    std::string dir, file;
    bool ok;
    std::string error_part;
  };
  const Case cases[] = {
      {root_.path() + "/missing", good, false, "no such program directory"},
      {root_.path() + "/nodict", good, false, "no form dictionary"},
      {zub_, ret_ + "/NOSUCH00.1US", false, "cannot open"},
      {zub_, ret_, false, "is a directory"},
      {vep_, empty_vep, false, "not compatible"},
      {vep_, zub_as_vep, false, "must be transfered"},
      {zub_, cut, true, ""},   // a cut-short file loads what it holds
      {zub_, junk, true, ""},  // noise must not crash the reader
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    DumpResult r;
    std::string error;
    EXPECT_EQ(Dump(c.dir, c.file, &r, &error), c.ok) << error;
    // Cases that succeed have no expected message, so the text is compared only for failures.
    if (!c.ok) {
      EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    }
  }
}

TEST_F(InstallationTest, DamagedFilesNeverCrashTheInspector) {
  // Byte changes and cuts of a ZUB return and of the VEP system forms: each
  // dump ends with a listing or an error, and nothing is left in the folder.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> sources = {
      {zub_, ZubReturn(4, 1).bytes}};
  // Only the system forms file is picked from the VEP program files, and it is dumped with the VEP
  // directory.
  for (const FixtureFile& f : VepProgramFiles())
    if (f.name == "SysFrm.pr0") sources.push_back({vep_, f.bytes});
  testsupport::SeededRandom next(99);
  int runs = 0;
  for (const auto& [dir, original] : sources) {
    for (int k = 0; k < 30; ++k) {
      std::vector<uint8_t> v = original;
      if (k % 3 == 0) {
        // The remainder is below the old size, so a cut removes at least one byte and may leave an
        // empty file.
        v.resize(next() % v.size());
      } else {
        // Changes 1 to 4 bytes: k = 4 gives one, k = 7 gives four. The offset of 256 leaves the
        // first 256 bytes as they were, and v must be longer than that for the remainder to be
        // defined.
        for (int j = 0; j < 1 + k % 4; ++j) v[256 + next() % (v.size() - 256)] = static_cast<uint8_t>(next());
      }
      const std::string name = dir == zub_ ? "DAMAGED0.1US" : "DAMAGED0.1PR";
      std::string error;
      ASSERT_EQ(WriteFiles(host::HostDos(), ret_, {{name, v}}, &error), 0) << error;
      DumpResult r;
      // The result is ignored on purpose, as both a listing and an error are acceptable here.
      Dump(dir, ret_ + "/" + name, &r, &error);
      ++runs;
    }
  }
  EXPECT_EQ(runs, 60);
  // All 60 runs share two file names, one for each program, so a third entry would be something
  // the dump left behind.
  EXPECT_EQ(Snapshot(ret_).size(), 2u);  // the two damaged files themselves
}

// The converters' view: phase 2 reads the three ZUB forms through the
// getters; phase 3 writes VEP forms through the put operations. Neither may
// meet a base field without its base or a field outside the index.
TEST_F(InstallationTest, ZubInstallationLoadsCleanlyThroughTheTaxDataUnits) {
  TaxDataSession s(console::Edition::kZub, host::HostDos(), zub_);
  std::string error;
  ASSERT_TRUE(s.Open(&error)) << error;
  ASSERT_TRUE(s.OpenFile(zub_ + "/TaxSys.us0", taxdata::kSystemFormsMode, &error)) << error;
  const FixtureDictionary& d = ZubDictionary();
  for (int i = 0; i < 25; ++i) {
    SCOPED_TRACE(i);
    const std::string path = WriteReturn(21, i);
    const TaxFileBuilder want = ZubReturnContent(21, i, nullptr);
    ASSERT_TRUE(s.OpenFile(path, taxdata::kReturnMode, &error)) << error;
    for (int form : {zub_form::k1040, zub_form::kScheduleA, zub_form::kBasic}) {
      for (int line = 1; line <= static_cast<int>(d.Form(form).items.size()); ++line) {
        const FixtureItem& it = d.Item(form, line);
        // Get() gives an empty vector for a line the generator did not set. Padding it to the
        // item's width below turns that into an empty text, a zero mark or a zero number, which is
        // what the getters are expected to return.
        std::vector<uint8_t> v = want.Get(form, 1, line);
        if (form == zub_form::kBasic && line == 19) {  // base field in the system forms
          EXPECT_EQ(s.fields().Get_Text(form, 1, line), "PAT QUILL");
          continue;
        }
        v.resize(std::max<size_t>(v.size(), it.width), 0);
        switch (it.kind) {
          case ValueKind::kText:
            EXPECT_EQ(s.fields().Get_Text(form, 1, line),
                      std::string(reinterpret_cast<const char*>(v.data() + 1), v[0]))
                << form << "/" << line;
            break;
          case ValueKind::kMark:
            EXPECT_EQ(static_cast<uint8_t>(s.fields().Get_Mark(form, 1, line)), v[0]) << form << "/" << line;
            break;
          case ValueKind::kAmount:
            EXPECT_EQ(s.fields().Get_Long(form, 1, line), host::DecodeI32(v.data())) << form << "/" << line;
            break;
          case ValueKind::kReal:
            EXPECT_EQ(s.fields().Get_Real(form, 1, line), host::Real6::FromBytes(v.data()))
                << form << "/" << line;
            break;
        }
      }
    }
    ASSERT_TRUE(s.CloseFile(path, taxdata::kReturnMode, &error)) << error;
  }
  // The session and its console serve all 25 returns, so one pause in any of them shows up here.
  EXPECT_TRUE(s.console().pauses.empty()) << s.console().pauses.front();
  EXPECT_TRUE(s.console().boxes.empty());
  EXPECT_TRUE(s.console().io_errors.empty());
}

TEST_F(InstallationTest, VepInstallationTakesEveryLineWithoutAPause) {
  TaxDataSession s(console::Edition::kVep, host::HostDos(), vep_);
  std::string error;
  ASSERT_TRUE(s.Open(&error)) << error;
  ASSERT_TRUE(s.OpenFile(vep_ + "/SysFrm.pr0", taxdata::kSystemFormsMode, &error)) << error;
  EXPECT_EQ(s.fields().Get_Long(vep_form::kPrinter, 1, 39), 1);
  // Nothing has been written at this path, so the first OpenFile has to start a new return.
  const std::string path = ret_ + "/12345678.1PR";
  ASSERT_TRUE(s.OpenFile(path, taxdata::kReturnMode, &error)) << error;
  const FixtureDictionary& d = VepDictionary();
  // Every line of every return form, every copy, through the put operations.
  auto value = [](int form, int copy, int line) { return form * 10000 + copy * 1000 + line; };
  for (int form = 1; form <= 7; ++form)
    for (int copy = 1; copy <= d.Form(form).copies; ++copy)
      for (int line = 1; line <= static_cast<int>(d.Form(form).items.size()); ++line) {
        const FixtureItem& it = d.Item(form, line);
        switch (it.kind) {
          case ValueKind::kText: s.fields().Put_Text(form, copy, line, "T" + std::to_string(value(form, copy, line))); break;
          case ValueKind::kMark: s.fields().Put_Mark(form, copy, line, 'X'); break;
          case ValueKind::kAmount: s.fields().Put_Long(form, copy, line, value(form, copy, line)); break;
          case ValueKind::kReal: s.fields().Put_Real(form, copy, line, host::Real6::FromDouble(28)); break;
        }
      }
  EXPECT_TRUE(s.console().pauses.empty()) << s.console().pauses.front();
  // A link reads its base: form 6 line 8 is form 1 line 81.
  EXPECT_EQ(s.fields().Get_Long(6, 1, 8), s.fields().Get_Long(1, 1, 81));
  // Closing and opening again checks that the values survive in the file and not just in the open
  // session.
  ASSERT_TRUE(s.CloseFile(path, taxdata::kReturnMode, &error)) << error;
  ASSERT_TRUE(s.OpenFile(path, taxdata::kReturnMode, &error)) << error;
  EXPECT_EQ(s.fields().Get_Text(2, 1, 1), "T" + std::to_string(value(2, 1, 1)));
  EXPECT_EQ(s.fields().Get_Long(7, 4, 16), value(7, 4, 16));
  EXPECT_TRUE(s.console().pauses.empty()) << s.console().pauses.front();
  EXPECT_TRUE(s.console().io_errors.empty());
}

}  // namespace
}  // namespace tools
