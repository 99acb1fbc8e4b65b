/*
 * Exercises RecordWriter and RecordReader against each other and against bytes laid out by hand.
 * The fixture gives a test its own directory, a Dos object and the stamp of a one-line list. A
 * test either writes entries through RecordWriter or puts raw text in place with Put, then opens
 * the file with a stamp and compares what the reader returns. Raw text is the way to the older
 * form and to damaged lines, which go in by hand.
 */
#include "handover/record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <tuple>
#include <fstream>
#include <string>
#include <vector>

#include "host/dos.h"
#include "testsupport/tempdir.h"

namespace handover {
namespace {

class RecordTest : public testing::Test {
 protected:
  // The stamp covers a list of one line: twelve characters and CR LF, so its size is 14. Records
  // put by hand need this same stamp in their first line, or Open refuses them.
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    stamp_.Add("12345678.1US\r\n");
  }
  std::string Path() const { return tmp_.File("Transfer.ph2"); }
  // Skips the writer, so a test decides every byte. Binary mode keeps LF as LF, and the temporary
  // stream closes at the end of the statement, so the text is in the file before a reader opens
  // it.
  void Put(const std::string& text) { std::ofstream(Path(), std::ios::binary) << text; }
  // The hash is padded with zeros to 16 hex digits (17 bytes with the closing NUL), then come a
  // TAB and the size in decimal, as the first line of a record holds them.
  std::string StampFields() const {
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(stamp_.hash));
    return std::string(hash) + "\t" + std::to_string(stamp_.size);
  }
  // An empty result means either that Open refused the record or that it held no readable entry; a
  // test that must tell these apart opens its own reader.
  std::vector<Entry> ReadAll() {
    std::vector<Entry> out;
    RecordReader reader(dos_);
    if (!reader.Open(Path(), stamp_)) return out;
    // The same Entry goes into each call of Next, so the copies are right only if Next leaves
    // nothing of the entry before in it.
    Entry e;
    while (reader.Next(&e)) out.push_back(e);
    return out;
  }

  testsupport::TempDir tmp_{"record_test"};
  host::Dos dos_;
  ListStamp stamp_;
};

TEST_F(RecordTest, AnAscFilesIdentityAndChecksumComeBackAsWritten) {
  Entry e;
  e.line_number = 1;
  e.name = "12345678.1US";
  e.outcome = Outcome::kConverted;
  e.has_asc = true;
  // In the order of the record: device, inode, size, seconds, nanoseconds. The size 4158 is also
  // the length of the zero bytes summed below.
  e.asc = {2049, 77, 4158, 1700000000, 123456789};
  e.has_asc_sum = true;
  e.asc_sum = Checksum(std::string(4158, '\0'));
  // A host path with a tab and a line end in it.
  e.original = "/srv/zub data/ORIGINAL\t1/\n12345678.1US";
  e.dropped = {{"1040", 1, 7, "line 7", "12"}};
  RecordWriter writer(dos_);
  ASSERT_TRUE(writer.Begin(Path(), stamp_));
  writer.Add(e);
  ASSERT_TRUE(writer.Finish());
  const std::vector<Entry> back = ReadAll();
  ASSERT_EQ(back.size(), 1u);
  EXPECT_TRUE(back[0].has_asc && back[0].asc == e.asc);
  EXPECT_TRUE(back[0].has_asc_sum);
  EXPECT_EQ(back[0].asc_sum, e.asc_sum);
  EXPECT_EQ(back[0].original, e.original);
  ASSERT_EQ(back[0].dropped.size(), 1u);
  EXPECT_EQ(back[0].dropped[0].value, "12");
  // One changed byte changes the checksum.
  std::string other(4158, '\0');
  other[100] = 1;
  // This cannot fail by chance: each FNV-1a step is reversible for a given byte, so texts of equal
  // length that differ in one byte end in different hashes.
  EXPECT_NE(Checksum(other), e.asc_sum);
}

