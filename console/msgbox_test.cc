/*
 * Draws real boxes on an in-memory screen and compares characters, attributes and answers with
 * positions worked out by hand. Boxes without a prompt stay open and are read straight from the
 * screen. Boxes with a prompt are closed before MessageBox returns, so their look is taken from
 * the shots kept by the test keys. The fixture runs the ZUB edition, and a derived one repeats the
 * parts where the VEP edition differs.
 */
#include "console/msgbox.h"

#include <gtest/gtest.h>

#include "testsupport/keys.h"

namespace console {
namespace {

const std::string kFill(1, '\xCD');
std::string Fill(int n) { return std::string(n, '\xCD'); }

// Members are built in the order declared: the screen comes before the keys and the video that
// refer to it, and the boxes come last because they take all the others.
class MessageBoxTest : public ::testing::Test {
 protected:
  explicit MessageBoxTest(Edition edition = Edition::kZub)
      : attributes(edition, true), boxes(video, keyboard, attributes, edition) {
    runtime.CaptureOutput(true);
    // Dots fill the background so that blanks drawn by a box differ from cells it never touched.
    for (int y = 0; y < 25; ++y) video.FillRect('.', 0x07, 0, y, 80, 1);
  }
  // Copies characters and attributes, two bytes for each cell, so that a comparison also catches a
  // wrong colour.
  std::vector<uint8_t> Cells() const {
    return std::vector<uint8_t>(screen.data(), screen.data() + 2 * host::Screen::kCells);
  }
  std::string Row(int x, int y, int n) const { return screen.RowText(y).substr(x, n); }

