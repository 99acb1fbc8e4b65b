// Zub2Asc run as a program on generated installations, without a terminal.
// The Asc files are checked against a layout written down here on its own
// (from the published field list, not from the program's table) and
// against the values the generator put into each return.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "host/dos.h"
#include "host/display.h"
#include "host/keys.h"
#include "host/platform.h"
#include "host/runtime.h"
#include "host/screen.h"
#include "testsupport/faultdos.h"
#include "testsupport/seeded.h"
#include "zub2asc/zub2asc.h"
#include "tools/fixture.h"
#include "tools/fixturedict.h"
#include "tools/fixtureinstall.h"
#include "tools/fixturereturns.h"
#include "taxdata/filecodec.h"
#include "testsupport/tempdir.h"

namespace {

namespace fs = std::filesystem;

// ---- An independent reading of the Asc layout ---------------------------------

// One field: its type letter ('S' string, 'B' byte, 'L' longint, 'R' real)
// and, for strings, the capacity n of string[n].
struct Slot {
  char type;
  int n;
  int offset;
  int size() const { return type == 'S' ? n + 1 : type == 'B' ? 1 : type == 'L' ? 4 : 6; }
};

// Parses "S78 2*S5 L 7*(S9 S10 B) ..." into slots in line order.
class LayoutParser {
 public:
  explicit LayoutParser(std::string_view text) : s_(text) {}
  std::vector<Slot> Parse() {
    std::vector<Slot> out;
    List(out, '\0');
    int at = 0;
    for (Slot& sl : out) {
      sl.offset = at;
      at += sl.size();
    }
    return out;
  }

