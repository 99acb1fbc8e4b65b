#include "launcher/launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/ascii.h"
#include "host/display.h"
#include "host/dos.h"
#include "host/keys.h"
#include "host/platform.h"
#include "host/runtime.h"
#include "host/screen.h"
#include "console/strings.h"
#include "handover/transferfmt.h"
#include "testsupport/faultdos.h"
#include "testsupport/keys.h"
#include "testsupport/tempdir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kEnter = 0x1C0D, kEsc = 0x011B, kCtrlDel = 0x9300;
constexpr uint8_t kCtrlFlag = 0x04;

// A fresh current directory with a ZUB program folder, a source folder of
// returns, a target folder and an empty target folder.
class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    dir_ = tmp_.path();
    fs::create_directories(dir_ + "/prog");
    fs::create_directories(dir_ + "/src");
    fs::create_directories(dir_ + "/tgt");
    fs::create_directories(dir_ + "/empty");
    for (const char* n : {"12345678.1US", "12345678.2us", "ABCDEFGH.1US"}) Touch("src/" + std::string(n));
    Touch("src/12345678.1AS");
    Touch("src/README.TXT");
    runtime_.CaptureOutput(true);
    dos_.HideEnvironment();
    dos_.SetOwnProgramPath("./transfer");
  }

  static void Touch(const std::string& path, const std::string& content = "x") {
    testsupport::WriteFile(path, content);
  }
  void MakeNextProgram() {
    Touch("Zub2Asc", "#!/bin/sh\nexit 0\n");
    ::chmod("Zub2Asc", 0755);
  }

  // Types a directory into a prompt: clear the field, type, Enter.
  void TypeDirectory(const std::string& text) {
    keys_.Push(kCtrlDel, kCtrlFlag);
    keys_.PushText(text.c_str());
    keys_.Push(kEnter);
  }
  void Key(uint16_t word, uint8_t flags = 0) { keys_.Push(word, flags); }
  void Char(char c) { keys_.Push(host::KeyWordForChar(static_cast<uint8_t>(c))); }

  // Runs the program to its end, exit actions included; the exit code.
  int RunProgram() {
    program_.emplace(platform_);
    int code = 0;
    try {
      program_->Run();
    } catch (const host::ProgramExit& e) {
      code = e.code;
    }
    runtime_.RunExitActions();
    return code;
  }
  Launcher& launcher() {
    if (!program_) program_.emplace(platform_);
    return *program_;
  }
  std::string Stdout() const { return runtime_.captured_stdout(); }
  bool ListExists() const { return fs::exists("Transfer.ssn"); }
  std::string ScreenText() const {
    std::string s;
    for (int y = 0; y < host::Screen::kRows; ++y) s += screen_.RowText(y) + "\n";
    return s;
  }
  void RunWithFreeSpace(int64_t free, bool enough);
  static std::string Backslashed(std::string s) {
    for (char& c : s)
      if (c == '/') c = '\\';
    return s;
  }

  testsupport::TempDir tmp_{"zv_l", testsupport::TempDir::Cwd::kEnter};
  std::string dir_;
  host::Screen screen_;
  host::NullDisplay display_;
  // Actions run when a key is read look at the screen while a box waits,
  // or type a key ahead.
  testsupport::TestKeys keys_;
  // The host's files, with a settable free space, no PATH and an own
  // program directory that holds nothing (the program runs from the
  // current directory, where the tests put the next phase), and a record
  // of the directory searches.
  testsupport::FaultDos dos_;
  host::Runtime runtime_;
  host::Platform platform_{screen_, display_, keys_, dos_, runtime_, {}};
  std::optional<Launcher> program_;
};

TEST_F(LauncherTest, TransfersEveryReturnAndHandsOverToPhaseTwo) {
  MakeNextProgram();
  Touch("tgt/12345678.1PR");
  TypeDirectory(dir_ + "/prog");
  TypeDirectory(dir_ + "/src");
  TypeDirectory(dir_ + "/tgt");
  Char('y');  // overwrite 12345678.1PR
  EXPECT_EQ(RunProgram(), 0);

  EXPECT_EQ(testsupport::ReadFile("Transfer.ssn"), "12345678.1US\r\n12345678.2US\r\nABCDEFGH.1US\r\n");
  const std::string p = host::AsciiUpper(dir_);
  EXPECT_EQ(runtime_.chain_parameter(), p + "/PROG\\," + p + "/SRC\\," + p + "/TGT\\");
  EXPECT_NE(runtime_.chain_program().find("Zub2Asc"), std::string::npos);
  EXPECT_EQ(Stdout(), std::string(kLoadingLine) + "\n");
  EXPECT_EQ(program_->video().WindowCount(), 0);
}

