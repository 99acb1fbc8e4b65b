#include "handover/ascfile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/memfs.h"
#include "host/runtime.h"
#include "testsupport/faultdos.h"
#include "testsupport/faultfs.h"
#include "testsupport/tempdir.h"

namespace handover {
namespace {

using R = AscRecordId;

// Expected place of one line; capacity is 0 for everything but strings, as the layout table stores
// it.
struct FieldCase {
  R record;
  int line;
  int offset;
  AscType type;
  int capacity;
};

// Offsets as the layout is published, including the first and last fields
// of the repeated groups and of every long run.
const FieldCase kFieldCases[] = {
    {R::kForm1040, 1, 0, AscType::kString, 78},
    {R::kForm1040, 2, 79, AscType::kString, 5},
    {R::kForm1040, 3, 85, AscType::kString, 5},
    {R::kForm1040, 4, 91, AscType::kLongint, 0},
    {R::kForm1040, 13, 267, AscType::kByte, 0},
    {R::kForm1040, 19, 273, AscType::kByte, 0},
    {R::kForm1040, 28, 322, AscType::kLongint, 0},
    {R::kForm1040, 29, 326, AscType::kString, 9},
    {R::kForm1040, 32, 348, AscType::kString, 11},
    {R::kForm1040, 37, 377, AscType::kByte, 0},
    {R::kForm1040, 38, 378, AscType::kString, 9},
    {R::kForm1040, 86, 326 + 52 * 6 + 22, AscType::kString, 11},
    {R::kForm1040, 91, 689, AscType::kByte, 0},
    {R::kForm1040, 92, 690, AscType::kString, 2},
    {R::kForm1040, 126, 817, AscType::kLongint, 0},
    {R::kForm1040, 250, 1672, AscType::kString, 61},
    {R::kForm1040, 262, 1978, AscType::kString, 19},
    {R::kForm1040, 265, 2006, AscType::kString, 25},
    {R::kForm1040, 271, 2084, AscType::kByte, 0},
    {R::kForm1040, 294, 2315, AscType::kString, 2},
    {R::kForm1040, 307, 2384, AscType::kLongint, 0},
    {R::kForm1040, 316, 2465, AscType::kByte, 0},
    {R::kScheduleA, 1, 0, AscType::kString, 78},
    {R::kScheduleA, 9, 158, AscType::kLongint, 0},
    {R::kScheduleA, 29, 276, AscType::kLongint, 0},
    {R::kScheduleA, 65, 613, AscType::kString, 30},
    {R::kScheduleA, 69, 656, AscType::kByte, 0},
    {R::kBasic, 1, 0, AscType::kString, 78},
    {R::kBasic, 5, 157, AscType::kString, 25},
    {R::kBasic, 24, 432, AscType::kReal, 0},
    {R::kBasic, 25, 438, AscType::kReal, 0},
    {R::kBasic, 48, 522, AscType::kByte, 0},
    {R::kBasic, 78, 639, AscType::kLongint, 0},
    {R::kBasic, 87, 866, AscType::kString, 41},
    {R::kBasic, 101, 962, AscType::kLongint, 0},
};

TEST(AscLayoutTest, FieldsSitWhereTheLayoutSays) {
  for (const FieldCase& c : kFieldCases) {
    SCOPED_TRACE(testing::Message() << "record " << int(c.record) << " line " << c.line);
    const AscField* f = FindAscField(c.record, c.line);
    // Fatal, because the next lines dereference the pointer.
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->line, c.line);
    EXPECT_EQ(f->offset, c.offset);
    EXPECT_EQ(f->type, c.type);
    EXPECT_EQ(f->capacity, c.capacity);
  }
}

TEST(AscLayoutTest, RecordsAreGaplessAndPlacedInTheFile) {
  struct {
    R id;
    int form;
    const char* name;
    // trailing_zeros is the record size less the end of the last field: 2,508 - 2,466 = 42, 668 -
    // 657 = 11 and 982 - 966 = 16.
    size_t lines, size, file_offset, trailing_zeros;
  } const cases[] = {
      {R::kForm1040, 2, "1040", 316, 2508, 0, 42},
      {R::kScheduleA, 39, "A", 69, 668, 2508, 11},
      {R::kBasic, 47, "BASIC", 101, 982, 3176, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AscRecordLayout& l = AscLayout(c.id);
    EXPECT_EQ(l.form, c.form);
    EXPECT_STREQ(l.form_name, c.name);
    EXPECT_EQ(l.size, c.size);
    EXPECT_EQ(l.file_offset, c.file_offset);
    ASSERT_EQ(l.fields.size(), c.lines);
    // The running offset is added up again from the field sizes, so the stored offsets are checked
    // against something other than themselves.
    size_t at = 0;
    for (size_t i = 0; i < l.fields.size(); ++i) {
      EXPECT_EQ(l.fields[i].line, i + 1);
      EXPECT_EQ(l.fields[i].offset, at);
      at += l.fields[i].size();
    }
    EXPECT_EQ(l.used, at);
    EXPECT_EQ(l.size - at, c.trailing_zeros);
    EXPECT_EQ(FindAscField(c.id, 0), nullptr);
    EXPECT_EQ(FindAscField(c.id, static_cast<int>(c.lines) + 1), nullptr);
  }
  // The last record must end exactly at the file size: 3,176 + 982 = 4,158.
  EXPECT_EQ(AscLayouts()[2].file_offset + AscLayouts()[2].size, kAscFileSize);
}

TEST(AscImageTest, TextIsCutToItsFieldAndTheRestIsZero) {
  AscImage image;
  // Line 5 of Form 1040 is string[29]; line 6 follows at 125.
  image.SetLong(R::kForm1040, 4, -1);
  image.SetText(R::kForm1040, 6, "NEXT");
  const std::string forty(40, 'N');
  image.SetText(R::kForm1040, 5, forty);
  const uint8_t* p = image.data() + 95;
  EXPECT_EQ(p[0], 29);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 1), 29), std::string(29, 'N'));
  EXPECT_EQ(image.Text(R::kForm1040, 5), std::string(29, 'N'));
  EXPECT_EQ(image.Text(R::kForm1040, 6), "NEXT");
  EXPECT_EQ(image.Long(R::kForm1040, 4), -1);

  // A shorter text later leaves no trace of the longer one.
  image.SetText(R::kForm1040, 5, "AB");
  EXPECT_EQ(p[0], 2);
  // Starts at 3 because p[0] is the length and p[1] and p[2] hold the two letters.
  for (int i = 3; i < 30; ++i) EXPECT_EQ(p[i], 0) << i;
  image.SetText(R::kForm1040, 5, "");
  for (int i = 0; i < 30; ++i) EXPECT_EQ(p[i], 0) << i;
}