 private:
  void Blanks() {
    while (i_ < s_.size() && s_[i_] == ' ') ++i_;
  }
  int Number() {
    int v = 0;
    while (i_ < s_.size() && isdigit(static_cast<unsigned char>(s_[i_]))) v = v * 10 + (s_[i_++] - '0');
    return v;
  }
  void List(std::vector<Slot>& out, char end) {
    for (Blanks(); i_ < s_.size() && s_[i_] != end; Blanks()) {
      int repeat = 1;
      if (isdigit(static_cast<unsigned char>(s_[i_]))) {
        repeat = Number();
        ++i_;  // '*'
      }
      std::vector<Slot> item;
      if (s_[i_] == '(') {
        ++i_;
        List(item, ')');
        ++i_;
      } else {
        const char t = s_[i_++];
        item.push_back({t, t == 'S' ? Number() : 0, 0});
      }
      for (int k = 0; k < repeat; ++k) out.insert(out.end(), item.begin(), item.end());
    }
  }
  std::string_view s_;
  size_t i_ = 0;
};

const char kForm1040Layout[] =
    "S78 2*S5 L S29 S11 S29 S11 S35 S37 S2 S10 7*B S19 2*B S19 B S2 2*B L "
    "7*(S9 S10 B S11 S11 S2 B B B) "
    "S2 3*L B 3*L 2*B S2 S5 S3 22*L S9 2*L B L S29 L S29 10*L S11 L S26 5*L 4*B L 2*B L B L S3 "
    "4*L 3*B 2*L B L B 2*L S3 4*L B L S4 B 3*L S25 3*L S5 2*B 2*L B L B 5*L S25 5*L B S2 S11 "
    "5*L S4 6*L 2*S20 S35 B S35 S11 S35 S10 S20 S2 S8 S10 L S35 2*S28 3*S1 B S35 L S61 2*B S39 "
    "S49 S4 S46 6*S19 2*L "
    "6*(S25 B S9 S11 S2) "
    "S25 L B S5 B 8*L 2*S11 B S35 4*L B";
const char kScheduleALayout[] =
    "S78 S46 S11 6*L S20 4*L S8 S19 13*L S23 2*L S23 2*L S14 L S14 L S14 7*L S25 L S25 8*L S25 "
    "L S30 L S30 L S30 3*L B";
const char kBasicLayout[] =
    "S78 4*S25 S3 2*S11 2*B 2*S25 2*S35 S2 S10 S14 B S25 S13 L S16 L 2*R S16 S13 5*L 2*S5 S2 "
    "13*B 30*L 2*B 2*S30 2*S37 S40 2*S41 7*L S4 L S13 3*B L";

struct Record {
  int form;
  int file_offset;
  int size;
  int used;
  std::vector<Slot> slots;  // slot i holds line i + 1
};

const std::vector<Record>& Records() {
  static const std::vector<Record> records = {
      {2, 0, 2508, 2466, LayoutParser(kForm1040Layout).Parse()},
      {39, 2508, 668, 657, LayoutParser(kScheduleALayout).Parse()},
      {47, 3176, 982, 966, LayoutParser(kBasicLayout).Parse()},
  };
  return records;
}

TEST(Zub2AscSwitches, InfoSwitch) {
  EXPECT_TRUE(zub2asc::HasInfoSwitch({"a,b,c", "/info"}));
  EXPECT_TRUE(zub2asc::HasInfoSwitch({"/INFO"}));
  EXPECT_FALSE(zub2asc::HasInfoSwitch({"/INFO2", "INFO"}));
}

TEST(IndependentLayoutTest, MatchesThePublishedLinesAndOffsets) {
  const auto& r = Records();
  ASSERT_EQ(r[0].slots.size(), 316u);
  ASSERT_EQ(r[1].slots.size(), 69u);
  ASSERT_EQ(r[2].slots.size(), 101u);
  for (const Record& rec : r)
    EXPECT_EQ(rec.slots.back().offset + rec.slots.back().size(), rec.used) << rec.form;
  // A few published offsets.
  EXPECT_EQ(r[0].slots[91].offset, 690);    // line 92
  EXPECT_EQ(r[0].slots[264].offset, 2006);  // line 265
  EXPECT_EQ(r[0].slots[294].offset, 2318);  // line 295
  EXPECT_EQ(r[1].slots[47].offset, 425);    // line 48
  EXPECT_EQ(r[2].slots[23].offset, 432);    // line 24
  EXPECT_EQ(r[2].slots[87].offset, 908);    // line 88
}

// The values of a saved tax data file, read from its documented layout:
// 256-byte header, word N, N form blocks (word form id, word copy count,
// 32-bit next position, then copy blocks: word copy number, word item
// count, per item a 6-byte descriptor (word line id, byte width, word
// group, byte flag) and width bytes of value).
using Values = std::map<std::tuple<int, int, int>, std::vector<uint8_t>>;
// Read through the codec with the layout alone.
Values ReadSavedFile(const std::vector<uint8_t>& b, const tools::FixtureDictionary& dict) {
  Values values;
  taxdata::DecodedFile d;
  taxdata::DecodeSavedFile(b, nullptr, -1, taxdata::PastEnd::kDamage, &d);
  EXPECT_TRUE(d.complete) << d.failure;
  for (const taxdata::SavedForm& sf : taxdata::SavedForms(b, d)) {
    int form = 0;
    for (size_t i = 0; i < dict.forms.size(); ++i)
      if (dict.forms[i].id == sf.id) form = static_cast<int>(i) + 1;
    for (const taxdata::SavedCopy& c : sf.copies) {
      for (const taxdata::SavedItem& it : c.items) {
        int line = 0;
        const auto& list = dict.Form(form).items;
        for (size_t i = 0; i < list.size(); ++i)
          if (list[i].line_id == it.line_id) line = static_cast<int>(i) + 1;
        values[{form, c.copy, line}] = it.bytes;
      }
    }
  }
  return values;
}

// The Asc file a return must give: per line of copy 1, the value the
// getters read from the return, in the field's form. Lines linked to a
// system form read the system-forms file (`system`).
std::vector<uint8_t> ExpectedAsc(const tools::TaxFileBuilder& content, const Values& system) {
  std::vector<uint8_t> out(4158, 0);
  for (const Record& rec : Records()) {
    for (size_t i = 0; i < rec.slots.size(); ++i) {
      const Slot& sl = rec.slots[i];
      const int line = static_cast<int>(i) + 1;
      std::vector<uint8_t> v = content.Get(rec.form, 1, line);
      int base_form, base_line;
      const tools::FixtureDictionary& dict = tools::ZubDictionary();
      if (dict.BaseField(rec.form, line, &base_form, &base_line) && dict.Form(base_form).system) {
        auto it = system.find({base_form, 1, base_line});
        if (it != system.end()) v = it->second;
      }
      v.resize(256, 0);  // the getters read into a zeroed buffer
      uint8_t* p = out.data() + rec.file_offset + sl.offset;
      switch (sl.type) {
        case 'S': {
          const int len = std::min<int>(v[0], sl.n);
          p[0] = static_cast<uint8_t>(len);
          std::copy(v.begin() + 1, v.begin() + 1 + len, p + 1);
          break;
        }
        case 'B': p[0] = v[0]; break;
        case 'L': std::copy(v.begin(), v.begin() + 4, p); break;
        case 'R': std::copy(v.begin(), v.begin() + 6, p); break;
      }
    }
  }
  return out;
}

// Where two Asc images first differ: "record form F line L (offset O)".
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] == b[i]) continue;
    for (const Record& rec : Records()) {
      const int off = static_cast<int>(i) - rec.file_offset;
      if (off < 0 || off >= rec.size) continue;
      for (size_t k = 0; k < rec.slots.size(); ++k)
        if (off >= rec.slots[k].offset && off < rec.slots[k].offset + rec.slots[k].size())
          return "form " + std::to_string(rec.form) + " line " + std::to_string(k + 1) +
                 " byte " + std::to_string(off - rec.slots[k].offset) + ": " +
                 std::to_string(a[i]) + " vs " + std::to_string(b[i]);
      return "form " + std::to_string(rec.form) + " trailing byte " + std::to_string(off);
    }
  }
  return a.size() == b.size() ? "none" : "sizes differ";
}