TEST_F(LauncherTest, ScreenShowsBackgroundTitleAndPromptsAndIsRestoredAtTheEnd) {
  std::vector<std::string> rows;
  keys_.OnRead(kEsc, [&] {
    for (int y = 0; y < host::Screen::kRows; ++y) rows.push_back(screen_.RowText(y));
  });
  Key(kEsc);    // at the program prompt
  Key(kEnter);  // closes the "Transfer Aborted" box
  host::Screen before;
  EXPECT_EQ(RunProgram(), 0);

  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], "\xD5" + std::string(77, '\xCD') + "\xB8" + " ");
  EXPECT_EQ(rows[2].substr(0, 79), "\xB3 " + console::CentreCopy(kTitle, 76) + "\xB3");
  EXPECT_EQ(rows[4].substr(0, 79), "\xD4" + std::string(77, '\xCD') + "\xBE");
  EXPECT_EQ(rows[7].substr(10, 44), "Enter the drive or directory path where your");
  EXPECT_EQ(rows[8].substr(10, 31), "ZUB Program files are located :");
  // The default is the current directory, shown upper-cased.
  const std::string def = host::AsciiUpper("C:" + Backslashed(dir_) + "\\");
  EXPECT_EQ(rows[10].substr(11, 53), def + std::string(53 - def.size(), ' '));
  // At the end every window is closed: the screen is as it was.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(screen_.data()), 2 * host::Screen::kCells),
            std::string(reinterpret_cast<const char*>(before.data()), 2 * host::Screen::kCells));
  EXPECT_FALSE(ListExists());
  EXPECT_EQ(Stdout(), "");
}

TEST_F(LauncherTest, DisplaySwitchesApplyAfterTheBackgroundIsDrawn) {
  struct Case {
    std::vector<std::string> args;
    bool colour_screen;
    uint8_t background, title;
  };
  const Case cases[] = {
      {{}, true, 0x1F, 0x1F},
      {{"mono"}, true, 0x1F, 0x0F},
      {{"/cm"}, true, 0x1F, 0x0F},
      {{"/CC"}, false, 0x0F, 0x1F},
      {{"ega", "Mono"}, false, 0x0F, 0x1F},  // a colour switch wins
  };
  for (const Case& c : cases) {
    program_.reset();
    screen_.colour = c.colour_screen;
    platform_.args = c.args;
    uint8_t background = 0, title = 0;
    keys_.OnRead(kEsc, [&] {
      background = screen_.Attr(0, 15);
      title = screen_.Attr(2, 1);
    });
    Key(kEsc);
    Key(kEnter);
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(background, c.background) << c.args.size() << c.colour_screen;
    EXPECT_EQ(title, c.title) << c.args.size() << c.colour_screen;
  }
}

TEST_F(LauncherTest, EmptyAnswerIsTheCurrentDirectoryAndDriveAloneKeepsNoBackslash) {
  MakeNextProgram();
  TypeDirectory("");     // program: current directory
  TypeDirectory("C:");   // source: current directory of drive C (no returns there)
  Key(kEnter);           // "no data files" box: try again
  TypeDirectory(dir_ + "/src");
  TypeDirectory("  ");   // target: blanks only = current directory
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(runtime_.chain_parameter(), "," + host::AsciiUpper(dir_) + "/SRC\\,");
  EXPECT_EQ(dos_.searches[1], "C:*.*");
  EXPECT_EQ(dos_.searches[2], "C:*.?US");
}

TEST_F(LauncherTest, FailedCheckRestoresTheDefault) {
  constexpr uint16_t kPadEnter = 0xE00D;
  std::string box, shown;
  TypeDirectory(dir_ + "/nothere");
  keys_.OnRead(0x3B00, [&] { box = ScreenText(); });
  Key(0x3B00);  // F1 closes "Path Not Found"
  keys_.OnRead(kPadEnter, [&] { shown = screen_.RowText(10).substr(11, 53); });
  Key(kPadEnter);  // the program prompt again, with its default
  Key(kEsc);       // source prompt
  Key(kEnter);
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_NE(box.find("Path Not Found"), std::string::npos);
  EXPECT_EQ(shown.substr(0, dir_.size() + 3), host::AsciiUpper("C:" + Backslashed(dir_) + "\\"));
  EXPECT_EQ(launcher().program_directory(), "C:" + Backslashed(dir_) + "\\");
  EXPECT_FALSE(ListExists());
}

