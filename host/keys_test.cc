/*
 * Checks the key words of single characters, and how scripted keys pass from the script to the
 * buffer. A script key moves only when a call needs one and the buffer is empty, so the order of
 * calls decides what DiscardPending removes.
 */
#include "host/keys.h"

#include <gtest/gtest.h>

#include "host/runtime.h"

namespace host {
namespace {

TEST(KeyWordForChar, UsScanCodes) {
  const struct {
    uint8_t c;
    uint16_t word;
  } cases[] = {
      {'a', 0x1E61}, {'A', 0x1E41}, {'z', 0x2C7A}, {'q', 0x1071}, {'m', 0x326D}, {'0', 0x0B30},
      {'1', 0x0231}, {'9', 0x0A39}, {' ', 0x3920}, {'.', 0x342E}, {'\\', 0x2B5C}, {':', 0x273A},
      {'-', 0x0C2D}, {'=', 0x0D3D}, {'~', 0x297E}, {'?', 0x353F}, {0x0D, 0x1C0D}, {0x1B, 0x011B},
      {0x08, 0x0E08}, {0x09, 0x0F09}, {0x14, 0x1414}, {0x15, 0x1615}, {0x84, 0x0084},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyWordForChar(c.c), c.word) << c.c;
}

TEST(ScriptedKeys, ScriptedKeysArriveOnlyWhenAwaited) {
  ScriptedKeys keys;
  keys.PushText("ab");
  keys.Push(0x011B);
  keys.DiscardPending();  // nothing typed yet: nothing lost
  EXPECT_EQ(keys.Remaining(), 3u);
  // This poll moves 'a' into the buffer, so the discard below loses it and 'b' comes next.
  EXPECT_TRUE(keys.KeyPressed());
  keys.DiscardPending();  // ...but a key that was waiting is discarded
  EXPECT_EQ(keys.PeekKey().word, 0x3062);
  EXPECT_EQ(keys.ReadKey().word, 0x3062);
  EXPECT_EQ(keys.ReadKey().word, 0x011B);
}

TEST(ScriptedKeys, TypeAheadIsInTheBufferAtOnce) {
  ScriptedKeys keys;
  keys.Push(0x1C0D);
  keys.TypeAhead(0x1E61, 0x02);
  Key k = keys.ReadKey();
  // The later key comes first, because the script is not touched while the buffer holds a key.
  EXPECT_EQ(k.word, 0x1E61);
  EXPECT_EQ(k.flags, 0x02);
  keys.TypeAhead(0x3062);
  keys.DiscardPending();
  EXPECT_EQ(keys.ReadKey().word, 0x1C0D);
}

TEST(ScriptedKeys, RunningOutStopsInsteadOfHanging) {
  ScriptedKeys keys;
  EXPECT_THROW(keys.ReadKey(), ProgramExit);
  EXPECT_THROW(keys.PeekKey(), ProgramExit);
  // KeyPressed answers false 10000 times and throws on the next call.
  EXPECT_THROW(
      {
        while (!keys.KeyPressed()) {
        }
      },
      ProgramExit);
}

}  // namespace
}  // namespace host