// ---- Running the program ----------------------------------------------------------

struct RunResult {
  int code = -1;
  std::string out, err;
};

class Zub2AscRunTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("ZV_BIN");
    if (bin == nullptr) GTEST_SKIP() << "ZV_BIN is not set";
    program_ = fs::path(bin) / "Zub2Asc";
    if (!fs::exists(program_)) GTEST_SKIP() << program_ << " is not built";
    ASSERT_TRUE(tmp_.ok());
    root_ = tmp_.path();
    fs::create_directories(root_ / "zub");
    fs::create_directories(root_ / "data");
    fs::create_directories(root_ / "new");
    std::string error;
    ASSERT_EQ(tools::WriteFiles(dos_, (root_ / "zub").string(), tools::ZubProgramFiles(), &error), 0)
        << error;
  }
  // Writes returns 0..count-1 of the seed into data/ and lists them.
  std::vector<std::string> AddReturns(uint64_t seed, int count) {
    std::vector<std::string> names;
    std::string list;
    for (int i = 0; i < count; ++i) {
      const tools::GeneratedReturn r = tools::ZubReturn(seed, i);
      tmp_.Write("data/" + r.name, r.bytes);
      names.push_back(r.name);
      list += r.name + "\r\n";
    }
    testsupport::WriteFile(root_ / "Transfer.ssn", list);
    return names;
  }

  // Phase 3 as a stand-in that records its arguments, and the VEP program
  // files it needs beside it (phase 2 checks for both before it converts).
  void AddNextPhase() {
    std::string error;
    ASSERT_EQ(tools::WriteFiles(dos_, root_.string(), tools::VepProgramFiles(), &error), 0) << error;
    // Beside the program, where it is looked for first.
    fs::create_directories(root_ / "bin");
    testsupport::WriteScript(root_ / "bin" / "Asc2Vep",
                             "[ \"$1\" = --version ] && exit 0\nprintf '%s|' \"$#\" \"$@\" > chained.txt\n");
  }
  std::string Chained() const {
    return fs::exists(root_ / "chained.txt") ? testsupport::ReadFile(root_ / "chained.txt") : std::string();
  }

  // Runs a copy of the program from the installation's root (so that no
  // next phase beside the built program is found), headless.
  RunResult Run(const std::string& parameter, const std::string& input = "") {
    return RunArgs("'" + parameter + "'", input);
  }
  RunResult RunArgs(const std::string& args, const std::string& input = "") {
    if (!fs::exists(root_ / "bin" / "Zub2Asc")) {
      fs::create_directories(root_ / "bin");
      fs::copy_file(program_, root_ / "bin" / "Zub2Asc");
    }
    testsupport::WriteFile(root_ / "input.txt", input);
    const std::string cmd = "cd '" + root_.string() + "' && PATH=/usr/bin:/bin ./bin/Zub2Asc " + args +
                            " < input.txt > out.txt 2> err.txt";
    const int status = std::system(cmd.c_str());
    RunResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = testsupport::ReadFile(root_ / "out.txt");
    r.err = testsupport::ReadFile(root_ / "err.txt");
    return r;
  }

  fs::path program_;
  testsupport::TempDir tmp_{"zub2asc_e2e"};
  fs::path root_;
  host::Dos dos_;
};

