/*
 * Drives the paged block store through its public calls and compares what it hands back, what its
 * buffer slots hold and which bytes land in files. The parameterized tests run once for each of
 * the two editions, on a store whose host calls, run-time errors and error boxes go to objects the
 * fixture owns. Writes stay in the pool until a buffer is evicted or the file is closed, so a test
 * that looks at file bytes first forces one of the two. The last fixture covers the case where the
 * editions part: a buffer that cannot be written.
 */
#include "taxdata/blockstore.h"

#include <gtest/gtest.h>

#include <numeric>

#include "host/ascii.h"
#include "host/bytes.h"
#include "testsupport/faultdos.h"
#include "testsupport/recordingconsole.h"
#include "testsupport/tempdir.h"

namespace taxdata {
namespace {

using testsupport::Bytes;

// The multiplied index alone repeats after 256 bytes, which would make each 1024-byte block look
// the same. Adding the block number tells them apart, so a read served from the wrong block shows
// up: byte 0 is 0, byte 1024 is 1.
Bytes Pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 1024);
  return b;
}

// The store keeps references to the three objects declared before it and closes leftover handles
// through dos_ when destroyed. It must therefore stay the last member, so that it is built last
// and destroyed first.
class BlockStoreTest : public ::testing::TestWithParam<console::Edition> {
 protected:
  void SetUp() override {
    runtime_.CaptureOutput(true);
    ASSERT_TRUE(store_.BS_Init(BlockStore::kBlockBuffers));
  }
  std::string File(std::string_view name) { return dir_.File(name); }

  testsupport::TempDir dir_;
  testsupport::FaultDos dos_;
  host::Runtime runtime_;
  testsupport::RecordingConsole console_;
  BlockStore store_{GetParam(), dos_, runtime_, console_};
};

TEST_P(BlockStoreTest, ReadAcrossABlockBoundary) {
  const Bytes data = Pattern(3000);
  dir_.Write("a.dat", data);
  const int h = store_.BS_Open(File("a.dat"));
  ASSERT_GE(h, 0);
  // Position 1020 leaves four bytes in block 0, so the other six come from block 1 through a
  // second buffer request.
  store_.BS_Seek(h, 1020);
  uint8_t buf[10];
  ASSERT_TRUE(store_.BS_Read(h, buf, 10));
  EXPECT_EQ(Bytes(buf, buf + 10), Bytes(data.begin() + 1020, data.begin() + 1030));
  EXPECT_EQ(store_.BS_Pos(h), 1030);
}

TEST_P(BlockStoreTest, ReadsAtOrPastTheEndGiveZeros) {
  const Bytes data = Pattern(1500);
  dir_.Write("a.dat", data);
  const int h = store_.BS_Open(File("a.dat"));
  ASSERT_GE(h, 0);
  struct Case {
    int32_t pos;
    // The file ends inside block 1. A read at 1490 gets 10 real bytes and 10 from the zero padding
    // of that block, while 2048 and 100000 lie in blocks that start past the end and are zeroed
    // without a read.
    int data_bytes;  // bytes of the file before the zeros
  } cases[] = {{1490, 10}, {1500, 0}, {2048, 0}, {100000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos);
    uint8_t buf[20];
    // A nonzero filler proves that the zeros were put there by the store and were not in the
    // buffer already.
    std::fill(std::begin(buf), std::end(buf), 0xEE);
    store_.BS_Seek(h, c.pos);
    ASSERT_TRUE(store_.BS_Read(h, buf, 20));
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(buf[i], i < c.data_bytes ? data[c.pos + i] : 0) << i;
    }
  }
}

TEST_P(BlockStoreTest, WriteBeyondTheEndFillsTheGapWithWholeBlocks) {
  const int h = store_.BS_Create(File("new.dat"));
  ASSERT_GE(h, 0);
  // Position 5000 is block 4, offset 904. At the close the file is still empty, so blocks 0 to 3
  // are written from the zero block and block 4 from its buffer, five blocks or 5120 bytes in
  // total.
  store_.BS_Seek(h, 5000);
  const uint8_t v[4] = {1, 2, 3, 4};
  ASSERT_TRUE(store_.BS_Write(h, v, 4));
  EXPECT_EQ(dir_.Read("new.dat").size(), 0u);  // nothing written before the close
  ASSERT_TRUE(store_.BS_Close(h));
  const Bytes out = dir_.Read("new.dat");
  ASSERT_EQ(out.size(), 5120u);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t want = (i >= 5000 && i < 5004) ? v[i - 5000] : 0;
    ASSERT_EQ(out[i], want) << i;
  }
  EXPECT_EQ(5000 - 4 * 1024, 904);
}