// What the run did beside the returns rides after the run's line, only
// when there is something; the run and the entries read as ever.
TEST_F(RecordTest, TheRunsNotesComeBack) {
  RunNotes some;
  some.leftovers = 3;
  // The tab in the second line would split the field if it were written as it is, so this also
  // checks the escaping of O lines.
  some.lines = {"The owner or group of TaxOpt.us0 could not be kept", "a line\twith a tab"};
  for (const RunNotes& notes : {RunNotes(), some}) {
    SCOPED_TRACE(notes.leftovers);
    Entry e;
    e.line_number = 1;
    e.name = "12345678.1US";
    e.outcome = Outcome::kDamaged;
    // Both passes write to the same path, so the second Begin and Finish also replace a finished
    // record.
    RecordWriter writer(dos_);
    ASSERT_TRUE(writer.Begin(Path(), stamp_, "run-1", notes));
    writer.Add(e);
    ASSERT_TRUE(writer.Finish());
    RecordReader reader(dos_);
    ASSERT_TRUE(reader.Open(Path(), stamp_));
    EXPECT_EQ(reader.notes().leftovers, notes.leftovers);
    EXPECT_EQ(reader.notes().lines, notes.lines);
    EXPECT_EQ(reader.run_id(), "run-1");
    Entry back;
    ASSERT_TRUE(reader.Next(&back));
    EXPECT_EQ(back.name, e.name);
    EXPECT_FALSE(reader.Next(&back));
  }
}