TEST_F(Zub2AscRunTest, TwoHundredReturnsGiveTheirAscFilesAndChainPhaseThree) {
  const uint64_t seed = 4242;
  const std::vector<std::string> names = AddReturns(seed, 200);
  AddNextPhase();
  const std::string parameter = "zub,data,new";
  RunResult r = Run(parameter);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Loading Pass #3, wait one moment...."), std::string::npos) << r.out;
  EXPECT_EQ(Chained(), "1|" + parameter + "|");

  const Values system =
      ReadSavedFile(tmp_.Read("zub/TaxSys.us0"), tools::ZubDictionary());
  ASSERT_FALSE(system.empty());
  std::map<std::string, std::vector<uint8_t>> first;
  int with_a = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string asc = names[i];
    asc.replace(asc.size() - 2, 2, "AS");
    const std::vector<uint8_t> bytes = tmp_.Read("new/" + asc);
    ASSERT_EQ(bytes.size(), 4158u) << asc;
    tools::ReturnSummary summary;
    const tools::TaxFileBuilder content = tools::ZubReturnContent(seed, static_cast<int>(i), &summary);
    const std::vector<uint8_t> expected = ExpectedAsc(content, system);
    ASSERT_TRUE(bytes == expected) << asc << ": " << FirstDifference(bytes, expected);
    // Beyond its first line (linked to BASIC), the Schedule A record holds
    // something exactly when the return has a Schedule A.
    const bool any = std::any_of(bytes.begin() + 2508 + 79, bytes.begin() + 3176,
                                 [](uint8_t b) { return b != 0; });
    EXPECT_EQ(any, summary.schedule_a) << asc;
    with_a += summary.schedule_a ? 1 : 0;
    first[asc] = bytes;
  }

  EXPECT_GT(with_a, 0);
  EXPECT_LT(with_a, 200);

  // The returns were rewritten in compact form; a second run over them
  // gives the same Asc files.
  fs::remove(root_ / "chained.txt");
  r = Run(parameter);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  for (const auto& [asc, bytes] : first) EXPECT_EQ(tmp_.Read("new/" + asc), bytes) << asc;
  EXPECT_FALSE(Chained().empty());
}