TEST_F(LauncherTest, CurrentDirectoryTooLongForTheFieldGivesTheEmptyDefault) {
  // Cut to the 53 positions of the field, the default would name a
  // directory that is not the current one; the empty answer is.
  const std::string deep = dir_ + "/deep/" + std::string(60, 'd');
  fs::create_directories(deep);
  fs::current_path(deep);
  Touch("12345678.1US");
  MakeNextProgram();
  Key(kEnter);  // program: default
  Key(kEnter);  // source: the program directory
  Key(kEnter);  // target: default
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(launcher().program_directory(), "");
  EXPECT_EQ(launcher().target_directory(), "");
  EXPECT_EQ(runtime_.chain_parameter(), ",,");
  EXPECT_EQ(testsupport::ReadFile("Transfer.ssn"), "12345678.1US\r\n");
}

TEST_F(LauncherTest, SourceDefaultIsTheProgramDirectory) {
  MakeNextProgram();
  std::string first;
  TypeDirectory(dir_ + "/src");
  keys_.OnRead(0x5200, [&] { first = screen_.RowText(16).substr(11, 53); });
  keys_.Push(0x5200);  // Ins in the source field
  Key(kEsc);
  Key(kEnter);
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(first.substr(0, dir_.size() + 5), host::AsciiUpper(dir_) + "/SRC\\");
  EXPECT_EQ(launcher().program_directory(), host::AsciiUpper(dir_) + "/SRC\\");
}

TEST_F(LauncherTest, SourceDefaultIsTheProgramDirectoryAgainAfterAFailedCheck) {
  MakeNextProgram();
  TypeDirectory(dir_ + "/src");            // program directory holds the returns
  TypeDirectory(dir_ + "/missing");        // source: bad
  Key(kEnter);                             // "Path Not Found"
  Key(kEnter);                             // source: the default again
  TypeDirectory(dir_ + "/empty");          // target
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(launcher().source_directory(), host::AsciiUpper(dir_) + "/SRC\\");
  EXPECT_EQ(testsupport::ReadFile("Transfer.ssn"), "12345678.1US\r\n12345678.2US\r\nABCDEFGH.1US\r\n");
}

TEST_F(LauncherTest, PathSpellingsReachTheSameDirectory) {
  const std::vector<std::string> spellings = {dir_ + "/src", dir_ + "/src/",
                                              "C:" + Backslashed(dir_) + "\\src",
                                              "c:" + dir_ + "/SRC"};
  for (const std::string& s : spellings) {
    fs::remove("Transfer.ssn");
    program_.reset();
    TypeDirectory(dir_ + "/prog");
    TypeDirectory(s);
    TypeDirectory(dir_ + "/empty");
    EXPECT_EQ(RunProgram(), 1) << s;  // no phase 2: not a success
    EXPECT_EQ(testsupport::ReadFile("Transfer.ssn"), "12345678.1US\r\n12345678.2US\r\nABCDEFGH.1US\r\n") << s;
    EXPECT_NE(Stdout().find(kCannotTransferLine), std::string::npos) << s;
  }
}

TEST_F(LauncherTest, NoReturnsInTheSourceDirectory) {
  // Enter asks again, Esc aborts with the closing box.
  TypeDirectory(dir_ + "/prog");
  TypeDirectory(dir_ + "/empty");
  Key(kEnter);
  TypeDirectory(dir_ + "/prog");
  Key(kEsc);
  Key(kEnter);  // "Transfer Aborted"
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_FALSE(ListExists());
  EXPECT_EQ(Stdout(), "");
  EXPECT_EQ(keys_.Remaining(), 0u);
  EXPECT_EQ(program_->video().WindowCount(), 0);
}

// Runs a whole transfer into the empty target folder (an empty target
// directory is accepted) with the given free space.
void LauncherTest::RunWithFreeSpace(int64_t free, bool enough) {
  MakeNextProgram();
  dos_.SetFreeSpace(free);
  TypeDirectory(dir_ + "/prog");
  TypeDirectory(dir_ + "/src");
  TypeDirectory(dir_ + "/empty");
  if (!enough) Key(kEnter);  // the free-space box
  // A refusal is no transfer: exit code 1. With room, the test's stand-in
  // for phase 2 is started.
  EXPECT_EQ(RunProgram(), enough ? 0 : 1);
  EXPECT_TRUE(ListExists());
  EXPECT_EQ(keys_.Remaining(), 0u);
  if (enough) {
    EXPECT_EQ(testsupport::ReadFile("Transfer.ssn"), "12345678.1US\r\n12345678.2US\r\nABCDEFGH.1US\r\n");
    EXPECT_TRUE(runtime_.ChainPending());
  } else {
    EXPECT_EQ(testsupport::ReadFile("Transfer.ssn"), "");
    EXPECT_EQ(Stdout(), Launcher::FreeSpaceLine(free) + "\n") << "the refusal's line, no loading line";
    EXPECT_FALSE(runtime_.ChainPending());
  }
}