TEST_F(RecordTest, RecordsOfBothFormsAreReadAndAMalformedLineEndsTheEntries) {
  // The six fields of an old list line; the two TABs in a row enclose an empty reason. A seventh
  // field, the checksum, makes it a line of the new form. The cases show that the number of fields
  // must fit the form named in the first line, in both directions.
  const std::string l = "L\t1\t12345678.1US\tconverted\t\t2049 77 4158 1700000000 5";
  struct {
    const char* what;
    std::string text;
    size_t entries;
    bool has_sum;
  } const cases[] = {
      // Written before the checksum: the identity alone is checked.
      {"old form", "ZVRECORD 2\t" + StampFields() + "\n" + l + "\nE\n", 1, false},
      {"new form", "ZVRECORD 3\t" + StampFields() + "\n" + l + "\t00000000000000ff\nE\n", 1, true},
      {"new form, checksum missing", "ZVRECORD 3\t" + StampFields() + "\n" + l + "\nE\n", 0, false},
      {"old form with a checksum", "ZVRECORD 2\t" + StampFields() + "\n" + l + "\t00000000000000ff\nE\n", 0, false},
      {"checksum not hex", "ZVRECORD 3\t" + StampFields() + "\n" + l + "\t00000000000000fg\nE\n", 0, false},
      {"checksum without identity",
       "ZVRECORD 3\t" + StampFields() + "\nL\t1\t12345678.1US\tconverted\t\t-\t00000000000000ff\nE\n", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put(c.text);
    const std::vector<Entry> back = ReadAll();
    ASSERT_EQ(back.size(), c.entries);
    if (c.entries == 0) continue;
    EXPECT_TRUE(back[0].has_asc);
    EXPECT_EQ(back[0].asc.mtime_nsec, 5);
    EXPECT_EQ(back[0].has_asc_sum, c.has_sum);
    // Without a checksum the field must read as 0, not as something left over; 00000000000000ff
    // reads as 0xff.
    EXPECT_EQ(back[0].asc_sum, c.has_sum ? 0xffu : 0u);
  }
}

TEST_F(RecordTest, TheRunIdComesBackWithTheEntries) {
  // Named or not (a record of an earlier build names none): the entries
  // read the same.
  for (const std::string id : {"3f9a0c21b7d84e55a1c0ffee12345678", ""}) {
    SCOPED_TRACE(id);
    Entry e;
    e.line_number = 1;
    e.name = "12345678.1US";
    e.outcome = Outcome::kSkipped;
    RecordWriter writer(dos_);
    ASSERT_TRUE(writer.Begin(Path(), stamp_, id));
    writer.Add(e);
    ASSERT_TRUE(writer.Finish());
    RecordReader reader(dos_);
    ASSERT_TRUE(reader.Open(Path(), stamp_));
    // An empty id given to Begin means that no run is named, and the reader answers with "" for
    // that.
    EXPECT_EQ(reader.run_id(), id);
    Entry back;
    ASSERT_TRUE(reader.Next(&back));
    EXPECT_EQ(back.name, e.name);
    EXPECT_FALSE(reader.Next(&back));
  }
}

// Every line kind as the layout lays it out, worked out by hand: the
// fingerprint of the list, the run, the notes, a declined return, a list
// line with its values, original and mapped text, a line without an Asc
// file, a file that could not be listed, the end. Bytes below 20h, 7Fh
// and "%" are escaped; the reader gives back what was written.
TEST_F(RecordTest, EveryLineKindIsWrittenAsLaidOutAndReadBack) {
  // Sized at once and not grown afterwards, so the reference taken to the second element below
  // stays valid.
  std::vector<Entry> entries(4);
  entries[0].kind = Entry::kDeclined;
  // A D line holds a name and no outcome, so the reader has to supply this one itself for the
  // comparison to hold; the N line further down is the same case.
  entries[0].outcome = Outcome::kDeclined;
  entries[0].name = "11111111.1US";
  Entry& l = entries[1];
  l.line_number = 2;
  l.name = "22222222.1US";
  l.outcome = Outcome::kConverted;
  l.reason = "kept 100%";
  l.has_asc = true;
  l.asc = {1, 2, 4158, 3, 4};
  l.has_asc_sum = true;
  l.asc_sum = 0xff;
  l.left_behind = {{"1040", 1, 7, "line 7", "TAB\there"}};
  l.dropped = {{"form id 99", 2, 3, "line id 5", "\x7f"}};
  l.original = "/o/ORIGINAL/22222222.1US";
  l.texts = {{47, 4, 2, 1, "KOLT"}};
  entries[2].line_number = 3;
  entries[2].name = "bad line\n";
  entries[2].outcome = Outcome::kSkipped;
  entries[3].kind = Entry::kNotListed;
  entries[3].outcome = Outcome::kNotListed;
  entries[3].name = "odd\x01name";
  entries[3].reason = "no DOS name";
  RunNotes notes;
  notes.leftovers = 2;
  notes.lines = {"a note"};

  ListStamp stamp;
  stamp.Add("12345678.1US\r\n");
  RecordWriter writer(dos_);
  ASSERT_TRUE(writer.Begin(Path(), stamp, "run-7", notes));
  for (const Entry& e : entries) writer.Add(e);
  ASSERT_TRUE(writer.Finish());
  // Compares the whole file, so a change of field order, escaping or line order shows here even if
  // writer and reader still agree. "O" stands for two things by its place: a note before the
  // entries, the kept original after an L line. Escapes use capital hex digits, as in %7F.
  EXPECT_EQ(testsupport::ReadFile(Path()),
            "ZVRECORD 3\t2efec4d7757389fb\t14\n"
            "R\trun-7\n"
            "X\t2\n"
            "O\ta note\n"
            "D\t11111111.1US\n"
            "L\t2\t22222222.1US\tconverted\tkept 100%25\t1 2 4158 3 4\t00000000000000ff\n"
            "V\tL\t1040\t1\t7\tline 7\tTAB%09here\n"
            "V\tD\tform id 99\t2\t3\tline id 5\t%7F\n"
            "O\t/o/ORIGINAL/22222222.1US\n"
            "T\t47\t4\t2\t1\tKOLT\n"
            "L\t3\tbad line%0A\tskipped\t\t-\t-\n"
            "N\todd%01name\tno DOS name\n"
            "E\n");

  RecordReader reader(dos_);
  ASSERT_TRUE(reader.Open(Path(), stamp));
  EXPECT_EQ(reader.run_id(), "run-7");
  EXPECT_EQ(reader.notes().leftovers, 2);
  EXPECT_EQ(reader.notes().lines, notes.lines);
  auto same_values = [](const std::vector<NamedValue>& a, const std::vector<NamedValue>& b) {
    // With both ends given, std::equal also returns false for lists of different length.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const NamedValue& x, const NamedValue& y) {
      return x.form_name == y.form_name && x.copy == y.copy && x.line == y.line && x.line_name == y.line_name &&
             x.value == y.value;
    });
  };
  for (const Entry& want : entries) {
    SCOPED_TRACE(want.name);
    Entry got;
    ASSERT_TRUE(reader.Next(&got));
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.line_number, want.line_number);
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.outcome, want.outcome);
    EXPECT_EQ(got.reason, want.reason);
    EXPECT_EQ(got.has_asc, want.has_asc);
    EXPECT_TRUE(got.asc == want.asc);
    EXPECT_EQ(got.has_asc_sum, want.has_asc_sum);
    EXPECT_EQ(got.asc_sum, want.asc_sum);
    EXPECT_TRUE(same_values(got.left_behind, want.left_behind));
    EXPECT_TRUE(same_values(got.dropped, want.dropped));
    EXPECT_EQ(got.original, want.original);
    // Has to stop the test on a mismatch, because the loop indexes both lists by the length of
    // one.
    ASSERT_EQ(got.texts.size(), want.texts.size());
    for (size_t i = 0; i < got.texts.size(); ++i) {
      EXPECT_EQ(std::tie(got.texts[i].form, got.texts[i].line, got.texts[i].vep_form, got.texts[i].vep_line),
                std::tie(want.texts[i].form, want.texts[i].line, want.texts[i].vep_form, want.texts[i].vep_line));
      EXPECT_EQ(got.texts[i].text, want.texts[i].text);
    }
  }
  Entry end;
  EXPECT_FALSE(reader.Next(&end));
}