// A memory file behaves as a host file would, with no file on the host:
// the same gap fill, evictions through a pool smaller than the file, the
// exact size of a saved file, and the 4 MiB limit.
TEST_P(BlockStoreTest, MemoryFilesKeepTheirBytesWithoutAHostFile) {
  Bytes start(1500, 0x11);
  const int h = store_.BS_OpenMemory("MEM.1US", start);
  ASSERT_GE(h, 0);
  // An open name wins over the bytes passed in, so the empty vector is dropped and the 1500 bytes
  // stay.
  EXPECT_EQ(store_.BS_OpenMemory("mem.1us", {}), h);  // the open file of that name
  uint8_t buf[8] = {};
  store_.BS_Seek(h, 1496);
  ASSERT_TRUE(store_.BS_Read(h, buf, 8));
  EXPECT_EQ(Bytes(buf, buf + 8), (Bytes{0x11, 0x11, 0x11, 0x11, 0, 0, 0, 0}));
  // 30 blocks through a pool of 20: every block is evicted into memory.
  for (int32_t pos = 3000; pos < 3000 + 30 * 1024; pos += 1024) {
    // Each position falls at offset 952 of its block, from block 2 to block 31. No block is
    // touched twice in a row, so no buffer gets younger and the same oldest one is reused for
    // each. Evicting block 2 also fills the gap after byte 1500, starting from the partial block
    // 1.
    store_.BS_Seek(h, pos);
    ASSERT_TRUE(store_.BS_WriteLong(h, static_cast<uint32_t>(pos)));
  }
  // Two of the four bytes would fit, but the range is checked as a whole before a buffer is
  // requested, so nothing is written and the size stays as it was.
  store_.BS_Seek(h, 4 * 1024 * 1024 - 2);
  EXPECT_FALSE(store_.BS_WriteLong(h, 1));  // past the limit
  Bytes out;
  ASSERT_TRUE(store_.BS_TakeMemory(h, &out));
  EXPECT_FALSE(store_.IsOpen(h));
  ASSERT_EQ(out.size(), 32u * 1024);  // whole blocks up to the last one written
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 1500), start);
  EXPECT_EQ(Bytes(out.begin() + 1500, out.begin() + 3000), Bytes(1500, 0));
  for (int32_t pos = 3000; pos < 3000 + 30 * 1024; pos += 1024)
    EXPECT_EQ(host::DecodeU32(&out[pos]), static_cast<uint32_t>(pos)) << pos;
  // An exact-size file ends at its last written byte.
  const int t = store_.BS_CreateMemory("SAVE.TMP");
  store_.BS_SetExactSize(t);
  // The word straddles blocks 1 and 2, and the end is raised to 2049 before the first byte is
  // placed. When block 2 evicts block 1, that block is therefore written in full, after a zero
  // block 0. The close then adds just one byte of block 2.
  store_.BS_Seek(t, 2047);
  ASSERT_TRUE(store_.BS_WriteWord(t, 0x0102));
  ASSERT_TRUE(store_.BS_TakeMemory(t, &out));
  ASSERT_EQ(out.size(), 2049u);
  EXPECT_EQ(out[2047], 0x02);  // its block was evicted by the next one
  EXPECT_EQ(out[2048], 0x01);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_P(BlockStoreTest, GapFillKeepsTheTailOfAFileOfOddSize) {
  const Bytes data = Pattern(1500);
  dir_.Write("odd.dat", data);
  const int h = store_.BS_Open(File("odd.dat"));
  ASSERT_GE(h, 0);
  // The write lands in block 2, past the end at 1500. The gap fill starts at block 1, not at byte
  // 1500: it reads the 476 bytes that block has, pads them with zeros and writes it back, which
  // keeps later blocks on 1024-byte boundaries.
  store_.BS_Seek(h, 3000);
  const uint8_t v[2] = {9, 8};
  ASSERT_TRUE(store_.BS_Write(h, v, 2));
  ASSERT_TRUE(store_.BS_Close(h));
  const Bytes out = dir_.Read("odd.dat");
  ASSERT_EQ(out.size(), 3072u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 1500), data);
  EXPECT_TRUE(std::all_of(out.begin() + 1500, out.begin() + 3000, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(out[3000], 9);
  EXPECT_EQ(out[3001], 8);
}

TEST_P(BlockStoreTest, AgeRuleKeepsHitBlocksAndRotatesSingleUseBlocks) {
  // Setting up the pool again replaces the fixture's 20 buffers. Ages start as 1, 2, 3, 4 by slot,
  // and the victim is the buffer whose age equals the pool size.
  ASSERT_TRUE(store_.BS_Init(4));
  dir_.Write("big.dat", Pattern(10 * 1024));
  const int h = store_.BS_Open(File("big.dat"));
  ASSERT_GE(h, 0);
  auto read_block = [&](int b) {
    uint8_t x;
    store_.BS_Seek(h, b * 1024);
    ASSERT_TRUE(store_.BS_Read(h, &x, 1));
  };
  auto key = [&](int b) { return static_cast<uint16_t>(h * 4096 + b); };
  EXPECT_EQ(store_.SlotAge(3), 4);
  read_block(0);
  EXPECT_EQ(store_.SlotKey(3), key(0));  // the first block goes into slot n - 1
  read_block(1);
  EXPECT_EQ(store_.SlotKey(3), key(1));  // and single-use blocks take turns there
  read_block(2);
  EXPECT_EQ(store_.SlotKey(3), key(2));
  // A miss leaves the age of the refilled buffer alone, so slot 3 was still the oldest. This hit
  // makes it 1 and moves the three younger ones up to 2, 3 and 4, which turns slot 2 into the next
  // victim.
  read_block(2);  // a hit: age 1
  EXPECT_EQ(store_.SlotAge(3), 1);
  read_block(5);
  read_block(6);
  read_block(7);
  EXPECT_EQ(store_.SlotKey(3), key(2));  // kept in preference
  EXPECT_EQ(store_.SlotKey(2), key(7));  // the others replace each other
  for (int s = 0; s < 2; ++s) EXPECT_EQ(store_.SlotKey(s), BlockStore::kEmptyKey);
  // The ages must remain a permutation of 1 to n. Without a buffer of age n there would be no
  // victim, and each miss would fail.
  std::vector<int> ages;
  for (int s = 0; s < 4; ++s) ages.push_back(store_.SlotAge(s));
  std::sort(ages.begin(), ages.end());
  EXPECT_EQ(ages, (std::vector<int>{1, 2, 3, 4}));
}

TEST_P(BlockStoreTest, AnEvictedDirtyBlockReachesItsFile) {
  ASSERT_TRUE(store_.BS_Init(1));
  dir_.Write("b.dat", Pattern(2048));
  const int a = store_.BS_Create(File("a.dat"));
  const int b = store_.BS_Open(File("b.dat"));
  const uint8_t v[3] = {5, 6, 7};
  ASSERT_TRUE(store_.BS_Write(a, v, 3));
  uint8_t x;
  // With a single buffer, reading from b has to evict the dirty block of a, so its bytes are on
  // the host while a is still open. The whole block is written, hence 1024 bytes for a 3-byte
  // write.
  ASSERT_TRUE(store_.BS_Read(b, &x, 1));
  const Bytes out = dir_.Read("a.dat");
  ASSERT_EQ(out.size(), 1024u);
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(out[2], 7);
}

TEST_P(BlockStoreTest, SameNameInAnyCaseIsTheSameHandle) {
  dir_.Write("Same.DAT", Pattern(100));
  const int h1 = store_.BS_Open(File("Same.DAT"));
  ASSERT_GE(h1, 0);
  store_.BS_Seek(h1, 40);
  const std::string upper = host::AsciiUpper(File("Same.DAT"));
  const int h2 = store_.BS_Open(upper);
  EXPECT_EQ(h2, h1);
  EXPECT_EQ(store_.BS_Pos(h2), 40);  // not reset
  // The name lookup comes before any host call, so creating a file that is already open returns
  // its handle without truncating it.
  EXPECT_EQ(store_.BS_Create(upper), h1);
  EXPECT_EQ(dir_.Read("Same.DAT").size(), 100u);  // not truncated
  ASSERT_TRUE(store_.BS_Close(h1));
  EXPECT_EQ(store_.BS_Find(File("Same.DAT")), -1);
  EXPECT_EQ(store_.BS_Find(upper), -1);
  EXPECT_FALSE(store_.BS_Close(h2));
}

TEST_P(BlockStoreTest, FifteenFilesAtMost) {
  for (int i = 0; i < 15; ++i) EXPECT_EQ(store_.BS_Create(File("f" + std::to_string(i))), i);
  // The search for a free handle fails before the host is asked to create anything, which is why
  // no error box appears.
  EXPECT_EQ(store_.BS_Create(File("f15")), -1);
  EXPECT_TRUE(console_.io_errors.empty());  // no message
  ASSERT_TRUE(store_.BS_Close(4));
  EXPECT_EQ(store_.BS_Create(File("f15")), 4);  // the lowest free handle
}

TEST_P(BlockStoreTest, MissingFileShowsTheErrorBoxAndGivesMinusOne) {
  // The retry in read mode is made just for access-denied and write-protected errors, so a missing
  // file gives one report. The handle entry is filled in after a successful open, so handle 0
  // stays free.
  EXPECT_EQ(store_.BS_Open(File("missing.dat")), -1);
  ASSERT_EQ(console_.io_errors.size(), 1u);
  EXPECT_EQ(console_.io_errors[0].operation, "Reset");
  EXPECT_EQ(console_.io_errors[0].code, host::dos_error::kFileNotFound);
  EXPECT_FALSE(store_.IsOpen(0));
}

TEST_P(BlockStoreTest, ReadOnlyFileCanBeRead) {
  dir_.Write("ro.dat", Pattern(64));
  std::filesystem::permissions(File("ro.dat"), std::filesystem::perms::owner_read);
  // When the read-write open is refused, the store tries again for reading. The close works too,
  // since no buffer is dirty and nothing has to be written.
  const int h = store_.BS_Open(File("ro.dat"));
  ASSERT_GE(h, 0);
  uint8_t buf[4];
  ASSERT_TRUE(store_.BS_Read(h, buf, 4));
  EXPECT_EQ(buf[1], Pattern(64)[1]);
  EXPECT_TRUE(store_.BS_Close(h));
}

TEST_P(BlockStoreTest, PositionsOutsideTheKeyRangeFail) {
  // Keys hold 4096 blocks per file; a position beyond them would reach the
  // blocks of the next handle.
  const int h0 = store_.BS_Create(File("a.dat"));
  const int h1 = store_.BS_Create(File("b.dat"));
  uint8_t v[4] = {1, 2, 3, 4};
  store_.BS_Seek(h1, 0);
  ASSERT_TRUE(store_.BS_Write(h1, v, 4));
  // Block 4096 of handle 0 would have key 4096, the same as block 0 of handle 1, which the write
  // above has just put in the pool. The second position starts in range but ends two bytes past
  // it.
  for (int32_t pos : {4 * 1024 * 1024, 4 * 1024 * 1024 - 2, -1}) {
    SCOPED_TRACE(pos);
    store_.BS_Seek(h0, pos);
    uint8_t got[4] = {};
    EXPECT_FALSE(store_.BS_Read(h0, got, 4));
    EXPECT_FALSE(store_.BS_Write(h0, v, 4));
    EXPECT_EQ(store_.BS_Pos(h0), pos);
  }
  EXPECT_FALSE(store_.BS_Read(14, v, 1));  // a free handle
  EXPECT_FALSE(store_.BS_Read(99, v, 1));
  EXPECT_EQ(store_.BS_Pos(-3), -1);
}

TEST_P(BlockStoreTest, InitRejectsBadCounts) {
  EXPECT_FALSE(store_.BS_Init(0));
  EXPECT_FALSE(store_.BS_Init(400));
  // The count is checked before files are closed or buffers replaced, so a rejected call leaves
  // the pool as it was.
  EXPECT_EQ(store_.BufferCount(), 20);  // unchanged
  EXPECT_TRUE(store_.BS_Init(399));
}

TEST_P(BlockStoreTest, LoadTableClosesOnlyWhatItOpened) {
  dir_.Write("t.dat", Pattern(100));
  uint8_t buf[8];
  ASSERT_TRUE(store_.BS_LoadTable(File("t.dat"), 10, buf, 8));
  EXPECT_EQ(buf[0], Pattern(100)[10]);
  EXPECT_EQ(store_.BS_Find(File("t.dat")), -1);
  const int h = store_.BS_Open(File("t.dat"));
  // Whether to close is decided by looking the name up before opening it. An already open file is
  // kept open, but its position moves, because the table is read through the same handle.
  ASSERT_TRUE(store_.BS_LoadTable(File("t.dat"), 0, buf, 8));
  EXPECT_EQ(store_.BS_Find(File("t.dat")), h);
  EXPECT_FALSE(store_.BS_LoadTable(File("none.dat"), 0, buf, 8));
}

TEST_P(BlockStoreTest, WordsAndLongsAreLittleEndian) {
  const int h = store_.BS_Create(File("w.dat"));
  ASSERT_TRUE(store_.BS_WriteWord(h, 0x1234));
  ASSERT_TRUE(store_.BS_WriteLong(h, 0xA1B2C3D4));
  store_.BS_Seek(h, 0);
  uint16_t w = 0;
  ASSERT_TRUE(store_.BS_ReadWord(h, &w));
  EXPECT_EQ(w, 0x1234);
  ASSERT_TRUE(store_.BS_Close(h));
  const Bytes out = dir_.Read("w.dat");
  // The close writes a whole block, so the file is longer than the six bytes stored.
  ASSERT_GE(out.size(), 6u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), (Bytes{0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1}));
}