TEST_F(LauncherTest, ExactlyTwoThousandFreeBytesAreEnough) { RunWithFreeSpace(2000, true); }
TEST_F(LauncherTest, OneByteLessStopsTheRun) { RunWithFreeSpace(1999, false); }
TEST_F(LauncherTest, InvalidDriveFreeSpaceStopsTheRun) { RunWithFreeSpace(-1, false); }

TEST_F(LauncherTest, InvalidTargetDriveHasNoFreeSpace) {
  Key(kEnter);
  EXPECT_FALSE(launcher().EnoughFreeSpace("D:\\"));
  EXPECT_EQ(keys_.Remaining(), 0u);
  EXPECT_EQ(Stdout(), "Can not transfer: each return needs at least 2,000 bytes free on the target drive (the drive "
                      "is not valid); no return was transferred\n");
  EXPECT_TRUE(launcher().EnoughFreeSpace(dir_ + "/"));
}

TEST_F(LauncherTest, DiskErrorQuestionIsNotAnsweredByAKeyTypedAhead) {
  TypeDirectory("D:\\");
  // A "Y" typed before the box appears is thrown away; N answers.
  keys_.OnRead(kEnter, [&] { keys_.TypeAhead(host::KeyWordForChar('Y')); });
  Char('n');
  Key(kEsc);    // the program prompt again
  Key(kEnter);  // "Transfer Aborted"
  EXPECT_EQ(RunProgram(), 0);
  int searched = 0;
  for (const std::string& s : dos_.searches) searched += s == "D:\\*.*";
  EXPECT_EQ(searched, 1);
}

TEST_F(LauncherTest, DiskErrorQuestionYesSearchesAgain) {
  TypeDirectory("D:\\");
  Char('y');
  Char('n');
  Key(kEsc);
  Key(kEnter);
  EXPECT_EQ(RunProgram(), 0);
  int searched = 0;
  for (const std::string& s : dos_.searches) searched += s == "D:\\*.*";
  EXPECT_EQ(searched, 2);
}

TEST_F(LauncherTest, AnswerAOverridesAllLaterReturns) {
  MakeNextProgram();
  for (const char* n : {"12345678.1PR", "12345678.2PR", "ABCDEFGH.1PR"}) Touch("tgt/" + std::string(n));
  TypeDirectory(dir_ + "/prog");
  TypeDirectory(dir_ + "/src");
  TypeDirectory(dir_ + "/tgt");
  Char('a');
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(testsupport::ReadFile("Transfer.ssn"), "12345678.1US\r\n12345678.2US\r\nABCDEFGH.1US\r\n");
  EXPECT_TRUE(launcher().override_all());
  EXPECT_EQ(keys_.Remaining(), 0u);
}

TEST_F(LauncherTest, EveryReturnDeclinedListsNothingAndStartsNoPhaseTwo) {
  MakeNextProgram();
  for (const char* n : {"12345678.1PR", "12345678.2pr", "ABCDEFGH.1PR"}) Touch("tgt/" + std::string(n));
  TypeDirectory(dir_ + "/prog");
  TypeDirectory(dir_ + "/src");
  TypeDirectory(dir_ + "/tgt");
  for (int i = 0; i < 3; ++i) Char('n');
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_TRUE(ListExists());
  EXPECT_EQ(testsupport::ReadFile("Transfer.ssn"), "");
  // The summary line, written here (no phase 2 writes it), and no report:
  // an earlier run's pair stays.
  EXPECT_EQ(Stdout(), "Transferred 0 of 3 returns (3 declined)\n");
  EXPECT_FALSE(runtime_.ChainPending());
  EXPECT_EQ(testsupport::ReadFile(dir_ + "/tgt/12345678.1PR"), "x") << "nothing in the target is written";
  EXPECT_FALSE(fs::exists("Transfer.csv"));
  EXPECT_FALSE(fs::exists("Transfer.txt"));
}

TEST_F(LauncherTest, PhaseTwoNotFound) {
  TypeDirectory(dir_ + "/prog");
  TypeDirectory(dir_ + "/src");
  TypeDirectory(dir_ + "/tgt");
  EXPECT_EQ(RunProgram(), 1);
  EXPECT_EQ(Stdout(), std::string(kLoadingLine) + "\n" + std::string(kCannotTransferLine) + "\n");
  EXPECT_FALSE(runtime_.ChainPending());
}