TEST_F(Zub2AscRunTest, ListLinesAreTakenOnlyWithAFullName) {
  const std::vector<std::string> names = AddReturns(7, 2);
  // The same return also under a short and a lower-case name.
  fs::copy_file(root_ / "data" / names[1], root_ / "data" / "12345.3US");
  fs::copy_file(root_ / "data" / names[1], root_ / "data" / "12345678.3us");
  // A line with a directory part is skipped, and its return is untouched.
  fs::create_directories(root_ / "data" / "sub");
  fs::copy_file(root_ / "data" / names[1], root_ / "data" / "sub" / "SUBDIR01.5US");
  // Only the last two characters of a name change: USER0001.3AS.
  fs::copy_file(root_ / "data" / names[0], root_ / "data" / "USER0001.3US");
  testsupport::WriteFile(root_ / "Transfer.ssn", "12345.3US\r\n" + names[0] +
                                        "\r\n12345678.3us\r\nMISSING1.3US\r\n" + names[1] +
                                        "\r\nsub\\SUBDIR01.5US\r\nUSER0001.3US\r\n");
  const std::vector<uint8_t> sub_before = tmp_.Read("data/sub/SUBDIR01.5US");
  AddNextPhase();
  const RunResult r = Run("zub,data\\,new\\");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("data\\MISSING1.3US NOT found!"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Skipped sub\\SUBDIR01.5US: not a bare file name\n"), std::string::npos) << r.out;
  EXPECT_EQ(tmp_.Read("data/sub/SUBDIR01.5US"), sub_before);
  for (const std::string& n : names) {
    std::string asc = n;
    asc.replace(asc.size() - 2, 2, "AS");
    EXPECT_EQ(fs::file_size(root_ / "new" / asc), 4158u) << asc;
  }
  EXPECT_FALSE(fs::exists(root_ / "new" / "SUBDIR01.5AS"));
  EXPECT_EQ(fs::file_size(root_ / "new" / "USER0001.3AS"), 4158u);
  EXPECT_FALSE(fs::exists(root_ / "new" / "12345.3AS"));
  // A lower-case line is read upper-cased, as every phase reads it.
  EXPECT_EQ(fs::file_size(root_ / "new" / "12345678.3AS"), 4158u);
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "new"), fs::directory_iterator()), 4);
  EXPECT_FALSE(Chained().empty());
}

TEST_F(Zub2AscRunTest, WithoutAnArgumentEverythingIsInTheCurrentDirectory) {
  const std::vector<std::string> names = AddReturns(13, 2);
  for (const fs::directory_entry& e : fs::directory_iterator(root_ / "zub"))
    fs::copy_file(e.path(), root_ / e.path().filename());
  for (const std::string& n : names) fs::rename(root_ / "data" / n, root_ / n);
  AddNextPhase();
  const RunResult r = RunArgs("");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  for (std::string n : names) {
    n.replace(n.size() - 2, 2, "AS");
    EXPECT_EQ(fs::file_size(root_ / n), 4158u) << n;
  }
  EXPECT_EQ(Chained(), "1||");
}

TEST_F(Zub2AscRunTest, ALongParameterReachesPhaseThreeWhole) {
  const std::vector<std::string> names = AddReturns(17, 1);
  AddNextPhase();
  const std::string r0 = root_.string();
  const std::string parameter =
      r0 + "/zub/," + r0 + "/data/," + r0 + "/./././././././././././././new";
  ASSERT_GT(parameter.size(), 82u);
  const RunResult r = Run(parameter);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(Chained(), "1|" + parameter + "|");
  std::string asc = names[0];
  asc.replace(asc.size() - 2, 2, "AS");
  EXPECT_EQ(fs::file_size(root_ / "new" / asc), 4158u);
}

TEST_F(Zub2AscRunTest, AnExistingAscFileIsReplaced) {
  const std::vector<std::string> names = AddReturns(9, 1);
  std::string asc = names[0];
  asc.replace(asc.size() - 2, 2, "AS");
  testsupport::WriteFile(root_ / "new" / asc, std::string(10000, 'x'));
  AddNextPhase();
  const RunResult r = Run("zub,data,new");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(fs::file_size(root_ / "new" / asc), 4158u);
}