TEST(AscImageTest, NumbersAreStoredLittleEndianInTheirRecord) {
  AscImage image;
  image.SetLong(R::kScheduleA, 4, 0x12345678);  // offset 138 of the record
  // Record offset of Schedule A plus field offset, 2,646 in the image, worked out here without the
  // layout table.
  const uint8_t* a = image.data() + 2508 + 138;
  EXPECT_EQ(a[0], 0x78);
  EXPECT_EQ(a[1], 0x56);
  EXPECT_EQ(a[2], 0x34);
  EXPECT_EQ(a[3], 0x12);
  // The six bytes all differ, so a swapped order would show. They are compared raw because the
  // image has no getter for reals.
  const uint8_t raw[6] = {0x81, 1, 2, 3, 4, 0x85};
  image.SetReal(R::kBasic, 25, host::Real6::FromBytes(raw));  // offset 438
  EXPECT_EQ(std::vector<uint8_t>(image.data() + 3176 + 438, image.data() + 3176 + 444),
            std::vector<uint8_t>(raw, raw + 6));
  image.SetByte(R::kBasic, 101 - 3, 'X');  // line 98, offset 959
  EXPECT_EQ(image.data()[3176 + 959], 'X');
}

TEST(AscImageTest, MismatchedAccessTouchesNothing) {
  AscImage image;
  image.SetLong(R::kForm1040, 1, 7);      // line 1 is a string
  image.SetText(R::kForm1040, 4, "x");    // line 4 is a longint
  image.SetByte(R::kForm1040, 317, 1);    // no such line
  image.SetText(R::kScheduleA, 0, "x");
  // Comparing with a fresh image covers all 4,158 bytes, so a stray write anywhere is caught, not
  // just one in the addressed field.
  EXPECT_EQ(image, AscImage());
  EXPECT_EQ(image.Long(R::kForm1040, 1), 0);
  EXPECT_EQ(image.Text(R::kBasic, 200), "");
}

TEST(AscImageTest, StoredLengthBeyondCapacityReadsAsCapacity) {
  AscImage image;
  image.data()[253] = 200;  // line 11, string[2]
  image.data()[254] = 'N';
  image.data()[255] = 'Y';
  EXPECT_EQ(image.Text(R::kForm1040, 11), "NY");
}