TEST_F(LauncherTest, ManyListedReturnsStillStartPhaseTwo) {
  MakeNextProgram();
  for (int i = 0; i < 260; ++i) Touch("empty/" + std::to_string(10000000 + i) + ".1US");
  TypeDirectory(dir_ + "/prog");
  TypeDirectory(dir_ + "/empty");
  TypeDirectory(dir_ + "/tgt");
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(handover::ParseTransferList(testsupport::ReadFile("Transfer.ssn")).size(), 260u);
  EXPECT_TRUE(runtime_.ChainPending());
}

TEST_F(LauncherTest, OverwriteQuestionKeys) {
  struct Case {
    std::vector<uint16_t> keys;
    bool declined;
    bool all;
  };
  const Case cases[] = {
      {{0x1579}, false, false},            // y
      {{0x314E}, true, false},             // N
      {{0x1E61}, false, true},             // a
      {{0x4100}, false, true},             // F7: scan code 41h = "A"
      {{0x5900}, false, false},            // Shift+F6: 59h = "Y"
      {{0x6E00}, true, false},             // Alt+F7: 6Eh = "n"
      {{0x3B00, 0x011B, 0x1C0D, 0x1372, 0x314E}, true, false},  // F1, Esc, Enter, r ignored
  };
  for (const Case& c : cases) {
    program_.reset();
    for (uint16_t w : c.keys) keys_.Push(w);
    Launcher& l = launcher();
    EXPECT_EQ(l.ConfirmOverwrite("C:\\NEW\\12345678.1PR"), c.declined) << std::hex << c.keys[0];
    EXPECT_EQ(l.override_all(), c.all) << std::hex << c.keys[0];
    EXPECT_EQ(keys_.Remaining(), 0u);
    EXPECT_EQ(program_->video().WindowCount(), 0);
  }
}

TEST_F(LauncherTest, OverwriteQuestionIsShownWhole) {
  const std::string message = Launcher::OverwriteMessage("C:\\NEW\\12345678.1PR");
  EXPECT_EQ(message.size(), 266u);
  std::string during;
  keys_.OnRead(0x1579, [&] { during = ScreenText(); });
  keys_.Push(0x1579);
  launcher().ConfirmOverwrite("C:\\NEW\\12345678.1PR");
  EXPECT_NE(during.find("Warning"), std::string::npos);
  EXPECT_NE(during.find("The Vep data file, 12345678.1PR already exists in your"), std::string::npos);
  EXPECT_NE(during.find("target directory. Do you wish to override it ?"), std::string::npos);
  EXPECT_NE(during.find("            Press A to override all returns"), std::string::npos);
}

TEST_F(LauncherTest, KeyTypedBeforeTheOverwriteQuestionDoesNotAnswerIt) {
  keys_.TypeAhead(0x1579);  // y, typed before the box
  keys_.Push(0x314E);       // N
  EXPECT_TRUE(launcher().ConfirmOverwrite("C:\\NEW\\12345678.1PR"));
}

TEST_F(LauncherTest, WantReturnAsksAboutTheReturnPhaseThreeWrites) {
  // 1US45678.9US becomes 1US45678.9PR in the target: that file decides.
  Touch("tgt/1PR45678.9US");
  Touch("tgt/1US45678.9PR");
  keys_.Push(0x314E);  // N
  EXPECT_FALSE(launcher().WantReturn(dir_ + "/src\\1US45678.9US", dir_ + "/tgt\\"));
  EXPECT_TRUE(launcher().WantReturn(dir_ + "/src\\12345678.9US", dir_ + "/tgt\\"));
  EXPECT_EQ(keys_.Remaining(), 0u);
}

// --skip-existing and --replace-existing answer every question unseen: no
// key is read, the existing ones are declined or all listed.
TEST_F(LauncherTest, ExistingReturnsAreSkippedOrReplacedWithoutAQuestion) {
  MakeNextProgram();
  for (const char* n : {"12345678.1PR", "ABCDEFGH.1PR"}) Touch("tgt/" + std::string(n));
  struct Case {
    const char* option;
    const char* list;
  } cases[] = {
      {"--skip-existing", "12345678.2US\r\n"},
      {"--replace-existing", "12345678.1US\r\n12345678.2US\r\nABCDEFGH.1US\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    platform_.options = {c.option};
    TypeDirectory(dir_ + "/prog");
    TypeDirectory(dir_ + "/src");
    TypeDirectory(dir_ + "/tgt");
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(testsupport::ReadFile("Transfer.ssn"), c.list);
    EXPECT_EQ(keys_.Remaining(), 0u);
  }
}

}  // namespace
}  // namespace launcher