// The fingerprint is FNV-1a, 64 bits (published values), continued over
// the list's pieces; a record is read only for the list it was written for.
TEST_F(RecordTest, TheFingerprintIsTheListsAndNoOthers) {
  EXPECT_EQ(Checksum(std::string_view("")), 0xcbf29ce484222325u);
  EXPECT_EQ(Checksum(std::string_view("a")), 0xaf63dc4c8601ec8cu);
  EXPECT_EQ(Checksum(std::string_view("foobar")), 0x85944171f73967e8u);
  const std::string list = "12345678.1US\r\n22222222.2US\r\n";
  ListStamp pieces;
  // Cut in the middle of a name, after "12345": the pieces must give the same hash as the 28 bytes
  // in one go, wherever the list happens to be split.
  pieces.Add(list.substr(0, 5));
  pieces.Add(list.substr(5));
  EXPECT_EQ(pieces.hash, 0x125ab08413121974u);
  EXPECT_EQ(pieces.size, list.size());

  RecordWriter writer(dos_);
  ASSERT_TRUE(writer.Begin(Path(), pieces));
  ASSERT_TRUE(writer.Finish());
  // Same length as the list, so the hash alone differs; the next stamp keeps the hash and changes
  // the size alone. Each half of the fingerprint must be enough to refuse the record.
  ListStamp other_bytes;  // one letter in another case
  other_bytes.Add("12345678.1us\r\n22222222.2US\r\n");
  ListStamp other_size = pieces;
  other_size.size += 1;
  const struct {
    const char* what;
    ListStamp stamp;
    bool opens;
  } cases[] = {{"the same list", pieces, true}, {"other bytes", other_bytes, false}, {"other size", other_size, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordReader reader(dos_);
    EXPECT_EQ(reader.Open(Path(), c.stamp), c.opens);
  }
}

// A damaged record: one that is not a record of this list opens not at
// all; a damaged line ends the entries there, those before it stand.
TEST_F(RecordTest, ADamagedRecordGivesNothingPastTheDamage) {
  // "ZVRECORD 3" and its TAB take 11 characters, so the case that keeps 20 of them is left with 9
  // of the 16 hash digits.
  const std::string head = "ZVRECORD 3\t" + StampFields() + "\n";
  // Also follows the damaged line in most cases: if the reader went on after the damage, this line
  // would raise the count.
  const std::string good = "L\t1\t11111111.1US\tskipped\t\t-\t-\n";
  struct {
    const char* what;
    std::string text;
    bool opens;
    size_t entries;
  } const cases[] = {
      {"empty", "", false, 0},
      {"another format", "ZVRECORD 9\t" + StampFields() + "\n" + good + "E\n", false, 0},
      {"fingerprint cut short", head.substr(0, 20) + "\n" + good + "E\n", false, 0},
      {"not a record", "12345678.1US\r\n", false, 0},
      {"unknown line kind", head + good + "Q\t2\n" + good + "E\n", true, 1},
      {"unknown outcome", head + good + "L\t2\t22222222.1US\tmoved\t\t-\t-\n" + good + "E\n", true, 1},
      {"line number not a number", head + "L\tx\t11111111.1US\tskipped\t\t-\t-\n" + good + "E\n", true, 0},
      {"a field missing", head + good + "L\t2\t22222222.1US\tskipped\t-\t-\n" + good + "E\n", true, 1},
      {"identity of four numbers", head + "L\t1\t1.1US\tconverted\t\t1 2 3 4\t-\n" + good + "E\n", true, 0},
      {"cut inside a line", head + good + "L\t2\t2222", true, 1},
      {"a stray % read as it stands", head + "D\t100%zz\n" + good + "E\n", true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put(c.text);
    RecordReader reader(dos_);
    ASSERT_EQ(reader.Open(Path(), stamp_), c.opens);
    if (!c.opens) continue;
    std::vector<Entry> got;
    // The loop below stops at ten entries, so a reader that failed to end could not hang the test.
    Entry e;
    while (got.size() < 10 && reader.Next(&e)) got.push_back(e);
    EXPECT_EQ(got.size(), c.entries);
    // Of these cases, the one with the stray "%" is the one that starts with a D line.
    if (!got.empty() && got[0].kind == Entry::kDeclined) {
      EXPECT_EQ(got[0].name, "100%zz");
    }
  }
  // A directory at the name is no record.
  std::filesystem::remove(Path());
  // The last case left a file at this path, which has to go before a directory can take the name.
  std::filesystem::create_directory(Path());
  RecordReader reader(dos_);
  EXPECT_FALSE(reader.Open(Path(), stamp_));
}

}  // namespace
}  // namespace handover