// Each record gets its own nonzero value, so clearing at a wrong offset or over too many bytes
// would wipe a neighbour's.
TEST(AscImageTest, ClearOfOneRecordKeepsTheOthers) {
  AscImage image;
  image.SetLong(R::kForm1040, 4, 1);
  image.SetLong(R::kScheduleA, 4, 2);
  image.SetLong(R::kBasic, 21, 3);
  image.Clear(R::kScheduleA);
  EXPECT_EQ(image.Long(R::kForm1040, 4), 1);
  EXPECT_EQ(image.Long(R::kScheduleA, 4), 0);
  EXPECT_EQ(image.Long(R::kBasic, 21), 3);
}

// ---- Files ------------------------------------------------------------------

class AscFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running without its directory.
    ASSERT_TRUE(tmp_.ok());
    dir_ = tmp_.path();
    runtime_.CaptureOutput(true);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Reads the host file without going through Dos, so what was written is judged independently of
  // ReadAscFile. A file that cannot be opened gives an empty vector.
  std::vector<uint8_t> Bytes(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(Path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Runs f and returns the exit code of the stop it ends in (-1 if none).
  template <typename F>
  int ExitCodeOf(F f) {
    // Only ProgramExit is caught; another exception still fails the test. A normal return gives
    // -1, which none of the expected stop codes equals.
    try {
      f();
    } catch (const host::ProgramExit& e) {
      return e.code;
    }
    return -1;
  }

  static AscImage Patterned() {
    AscImage image;
    // Because 7 is odd, the pattern repeats only every 256 bytes, and the three records begin with
    // different values: 3, 151 and 219. Swapped or shifted blocks would therefore show.
    for (size_t i = 0; i < kAscFileSize; ++i) image.data()[i] = static_cast<uint8_t>(i * 7 + 3);
    return image;
  }

  testsupport::TempDir tmp_{"ascfile_test"};
  std::string dir_;
  host::Dos dos_;
  host::Runtime runtime_;
};

TEST_F(AscFileTest, WriteThenReadGivesTheSameBytes) {
  const AscImage image = Patterned();
  std::vector<int> steps;
  WriteAscFile(dos_, runtime_, Path("12345678.3AS"), image, [&](int s) { steps.push_back(s); });
  EXPECT_EQ(steps, (std::vector<int>{12, 14, 16, 18, 21}));
  const std::vector<uint8_t> bytes = Bytes("12345678.3AS");
  ASSERT_EQ(bytes.size(), kAscFileSize);
  // The file is compared directly as well as read back, since a mistake shared by writer and
  // reader would cancel out in a round trip.
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.data()));

  AscImage back;
  EXPECT_EQ(ReadAscFile(dos_, Path("12345678.3AS"), &back), 0);
  EXPECT_EQ(back, image);
}

TEST_F(AscFileTest, AnExistingLongerFileIsReplaced) {
  Put("A.3AS", std::vector<uint8_t>(9000, 0xEE));
  WriteAscFile(dos_, runtime_, Path("A.3AS"), AscImage());
  // The size counts as much as the content: overwriting only the front of the old file would leave
  // 9,000 bytes.
  EXPECT_EQ(Bytes("A.3AS"), std::vector<uint8_t>(kAscFileSize, 0));
}

TEST_F(AscFileTest, ReadTakesOnlyTheFirst4158Bytes) {
  std::vector<uint8_t> bytes(kAscFileSize + 100, 0x41);
  // Marks the last byte that belongs to the image; the filler around it differs, so a read that is
  // off by one at the end would miss it.
  bytes[kAscFileSize - 1] = 0x42;
  Put("A.3AS", bytes);
  AscImage image;
  EXPECT_EQ(ReadAscFile(dos_, Path("A.3AS"), &image), 0);
  EXPECT_EQ(image.data()[kAscFileSize - 1], 0x42);
  EXPECT_EQ(image.data()[0], 0x41);
}

TEST_F(AscFileTest, AFailedCreateIsTheRunTimeErrorStop) {
  // The missing directory makes the create fail with DOS error 3, path not found, which is also
  // the exit code of the stop.
  EXPECT_EQ(ExitCodeOf([&] { WriteAscFile(dos_, runtime_, Path("NODIR/A.3AS"), AscImage()); }), 3);
  EXPECT_NE(runtime_.captured_stdout().find("Runtime error 3"), std::string::npos) << runtime_.captured_stdout();
}