TEST_F(Zub2AscRunTest, WithoutPhaseThreeNothingIsConverted) {
  const std::vector<std::string> names = AddReturns(11, 1);
  const std::vector<uint8_t> before = tmp_.Read("data/" + names[0]);
  const RunResult r = Run("zub,data,new");
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("Can not transfer: Asc2Vep.Exe not found; the VEP program files TAXINFO.pr0"),
            std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Transferred 0 of 1 return (1 not-reached): see Transfer.txt"), std::string::npos)
      << r.out;
  EXPECT_EQ(tmp_.Read("data/" + names[0]), before);
  EXPECT_TRUE(fs::is_empty(root_ / "new"));
}

TEST_F(Zub2AscRunTest, APhaseThreeThatDoesNotRunIsFoundBeforeAnyReturnIsRewritten) {
  // Asked for its version before the first return is converted: a script
  // whose interpreter is missing, one that fails.
  struct Case {
    const char* name;
    const char* script;
    const char* why;
  } const cases[] = {
      {"missing interpreter", "#!/no/such/interpreter\n", "it cannot be started: No such file or directory"},
      {"failing", "#!/bin/sh\nexit 3\n", "exit code 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> names = AddReturns(11, 2);
    AddNextPhase();
    const fs::path next = root_ / "bin" / "Asc2Vep";
    testsupport::WriteFile(next, c.script);
    fs::permissions(next, fs::perms::owner_all);
    std::vector<std::vector<uint8_t>> before;
    for (const std::string& n : names) before.push_back(tmp_.Read("data/" + n));
    const RunResult r = Run("zub,data,new");
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("Can not transfer: Asc2Vep.Exe does not run (" + next.string() + ": " + c.why + ")\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Transferred 0 of 2 returns (2 not-reached): see Transfer.txt"), std::string::npos) << r.out;
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(tmp_.Read("data/" + names[i]), before[i]) << names[i];
    EXPECT_TRUE(fs::is_empty(root_ / "new"));
  }
}

TEST_F(Zub2AscRunTest, WithoutATransferListPhaseThreeStillStarts) {
  AddNextPhase();
  const RunResult r = Run("zub,data,new");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(Chained(), "1|zub,data,new|");
  EXPECT_TRUE(fs::is_empty(root_ / "new"));
}

