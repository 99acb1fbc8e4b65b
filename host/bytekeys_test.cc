/*
 * Feeds byte scripts through a pipe into ByteKeys and checks the key words that come out, with the
 * scan code in the high byte and the character in the low one. Each test builds its reader on the
 * pipe's read end, writes bytes, and mostly closes the write end so that the reader meets end of
 * input. The later tests check how running dry ends the program: a ProgramExit, and a message in
 * the captured standard error.
 */
#include "host/bytekeys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "host/display.h"
#include "host/runtime.h"

namespace host {
namespace {

// A pipe standing in for standard input without a terminal.
class PipeInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe(fds_), 0);
    runtime_.CaptureOutput(true);
  }
  void TearDown() override {
    ::close(fds_[0]);
    // EndInput leaves -1 here; closing the old number again could hit a descriptor opened since.
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  void Type(const std::string& bytes) {
    // The scripts are a few bytes, so they fit in the pipe's buffer and the write returns before
    // anything reads.
    ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void EndInput() {
    ::close(fds_[1]);
    fds_[1] = -1;
  }
  int fds_[2] = {-1, -1};
  Runtime runtime_;
};

TEST_F(PipeInput, ScriptedBytesBecomeKeys) {
  ByteKeys keys(fds_[0], ByteKeys::Mode::kHeadless, runtime_, nullptr);
  Type("y\x1b[18~\r\x1bOM\x14");
  EndInput();
  EXPECT_TRUE(keys.KeyPressed());
  EXPECT_EQ(keys.PeekKey().word, 0x1579);
  // The same word as the peek before it: PeekKey leaves the key in place, and only ReadKey takes
  // it.
  EXPECT_EQ(keys.ReadKey().word, 0x1579);
  EXPECT_EQ(keys.ReadKey().word, 0x4100);
  EXPECT_EQ(keys.ReadKey().word, 0x1C0D);
  EXPECT_EQ(keys.ReadKey().word, 0xE00D);
  Key ctrl_t = keys.ReadKey();
  EXPECT_EQ(ctrl_t.word, 0x1414);
  EXPECT_EQ(ctrl_t.flags, 0x04);
}

TEST_F(PipeInput, LoneEscAtTheEndOfInputIsEsc) {
  ByteKeys keys(fds_[0], ByteKeys::Mode::kHeadless, runtime_, nullptr);
  Type("\x1b");
  EndInput();
  EXPECT_EQ(keys.ReadKey().word, 0x011B);
}

TEST_F(PipeInput, LoneEscFollowedByAPauseIsEsc) {
  ByteKeys keys(fds_[0], ByteKeys::Mode::kHeadless, runtime_, nullptr);
  Type("\x1b");  // the input stays open: the escape timeout decides
  EXPECT_EQ(keys.ReadKey().word, 0x011B);
}

TEST_F(PipeInput, HeadlessDiscardKeepsTheScript) {
  ByteKeys keys(fds_[0], ByteKeys::Mode::kHeadless, runtime_, nullptr);
  Type("ab");
  EndInput();
  EXPECT_TRUE(keys.KeyPressed());
  keys.DiscardPending();
  EXPECT_EQ(keys.ReadKey().word, 0x1E61);
  EXPECT_EQ(keys.ReadKey().word, 0x3062);
}

TEST_F(PipeInput, EndOfInputWhileAKeyIsAwaitedStopsWithExitCode1) {
  ByteKeys keys(fds_[0], ByteKeys::Mode::kHeadless, runtime_, nullptr);
  Type("a");
  EndInput();
  // Input has already ended, yet the buffered key is still delivered; only the next read stops the
  // program.
  EXPECT_EQ(keys.ReadKey().word, 0x1E61);
  try {
    keys.ReadKey();
    FAIL();
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(runtime_.captured_stderr(), "no keyboard input left\n");
}

TEST_F(PipeInput, EndOfInputNamesWhatWasWaiting) {
  ByteKeys keys(fds_[0], ByteKeys::Mode::kHeadless, runtime_, nullptr);
  EndInput();
  keys.SetWaitingFor("Enter the Target drive or directory path where your");
  EXPECT_THROW(keys.ReadKey(), ProgramExit);
  EXPECT_EQ(runtime_.captured_stderr(),
            "no keyboard input left at: Enter the Target drive or directory path where your\n");
}

TEST_F(PipeInput, WaitLoopOnKeyPressedAtTheEndStopsInsteadOfSpinning) {
  ByteKeys keys(fds_[0], ByteKeys::Mode::kHeadless, runtime_, nullptr);
  EndInput();
  EXPECT_FALSE(keys.KeyPressed());  // one look is an answer, not a stop
  try {
    // Only the exception leaves this loop; a KeyPressed that kept answering false would hang the
    // test.
    while (!keys.KeyPressed()) {
    }
    FAIL();
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(runtime_.captured_stderr(), "no keyboard input left\n");
}

TEST_F(PipeInput, TerminalModeDiscardsTypeAheadAndFlushesBeforeWaiting) {
  // Declared before keys, which holds its address, so it is destroyed after it.
  struct CountingDisplay : NullDisplay {
    int flushes = 0;
    void Flush() override { ++flushes; }
  } display;
  ByteKeys keys(fds_[0], ByteKeys::Mode::kTerminal, runtime_, &display);
  Type("abc");
  EXPECT_TRUE(keys.KeyPressed());
  keys.DiscardPending();
  EXPECT_EQ(display.flushes, 0);
  Type("d");
  // The first key is d, 0x64, so a, b and c are gone, unlike in headless mode.
  EXPECT_EQ(keys.ReadKey().word, 0x2064);
  Type("e");
  EndInput();
  EXPECT_EQ(keys.ReadKey().word, 0x1265);
  EXPECT_THROW(keys.ReadKey(), ProgramExit);
  // A lower bound, since the exact number of flushes is left open.
  EXPECT_GE(display.flushes, 1);
}

}  // namespace
}  // namespace host