INSTANTIATE_TEST_SUITE_P(Editions, BlockStoreTest,
                         ::testing::Values(console::Edition::kVep, console::Edition::kZub),
                         [](const auto& info) {
                           return info.param == console::Edition::kVep ? "Vep" : "Zub";
                         });

// The editions differ when a buffer cannot be written.
class BlockStoreWriteFailure : public ::testing::Test {
 protected:
  testsupport::TempDir dir_;
  // The edition is fixed when a store is built, so each test here builds its own.
  testsupport::FaultDos dos_;  // its disk filled by the write-failure tests
  host::Runtime runtime_;
  testsupport::RecordingConsole console_;
};

TEST_F(BlockStoreWriteFailure, VepCloseReturnsFalseAndKeepsTheFileOpen) {
  runtime_.CaptureOutput(true);
  BlockStore store(console::Edition::kVep, dos_, runtime_, console_);
  ASSERT_TRUE(store.BS_Init(BlockStore::kBlockBuffers));
  const int h = store.BS_Create(dir_.File("r.dat"));
  const uint8_t v[2] = {42, 43};
  ASSERT_TRUE(store.BS_Write(h, v, 2));
  dos_.FillDisk();
  // The close marks the position invalid while it flushes and restores it on failure. The buffer
  // keeps its key and stays dirty, so the second close can write it.
  EXPECT_FALSE(store.BS_Close(h));
  EXPECT_TRUE(store.IsOpen(h));
  ASSERT_EQ(console_.io_errors.size(), 1u);
  EXPECT_EQ(console_.io_errors[0].operation, "BlockWrite");
  EXPECT_EQ(console_.io_errors[0].code, host::dos_error::kDiskWrite);
  // Once the disk has room again, nothing was lost.
  dos_.DiskRoomAgain();
  ASSERT_TRUE(store.BS_Close(h));
  const Bytes out = dir_.Read("r.dat");
  ASSERT_EQ(out.size(), 1024u);
  EXPECT_EQ(out[0], 42);
  EXPECT_EQ(out[1], 43);
}