TEST_F(Zub2AscRunTest, BadParametersAndAMissingOffsetsFileEndWithCodeOne) {
  AddReturns(3, 1);
  AddNextPhase();
  struct {
    const char* parameter;
    std::vector<std::string> lines;
  } const cases[] = {
      {"zub,data", {"Error directory names!"}},
      {"zub,data,new,more", {"Error directory names!"}},
      {"nozub,data,new", {"\aFile : nozub\\TaxOfs.us0 NOT found!", "Please Check your ZUB program path!"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parameter);
    const RunResult r = Run(c.parameter);
    EXPECT_EQ(r.code, 1);
    for (const std::string& line : c.lines) EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << r.out;
    EXPECT_TRUE(Chained().empty());
    EXPECT_TRUE(fs::is_empty(root_ / "new"));
  }
}

TEST_F(Zub2AscRunTest, AFailedDictionaryStepEndsWithItsLineAndCodeOne) {
  AddReturns(3, 1);
  AddNextPhase();
  // The file is removed, or a directory takes its place.
  struct {
    const char* name;
    bool directory;
    const char* line;
  } const cases[] = {
      {"TaxCrd.us0", false, "Init_RC Failed)"},
      {"TAXINFO.us0", false, "Opening Form Files (TAXFINFO)"},
      {"TaxIsGp.us0", false, "Opening (Group, IS and DO Info)"},
      {"TaxGrp.us0", false, "Opening (Group, IS and DO Info)"},
      {"TAXDIDX.us0", false, "Open_DIO Failed"},
      // The system-forms file is a directory.
      {"TaxSys.us0", true, "Open_TD Failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "z2");
    fs::copy(root_ / "zub", root_ / "z2");
    fs::remove(root_ / "z2" / c.name);
    if (c.directory) fs::create_directory(root_ / "z2" / c.name);
    // Enter answers the I/O error box of the file.
    const RunResult r = Run("z2,data,new", "\r\r\r\r");
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(std::string(c.line) + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Loading Pass #3"), std::string::npos) << r.out;
    EXPECT_TRUE(Chained().empty());
    EXPECT_TRUE(fs::is_empty(root_ / "new"));
  }
}

// The system-forms file is not checked: a missing one is a new, empty file,
// an empty or damaged one loads what it can. Only a read that no file can
// satisfy (a form block chained beyond the 4 MiB a file can hold) fails.
TEST_F(Zub2AscRunTest, TheSystemFormsFileOpensUnlessItCannotBeRead) {
  const std::vector<std::string> names = AddReturns(23, 1);
  std::string asc = names[0];
  asc.replace(asc.size() - 2, 2, "AS");
  // Header bytes of noise, N = 2, a block of an unknown form id, then `next`.
  auto damaged = [](uint32_t next) {
    std::string b(256, '\0');
    testsupport::SeededRandom rnd(99);
    for (char& c : b) c = static_cast<char>(rnd.Byte());
    b += std::string("\x02\x00\xEF\xBE\x01\x00", 6);
    for (int i = 0; i < 4; ++i) b += static_cast<char>(next >> (8 * i));
    return b;
  };
  struct {
    const char* name;
    bool present;
    std::string bytes;
    bool opens;
  } const cases[] = {
      {"missing", false, "", true},
      {"empty", true, "", true},
      {"unknown form, next 0", true, damaged(0), true},
      {"unknown form, next beyond any file", true, damaged(0x7FFFFFF0), false},
  };
  AddNextPhase();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "z2");
    fs::copy(root_ / "zub", root_ / "z2");
    fs::remove(root_ / "z2" / "TaxSys.us0");
    if (c.present) testsupport::WriteFile(root_ / "z2" / "TaxSys.us0", c.bytes);
    fs::remove(root_ / "new" / asc);
    fs::remove(root_ / "chained.txt");
    const RunResult r = Run("z2,data,new");
    EXPECT_EQ(r.code, c.opens ? 0 : 1) << r.out << r.err;
    EXPECT_EQ(r.out.find("Open_TD Failed\n") != std::string::npos, !c.opens) << r.out;
    EXPECT_EQ(fs::exists(root_ / "new" / asc), c.opens);
    EXPECT_EQ(Chained().empty(), !c.opens);
  }
}

TEST_F(Zub2AscRunTest, ADirectoryOfAReturnsNameIsSkippedAndTheRunGoesOn) {
  std::vector<std::string> names = AddReturns(19, 2);
  // A directory of a return's name holds no return.
  fs::create_directory(root_ / "data" / "DIRECTRY.1US");
  testsupport::WriteFile(root_ / "Transfer.ssn", names[0] + "\r\nDIRECTRY.1US\r\n" + names[1] + "\r\n");
  AddNextPhase();
  const RunResult r = Run("zub,data,new");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  for (std::string n : names) {
    n.replace(n.size() - 2, 2, "AS");
    EXPECT_EQ(fs::file_size(root_ / "new" / n), 4158u) << n;
  }
  EXPECT_FALSE(fs::exists(root_ / "new" / "DIRECTRY.1AS"));
  EXPECT_TRUE(fs::is_directory(root_ / "data" / "DIRECTRY.1US"));
  EXPECT_EQ(Chained(), "1|zub,data,new|");
}

TEST_F(Zub2AscRunTest, AnAscFileThatCannotBeWrittenStopsTheRun) {
  const std::vector<std::string> names = AddReturns(5, 2);
  AddNextPhase();
  // A directory where the first Asc file goes: the write fails.
  std::string asc = names[0];
  asc.replace(asc.size() - 2, 2, "AS");
  fs::create_directories(root_ / "new" / asc / "inside");
  const RunResult r = Run("zub,data,new");
  EXPECT_EQ(r.code, 5) << r.out << r.err;
  EXPECT_NE(r.out.find("Runtime error 5"), std::string::npos) << r.out;
  EXPECT_TRUE(Chained().empty());
  // The report says which return stopped the run, at which step, and that
  // the others were not reached.
  const std::string csv = testsupport::ReadFile(root_ / "Transfer.csv");
  EXPECT_NE(csv.find(",failed,,,,,,,,,,,the Asc file could not be written (run-time error 5: File access denied),,,,\r\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",not-reached,,,,,,,,,,,phase 2 stopped at "), std::string::npos) << csv;
}

TEST_F(Zub2AscRunTest, ATargetDirectoryThatCannotTakeFilesEndsTheRunBeforeAnyReturnIsRewritten) {
  const std::vector<std::string> names = AddReturns(5, 2);
  AddNextPhase();
  std::vector<std::string> before;
  for (const std::string& n : names) before.push_back(testsupport::ReadFile(root_ / "data" / n));
  const RunResult r = Run("zub,data,nodir\\");
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("Can not transfer: files can not be made in the target directory nodir\\ (DOS error 3)\n"),
            std::string::npos)
      << r.out;
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(testsupport::ReadFile(root_ / "data" / names[i]), before[i]) << names[i];
  EXPECT_FALSE(fs::exists(root_ / "Transfer.csv"));
  EXPECT_TRUE(Chained().empty());
}

// Phase 2 in this process over a file system whose disk is full for its
// record: the record made at the start cannot be completed at the end, so
// the run stops before phase 3 with its line and the report of phase 2
// (every converted return not-reached), exit code 1.
TEST(Zub2AscRecord, ARecordThatCannotBeCompletedEndsTheRunBeforePhaseThree) {
  testsupport::TempDir tmp("zub2asc_record");
  ASSERT_TRUE(tmp.ok());
  const fs::path root = tmp.path(), old_cwd = fs::current_path();
  for (const char* d : {"zub", "data", "out"}) fs::create_directories(root / d);
  testsupport::FaultDos dos;
  std::string error;
  ASSERT_EQ(tools::WriteFiles(dos, (root / "zub").string(), tools::ZubProgramFiles(), &error), 0) << error;
  ASSERT_EQ(tools::WriteFiles(dos, root.string(), tools::VepProgramFiles(), &error), 0) << error;
  std::string list;
  for (int i = 0; i < 2; ++i) {
    const tools::GeneratedReturn r = tools::ZubReturn(7, i);
    tmp.Write("data/" + r.name, r.bytes);
    list += r.name + "\r\n";
  }
  testsupport::WriteFile(root / "Transfer.ssn", list);
  testsupport::WriteScript(root / "Asc2Vep", "");
  dos.SetOwnProgramPath((root / "Zub2Asc").string());
  dos.FillDisk(0, "Transfer.ph2");
  fs::current_path(root);
  host::Screen screen;
  host::NullDisplay display;
  host::ScriptedKeys keys;
  host::Runtime runtime;
  runtime.CaptureOutput(true);
  host::Platform p{screen, display, keys, dos, runtime, {"zub,data,out\\"}};
  int code = 0;
  try {
    zub2asc::Zub2Asc program(p);
    host::RunThenExitActions(p, [&] { program.Run(); });
  } catch (const host::ProgramExit& e) {
    code = e.code;
  }
  fs::current_path(old_cwd);
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(runtime.ChainPending());
  const std::string out = runtime.captured_stdout();
  EXPECT_NE(out.find("The hand-over record Transfer.ph2 could not be written (DOS error 101): phase 3 was not "
                     "started\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Transferred 0 of 2 returns (2 not-reached): see Transfer.txt"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(root / "Transfer.ph2"));
}

}  // namespace
