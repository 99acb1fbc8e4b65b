#include "handover/record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/dos.h"
#include "testsupport/tempdir.h"

namespace handover {
namespace {

class RecordTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    stamp_.Add("12345678.1US\r\n");
  }
  std::string Path() const { return tmp_.File("Transfer.ph2"); }
  void Put(const std::string& text) { std::ofstream(Path(), std::ios::binary) << text; }
  std::string StampFields() const {
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(stamp_.hash));
    return std::string(hash) + "\t" + std::to_string(stamp_.size);
  }
  std::vector<Entry> ReadAll() {
    std::vector<Entry> out;
    RecordReader reader(dos_);
    if (!reader.Open(Path(), stamp_)) return out;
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
  EXPECT_NE(Checksum(other), e.asc_sum);
}

// What the run did beside the returns rides after the run's line, only
// when there is something; the run and the entries read as ever.
TEST_F(RecordTest, TheRunsNotesComeBack) {
  RunNotes some;
  some.leftovers = 3;
  some.lines = {"The owner or group of TaxOpt.us0 could not be kept", "a line\twith a tab"};
  for (const RunNotes& notes : {RunNotes(), some}) {
    SCOPED_TRACE(notes.leftovers);
    Entry e;
    e.line_number = 1;
    e.name = "12345678.1US";
    e.outcome = Outcome::kDamaged;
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
    EXPECT_EQ(reader.run_id(), id);
    Entry back;
    ASSERT_TRUE(reader.Next(&back));
    EXPECT_EQ(back.name, e.name);
    EXPECT_FALSE(reader.Next(&back));
  }
}

}  // namespace
}  // namespace handover
