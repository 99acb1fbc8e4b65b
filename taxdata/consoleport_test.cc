/*
 * Checks ConsolePort against real console units driven by scripted keys: a box that waits takes
 * one pushed key and leaves one shot, so the two counts tell which reports were shown. One test
 * calls the port directly, the other reaches it through a BlockStore that fails to open a file.
 */
#include "taxdata/consoleport.h"

#include <gtest/gtest.h>

#include "taxdata/blockstore.h"
#include "taxdata/returnstore.h"
#include "testsupport/keys.h"
#include "testsupport/tempdir.h"

namespace taxdata {
namespace {

// The port hands each report to the console unit that shows it.
class ConsolePortTest : public ::testing::Test {
 protected:
  // Declaration order is construction order: later units take references to earlier ones, so
  // reordering would pass objects not yet built.
  host::Screen screen;
  host::Runtime runtime;
  testsupport::TestKeys keys{screen};
  console::Video video{screen, runtime};
  console::Keyboard keyboard{keys};
  console::Attributes attributes{console::Edition::kVep, true};
  console::PauseDevice pause{video, keyboard};
  console::StatusLine status{video, attributes};
  console::MessageBoxes boxes{video, keyboard, attributes, console::Edition::kVep};
  host::Dos dos;
  console::FileOps files{dos, boxes};
  ConsolePort port{files, pause, boxes, status, nullptr};
};

TEST_F(ConsolePortTest, ReportsReachTheirBoxesAndTheStatusLine) {
  // One key for each of the three waits below: the pause, the I/O error box and the message box.
  keys.PushText("abc");
  port.Pause("Field index not found in RecalcU");
  ASSERT_EQ(keys.shots().size(), 1u);
  EXPECT_EQ(pause.buffer(), "");
  port.ReportIoError("Reset", "C:\\X\\Y.DAT", 2);
  port.MessageBox(ReturnStore::kNotCompatibleText, 3, 2);
  EXPECT_EQ(keys.shots().size(), 3u);
  EXPECT_EQ(keys.Remaining(), 0u);
  port.ShowCalculating();
  EXPECT_EQ(status.line().substr(67, 11), "Calculating");
  EXPECT_FALSE(port.CalcIndicatorOn());
}

TEST_F(ConsolePortTest, UnitsReportThroughThePort) {
  testsupport::TempDir dir;
  runtime.CaptureOutput(true);
  BlockStore store(console::Edition::kVep, dos, runtime, port);
  ASSERT_TRUE(store.BS_Init(BlockStore::kBlockBuffers));
  keys.PushText("k");
  EXPECT_EQ(store.BS_Open(dir.File("missing.pr0")), -1);
  ASSERT_EQ(keys.shots().size(), 1u);  // the I/O error box waited for its key
}

}  // namespace
}  // namespace taxdata