TEST_F(AscFileTest, AFailedReadIsItsErrorCodeAndLeavesTheImage) {
  // One byte short is the closest length that must be refused.
  Put("SHORT.3AS", std::vector<uint8_t>(kAscFileSize - 1, 0));
  struct {
    const char* name;
    int code;
  } const cases[] = {{"NONE.3AS", 2}, {"SHORT.3AS", 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AscImage image = Patterned();
    host::FileIdentity id;
    // A marker value that shows whether a failed read touched the caller's identity.
    id.ino = 77;
    EXPECT_EQ(ReadAscFile(dos_, Path(c.name), &image, &id), c.code);
    EXPECT_EQ(image, Patterned());
    EXPECT_EQ(id.ino, 77u);
  }
  // The reader reports through its return value alone, so nothing may have been printed.
  EXPECT_EQ(runtime_.captured_stdout(), "");
}

TEST_F(AscFileTest, AShortWriteIsError101AndStopsBeforeTheNextStep) {
  testsupport::FaultDos full;
  // The first record of 2,508 bytes fits, leaving room for 492 of the 668 in the second. That
  // write is the short one, so step 14 is the last reported.
  full.FillDisk(3000);  // a disk that fills up after 3,000 bytes
  std::vector<int> steps;
  EXPECT_EQ(ExitCodeOf([&] {
              WriteAscFile(full, runtime_, Path("A.3AS"), Patterned(),
                           [&](int s) { steps.push_back(s); });
            }),
            101);
  EXPECT_EQ(steps, (std::vector<int>{12, 14}));
}

// Every host step of the whole read can fail beneath the DOS rules: the
// open, the look at what was opened, the read itself.
TEST_F(AscFileTest, EachHostStepOfTheReadFailsWithItsCode) {
  using Call = testsupport::FaultFileSystem::Call;
  const AscImage written = Patterned();
  // Written through the plain Dos, so the file is complete and the faults below strike only the
  // read.
  WriteAscFile(dos_, runtime_, Path("A.3AS"), written);
  const struct {
    Call call;
    int err, code;
  } cases[] = {
      {Call::kOpen, EACCES, 5},     // access denied
      {Call::kFileStat, EIO, 5},    // what was opened cannot be told: not read
      {Call::kRead, EIO, 162},      // the disk fails under the read
      {Call::kRead, ENOSPC, 101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.call));
    // A new file system for each case, so that no fault carries over to the next.
    testsupport::FaultFileSystem fs(host::RealFileSystem());
    host::Dos dos(fs);
    fs.Fail(c.call, "A.3AS", c.err);
    AscImage image;
    EXPECT_EQ(ReadAscFile(dos, Path("A.3AS"), &image), c.code);
    EXPECT_EQ(image, AscImage());
  }
  // A fault that has passed: the same file system reads the file.
  testsupport::FaultFileSystem fs(host::RealFileSystem());
  host::Dos dos(fs);
  // The final 1 limits the fault to one read, so the second attempt below succeeds and must
  // deliver the complete image.
  fs.Fail(Call::kRead, "A.3AS", EIO, 1);
  AscImage image;
  EXPECT_EQ(ReadAscFile(dos, Path("A.3AS"), &image), 162);
  EXPECT_EQ(ReadAscFile(dos, Path("A.3AS"), &image), 0);
  EXPECT_EQ(image, written);
}

// The Asc file's write and read need no disk: over a file system in
// memory the file is put in place for its owner only and reads back.
TEST_F(AscFileTest, WritesAndReadsBackInMemory) {
  host::MemFileSystem mem;
  host::Dos dos(mem);
  // The directory is made in lower case under the root, while the DOS path names it in upper case
  // on drive C, so the write also depends on the path mapping.
  ASSERT_EQ(mem.MakeDir("/vep", 0755), 0);
  const AscImage image = Patterned();
  WriteAscFile(dos, runtime_, "C:\\VEP\\12345678.3AS", image);
  struct stat st;
  ASSERT_EQ(mem.Stat("/vep/12345678.3AS", &st), 0);
  // Read and write for the owner and nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(static_cast<size_t>(st.st_size), kAscFileSize);
  AscImage back;
  // The path is given in lower case this time and must still reach the file created in upper case.
  EXPECT_EQ(ReadAscFile(dos, "c:\\vep\\12345678.3as", &back), 0);
  EXPECT_EQ(back, image);
}

}  // namespace
}  // namespace handover