  host::Screen screen;
  host::Runtime runtime;
  testsupport::TestKeys keys{screen};
  Video video{screen, runtime};
  Keyboard keyboard{keys};
  Attributes attributes;
  MessageBoxes boxes;
};

TEST(MessageBoxText, FirstTextLineIsWhatAScriptIsAskedFor) {
  const struct {
    const char* message;
    const char* first;
  } cases[] = {
      // The title is not a text line; markup, alignment and blanks go.
      {"|~C Warning ~A \\The Vep data file, 12345678.1PR already exists in your \\target.",
       "The Vep data file, 12345678.1PR already exists in your"},
      {" \\    Transfer Aborted !!", "Transfer Aborted !!"},
      {" Error \\ \\|~C  ~A\\ There are no Vantrel Data Files\\ in the Source", "There are no Vantrel Data Files"},
      {"~~A tilde", "~A tilde"},  // no text line: the title, as shown
      {"|~C Pause ~A\\ \\", "Pause"},
  };
  // The third message has a line holding only markup and blanks, which is passed over for the line
  // after it.
  for (const auto& c : cases) {
    EXPECT_EQ(MessageBoxes::FirstTextLine(c.message), c.first) << c.message;
  }
}

TEST_F(MessageBoxTest, ClosingBoxWithoutTitleStaysOpen) {
  // The 0 comes from the return before the wait; no key is scripted here.
  EXPECT_EQ(boxes.MessageBox(" \\    Transfer Aborted !!", PromptKind::kNone, kColourClosing), 0);
  EXPECT_EQ(video.WindowCount(), 1);
  // Width 24 (23 rounded up), left column 26, top row 12, 3 rows high.
  EXPECT_EQ(screen.Char(25, 11), kFrameTopLeft);
  EXPECT_EQ(Row(26, 11, 26), Fill(26));  // no title on the border
  EXPECT_EQ(screen.Char(52, 11), kFrameTopRight);
  EXPECT_EQ(screen.Char(25, 15), kFrameBottomLeft);
  EXPECT_EQ(Row(26, 12, 26), std::string(26, ' '));
  EXPECT_EQ(Row(26, 13, 26), "     Transfer Aborted !!  ");
  EXPECT_EQ(Row(26, 14, 26), std::string(26, ' '));
  EXPECT_EQ(screen.Attr(30, 13), 0x5F);  // colour kind 0: group 4
  video.CloseWindow();
}

TEST_F(MessageBoxTest, ErrorBoxGeometry) {
  std::vector<uint8_t> before = Cells();
  keys.PushText("q");
  const char* message = "|~C \xFE\xFE\xFE Error \xFE\xFE\xFE ~A\\|Path Not Found";
  // The lower-case q comes back upper-cased, since any key is accepted but the answer is still
  // converted.
  EXPECT_EQ(boxes.MessageBox(message, PromptKind::kAnyKey, kColourError), 'Q');
  // Stops here if there is no shot, because the checks below read shot 0.
  ASSERT_EQ(keys.shots().size(), 1u);
  // Placement width 22 gives left column 27; the prompt widens the text to 28.
  EXPECT_EQ(keys.shot(0).Char(26, 11), kFrameTopLeft);
  EXPECT_EQ(keys.shot(0).Char(57, 11), kFrameTopRight);
  EXPECT_EQ(keys.shot(0).Char(26, 13), kFrameVertical);
  EXPECT_EQ(keys.shot(0).Char(57, 15), kFrameBottomRight);
  // The title shows 15 characters in a width of 28, so 13 fills are split 6 and 7, the odd one on
  // the right. The border column at each side makes that 7 and 8.
  EXPECT_EQ(keys.shot(0).Text(27, 11, 30),
            Fill(7) + " \xFE\xFE\xFE Error \xFE\xFE\xFE " + Fill(8));
  EXPECT_EQ(keys.shot(0).Attr(33, 11), 0x4F);  // fill in attribute A of group 5
  EXPECT_EQ(keys.shot(0).Attr(34, 11), 0xE0);  // title in attribute C
  EXPECT_EQ(keys.shot(0).Attr(49, 11), 0x4F);
  EXPECT_EQ(keys.shot(0).Text(28, 13, 28), "       Path Not Found       ");
  // The prompt shows 27 characters, but its "|" is counted too when measuring, hence the width of
  // 28 and the one extra fill on the right.
  EXPECT_EQ(keys.shot(0).Text(27, 15, 30), kFill + " Press Any Key to Continue " + Fill(2));
  EXPECT_EQ(keys.shot(0).Attr(28, 15), 0xE0);
  // Closed again: the screen is back, the cursor stays hidden.
  EXPECT_EQ(Cells(), before);
  // The window count and the cell comparison together show that the box was removed and the
  // background restored.
  EXPECT_EQ(video.WindowCount(), 0);
  EXPECT_EQ(screen.cursor_shape, host::Screen::kCursorHidden);
}

TEST_F(MessageBoxTest, SixLinesStartAtRowNine) {
  boxes.MessageBox("T\\1\\2\\3\\4\\5\\6", PromptKind::kNone, kColourError);
  // The least width 21 is rounded up to 22, and half of it is taken from 38.
  int x = 38 - 11;
  EXPECT_EQ(screen.Char(x - 1, 8), kFrameTopLeft);
  EXPECT_EQ(screen.Char(x + 1, 8), 'T');
  EXPECT_EQ(screen.Char(x + 1, 9 + 6), '6');
  // With n = 6 the top interior row is 12 - 3 = 9 and the bottom border lies n + 2 rows below it,
  // at 17.
  EXPECT_EQ(screen.Char(x - 1, 9 + 8), kFrameBottomLeft);
}

TEST_F(MessageBoxTest, AlignmentMarkupAndBlanks) {
  boxes.MessageBox(" \\>right\\|mid\\left_with_blank\\~Bb", PromptKind::kNone, kColourError);
  // n = 4: width 22, left column 27, top row 10.
  EXPECT_EQ(Row(28, 11, 22), std::string(17, ' ') + "right");
  // Centring 3 characters in 22 leaves 19 blanks, 9 before and 10 after.
  EXPECT_EQ(Row(28, 12, 22), std::string(9, ' ') + "mid" + std::string(10, ' '));
  EXPECT_EQ(Row(28, 13, 22), "left with blank" + std::string(7, ' '));
  EXPECT_EQ(Row(28, 14, 1), "b");
  EXPECT_EQ(screen.Attr(28, 14), 0x3F);
}

TEST_F(MessageBoxTest, EmptyPiecesAreSkipped) {
  boxes.MessageBox("T\\a\\\\b", PromptKind::kNone, kColourError);  // n = 3, one empty piece
  // The box keeps its height for three lines although two words exist, so b moves up and the last
  // row stays blank.
  int y = 12 - 1;
  EXPECT_EQ(Row(28, y + 1, 1), "a");
  EXPECT_EQ(Row(28, y + 2, 1), "b");
  EXPECT_EQ(Row(28, y + 3, 22), std::string(22, ' '));
}

TEST_F(MessageBoxTest, TypeAheadNeverAnswers) {
  // The typed-ahead y is dropped when the box opens. If it were kept, the answer would be 'Y' and
  // the scripted n would remain.
  keys.TypeAhead(host::KeyWordForChar('y'));
  keys.PushText("n");
  EXPECT_EQ(boxes.MessageBox(" \\Sure?", PromptKind::kYesNo, kColourError), 'N');
  EXPECT_EQ(keys.Remaining(), 0u);
}

TEST_F(MessageBoxTest, AcceptedKeysByPromptKind) {
  struct Case {
    const char* name;
    PromptKind kind;
    std::vector<uint16_t> script;
    uint8_t answer;
  } cases[] = {
      {"yes-no ignores others", PromptKind::kYesNo, {0x1E61, 0x1C0D, 0x011B, 0x3B00, 0x1579}, 'Y'},
      {"yes-no lower n", PromptKind::kYesNo, {0x316E}, 'N'},
      {"continue ignores letters", PromptKind::kContinue, {0x1E61, 0x1559, 0x1C0D}, 0x0D},
      {"continue keypad Enter", PromptKind::kContinue, {0xE00D}, 0x0D},
      {"continue Esc", PromptKind::kContinue, {0x1E61, 0x011B}, 0x1B},
      {"any key", PromptKind::kAnyKey, {0x3B00}, 0},
      {"any key upper-cased", PromptKind::kAnyKey, {0x1E61}, 'A'},
      {"help F1 or Esc", PromptKind::kHelp, {0x1C0D, 0x3B00}, 0},
  };
  // The accepted key stands last in each script, so an empty script afterwards shows that the
  // earlier keys were refused and read past.
  for (const Case& c : cases) {
    host::ScriptedKeys script;
    for (uint16_t w : c.script) script.Push(w);
    Keyboard kb(script);
    MessageBoxes mb(video, kb, attributes, Edition::kZub);
    EXPECT_EQ(mb.MessageBox(" \\Question", c.kind, kColourError), c.answer) << c.name;
    EXPECT_EQ(script.Remaining(), 0u) << c.name;
    EXPECT_EQ(video.WindowCount(), 0) << c.name;
  }
}

TEST_F(MessageBoxTest, ColourKindsReadTheActiveTable) {
  boxes.MessageBox(" \\x", PromptKind::kNone, kColourNotice);
  EXPECT_EQ(screen.Attr(30, 12), 0xB1);  // ZUB group 6
  video.CloseWindow();
  AttributeTable t = attributes.active();
  // A group holds four attributes, so this index is the group's first one, the colour used for
  // text without markup.
  t[4 * kGroupNotice] = 0x2A;
  attributes.SetActiveAttributes(t);
  boxes.MessageBox(" \\x", PromptKind::kNone, kColourNotice);
  EXPECT_EQ(screen.Attr(30, 12), 0x2A);  // the next box takes the change
  video.CloseWindow();
}

TEST_F(MessageBoxTest, LongOverwriteQuestionIsShownWhole) {
  // The piece holding one blank keeps its row, because the blank turns into "_" and counts as a
  // word, unlike an empty piece. That gives six text lines.
  std::string message = "|~C Warning ~A \\The Vep data file, ABCDEFGH.1PR already exists in your \\" +
                        std::string("target directory. ") + "Do you wish to override it ? \\" +
                        " \\" + "            Press Y to override this return only\\" +
                        "            Press N if you do not wish to override \\" +
                        "            Press A to override all returns";
  // Guards the test itself: a shorter message would not exercise text beyond 255 characters.
  ASSERT_GT(message.size(), 255u);
  boxes.MessageBox(message, PromptKind::kNone, kColourError);
  int y = 12 - 3;
  EXPECT_NE(screen.RowText(y + 6).find("Press A to override all returns"), std::string::npos);
  EXPECT_NE(screen.RowText(y + 1).find("The Vep data file, ABCDEFGH.1PR already exists"),
            std::string::npos);
  video.CloseWindow();
}

TEST_F(MessageBoxTest, TooManyLinesStopWithTheRowError) {
  std::string message = "T";
  // Thirty lines put the top interior row at 12 - 15 = -3 and the bottom border at row 29, beyond
  // the last row, 24.
  for (int i = 0; i < 30; ++i) message += "\\x";
  try {
    boxes.MessageBox(message, PromptKind::kNone, kColourError);
    FAIL() << "no stop";
  } catch (const host::ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(runtime.captured_stdout(), "Argh! Y-Coord (25) too big in VideoU!\n");
}

TEST_F(MessageBoxTest, WideLineRunsPastTheBorder) {
  std::string line(76, 'w');
  boxes.MessageBox(" \\" + line, PromptKind::kNone, kColourError);
  // Width is held at 74: left column 1, the frame at column 77, the line runs on.
  EXPECT_EQ(screen.Char(0, 11), kFrameTopLeft);
  EXPECT_EQ(screen.Char(77, 11), kFrameTopRight);
  // The text starts at column 2, so its 76 characters end at column 77 and replace the right
  // border on that row.
  EXPECT_EQ(Row(2, 13, 76), line);
  video.CloseWindow();
}

TEST(AlignLineTest, Cases) {
  struct Case {
    std::string in;
    int width;
    std::string out;
  } cases[] = {
      {">ab", 5, "...ab"},
      {"|ab", 5, ".ab.."},
      {"ab", 5, "ab"},
      {"|~Cab~A", 5, ".~Cab~A.."},
      {">abcdef", 3, "abcdef"},
      {"", 4, ""},
  };
  // Text wider than the width loses its mark but is not cut, as ">abcdef" in width 3 shows.
  for (const Case& c : cases) {
    std::string s = c.in;
    MessageBoxes::AlignLine(s, '.', c.width);
    EXPECT_EQ(s, c.out) << c.in;
  }
  auto lines = [](int i) { return i == 0 ? std::string(" ") : std::string("abc"); };
  // Three visible characters are below the minimum, so 21 is returned; rounding to an even width
  // is left to the callers.
  EXPECT_EQ(MessageBoxes::BoxLineWidth(lines, 3), 21);
}

class VepMessageBoxTest : public MessageBoxTest {
 protected:
  VepMessageBoxTest() : MessageBoxTest(Edition::kVep) {}
};

// The same message as in the ZUB geometry test, so that only the edition accounts for the narrower
// frame.
TEST_F(VepMessageBoxTest, PromptDoesNotWidenTheBox) {
  keys.PushText("z");
  EXPECT_EQ(boxes.MessageBox("|~C \xFE\xFE\xFE Error \xFE\xFE\xFE ~A\\|Path Not Found",
                             PromptKind::kAnyKey, kColourError),
            'Z');
  // Width 22: frame columns 26 and 51; the prompt runs over the right border.
  EXPECT_EQ(keys.shot(0).Char(26, 11), kFrameTopLeft);
  EXPECT_EQ(keys.shot(0).Char(51, 11), kFrameTopRight);
  // The 27 characters start at column 28 and end at 54, past the frame column 51.
  EXPECT_EQ(keys.shot(0).Text(28, 15, 27), " Press Any Key to Continue ");
  EXPECT_EQ(keys.shot(0).Text(28, 13, 22), "    Path Not Found    ");
}

TEST_F(VepMessageBoxTest, ColourKindOneAndNoHelpKind) {
  boxes.MessageBox(" \\x", PromptKind::kNone, kColourNotice);
  EXPECT_EQ(screen.Attr(30, 12), 0x1F);  // VEP group 6
  video.CloseWindow();
  // An empty prompt makes ShowBox skip the bottom border text for this kind.
  EXPECT_EQ(boxes.PromptText(PromptKind::kHelp), "");
}

}  // namespace
}  // namespace console