TEST_F(BlockStoreWriteFailure, VepFailedEvictionFailsTheRequestAndKeepsTheBlock) {
  runtime_.CaptureOutput(true);
  BlockStore store(console::Edition::kVep, dos_, runtime_, console_);
  ASSERT_TRUE(store.BS_Init(1));
  const int h = store.BS_Create(dir_.File("r.dat"));
  const uint8_t v = 7;
  ASSERT_TRUE(store.BS_Write(h, &v, 1));
  dos_.FillDisk();
  store.BS_Seek(h, 1024);
  uint8_t x;
  // Block 1 needs the only buffer, whose dirty block 0 cannot be written. The request gives up
  // before the buffer's key is replaced, so the unsaved byte stays in the pool.
  EXPECT_FALSE(store.BS_Read(h, &x, 1));
  EXPECT_EQ(store.BS_Pos(h), 1024);  // not advanced
  EXPECT_EQ(store.SlotKey(0), h * 4096);
  EXPECT_TRUE(store.SlotDirty(0));
}

TEST_F(BlockStoreWriteFailure, ZubWriteFailureIsARunTimeError) {
  runtime_.CaptureOutput(true);
  BlockStore store(console::Edition::kZub, dos_, runtime_, console_);
  ASSERT_TRUE(store.BS_Init(BlockStore::kBlockBuffers));
  const int h = store.BS_Create(dir_.File("r.dat"));
  const uint8_t v = 1;
  ASSERT_TRUE(store.BS_Write(h, &v, 1));
  dos_.FillDisk();
  try {
    // The run-time error leaves the close as an exception, before the error box would be reported,
    // so the console list stays empty.
    store.BS_Close(h);
    FAIL() << "no run-time error";
  } catch (const host::ProgramExit& e) {
    EXPECT_EQ(e.code, host::dos_error::kDiskWrite);
  }
  EXPECT_NE(runtime_.captured_stdout().find("Runtime error 101"), std::string::npos);
  EXPECT_TRUE(console_.io_errors.empty());
}

}  // namespace
}  // namespace taxdata
