/*
 * Exercises the life of the options record in a temporary directory: created or read, table
 * selected, attributes changed, written back at exit, with the file compared byte for byte
 * afterwards. The constructor registers the save and LoadOptions decides whether that save may
 * write, so the tests check both what reaches the file and when nothing may. The parameterised
 * tests run once for each edition; the plain ones cover the switches, a full disk and a hand-over
 * to another program. Error boxes are checked through the screens recorded by the rig's keys.
 */
#include "console/options.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/chain.h"
#include "testsupport/boxrig.h"
#include "testsupport/faultdos.h"
#include "testsupport/tempdir.h"

namespace console {
namespace {

using testsupport::BoxRig;
using testsupport::FaultDos;
using testsupport::TempCwd;
namespace fs = std::filesystem;

// Built from iterators, so zero bytes in a record are kept and the result compares directly with
// file contents.
std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

AttributeTable Table(uint8_t fill) {
  AttributeTable t;
  t.fill(fill);
  return t;
}

// Build gives a fresh rig and a fresh options object, while the directory and dos_ stay for the
// whole test. A test can therefore call Build again on the same file, as a second program run
// would. File and DOS faults must be in place before LoadOptions, which opens the file.
class OptionsTest : public ::testing::TestWithParam<Edition> {
 protected:
  void SetUp() override { name_ = DisplayOptions::FileName(GetParam()); }
  void Build(Edition edition, std::vector<std::string> args = {}, bool colour_screen = true) {
    rig_ = std::make_unique<BoxRig>(edition);
    files_ = std::make_unique<FileOps>(dos_, rig_->boxes);
    options_ = std::make_unique<DisplayOptions>(edition, dos_, rig_->runtime, *files_, search_,
                                                rig_->attributes, std::move(args), colour_screen);
  }
  std::string FileBytes() const { return testsupport::ReadFile(cwd_.File(name_)); }
  std::string CurrentDir() {
    std::string d;
    dos_.CurrentDir(0, &d);
    return d;
  }
  // A stored record with recognisable tables and settings.
  std::string StoredRecord(Edition edition) {
    // The directory is a fixed text and not the current one, so a record kept as read can be told
    // from fresh defaults. The colour table runs from 0x10 to 0x3B and the monochrome one from
    // 0x80 to 0xAB, so the first active attribute alone shows which table was chosen. Offset 88
    // and the last byte differ from their defaults, marking both ends of the settings.
    std::vector<uint8_t> r = DisplayOptions::DefaultRecord(edition, "C:\\TAX\\");
    for (size_t i = 0; i < 44; ++i) r[i] = static_cast<uint8_t>(0x10 + i);        // colour
    for (size_t i = 44; i < 88; ++i) r[i] = static_cast<uint8_t>(0x80 + i - 44);  // mono
    r[88] = 0x55;
    r.back() = 0x66;
    return Bytes(r);
  }

  // Declaration order matters: members are destroyed in reverse, so options_ goes before the
  // files, rig, search and DOS objects it refers to, and the directory goes last.
  TempCwd cwd_;
  FaultDos dos_;
  FileSearch search_{dos_};
  std::unique_ptr<BoxRig> rig_;
  std::unique_ptr<FileOps> files_;
  std::unique_ptr<DisplayOptions> options_;
  std::string name_;
};

TEST_P(OptionsTest, FirstRunCreatesDefaultsAndWritesThemAgainAtExit) {
  const Edition edition = GetParam();
  Build(edition);
  options_->LoadOptions();
  const std::string created = FileBytes();
  ASSERT_EQ(created.size(), DisplayOptions::RecordSize(edition));
  EXPECT_EQ(created, Bytes(DisplayOptions::DefaultRecord(edition, CurrentDir())));
  EXPECT_EQ(rig_->attributes.active(), Attributes::DefaultColour(edition));
  EXPECT_TRUE(options_->calculating_flag());
  // The created file is spoiled on purpose: only a complete rewrite by the exit action can bring
  // the first contents back.
  testsupport::WriteFile(cwd_.File(name_), "overwritten meanwhile");
  rig_->runtime.RunExitActions();
  EXPECT_EQ(FileBytes(), created);
  EXPECT_TRUE(rig_->keys.shots().empty());
  EXPECT_EQ(rig_->runtime.captured_stdout(), "");
}

TEST_P(OptionsTest, DefaultRecordLayout) {
  const Edition edition = GetParam();
  std::vector<uint8_t> r = DisplayOptions::DefaultRecord(edition, "C:\\srv\\tax\\vep");
  ASSERT_EQ(r.size(), edition == Edition::kZub ? 195u : 262u);
  EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.begin() + 4), (std::vector<uint8_t>{0x1F, 0x3F, 0xE0, 0x8F}));
  EXPECT_EQ(r[24], edition == Edition::kZub ? 0xB1 : 0x1F);  // group 6 differs by edition
  EXPECT_EQ(std::vector<uint8_t>(r.begin() + 44, r.begin() + 48), (std::vector<uint8_t>{0x0F, 0x0F, 0x70, 0x0F}));
  // Pairs of offset and expected byte. Offset 93 is 1, which is why calculating_flag() is true on
  // a first run.
  const std::pair<size_t, uint8_t> settings[] = {{88, 0}, {90, 10}, {91, 0}, {92, 0}, {93, 1}, {94, 1},
                                                 {95, 1}, {96, 0},  {97, 0}, {98, 1}, {164, 1}, {166, 1}};
  for (const auto& [at, v] : settings) EXPECT_EQ(r[at], v) << at;
  // The directory with its backslash, as a length-prefixed string.
  const std::string dir = "C:\\srv\\tax\\vep\\";
  // The 14 characters given gain a backslash, so the length byte is 15 and the text fills offsets
  // 100 to 114.
  EXPECT_EQ(r[99], dir.size());
  EXPECT_EQ(std::string(r.begin() + 100, r.begin() + 100 + dir.size()), dir);
  if (edition == Edition::kZub) {
    const std::pair<size_t, uint8_t> zub[] = {{168, 1}, {170, 3}, {172, 1}, {186, 1},
                                              {188, 1}, {190, 1}, {191, 1}, {193, 1}, {194, 0}};
    for (const auto& [at, v] : zub) EXPECT_EQ(r[at], v) << at;
  } else {
    // A control string takes 21 bytes, its length and 20 characters: 211 + 21 gives 232, and 232 +
    // 21 ends at 253. A zero length byte means an empty string.
    const std::pair<size_t, uint8_t> vep[] = {{180, 1}, {182, 1}, {184, 1}, {186, 1}, {188, 0},
                                              {211, 0}, {232, 0}, {253, 0}, {254, 'X'}, {255, 0},
                                              {259, 0}, {260, 'X'}, {261, 1}};
    for (const auto& [at, v] : vep) EXPECT_EQ(r[at], v) << at;
  }
  // A directory field holds at most 64 characters.
  std::vector<uint8_t> lng = DisplayOptions::DefaultRecord(edition, "C:\\" + std::string(80, 'D'));
  // The path has 83 characters and is cut to 64, filling offsets 100 to 163. The setting at 164
  // must still be 1, which shows that the text did not run over it.
  EXPECT_EQ(lng[99], 64);
  EXPECT_EQ(lng[164], 1);
}

TEST_P(OptionsTest, ExistingFileIsKeptAsReadAndColourTableUsed) {
  const Edition edition = GetParam();
  const std::string stored = StoredRecord(edition);
  testsupport::WriteFile(cwd_.File(name_), stored);
  Build(edition);
  options_->LoadOptions();
  EXPECT_EQ(Bytes(options_->record()), stored);
  // 0x10 is the first byte of the stored colour table, chosen here by the colour screen as no
  // switch is given.
  EXPECT_EQ(rig_->attributes.active()[0], 0x10);
  rig_->runtime.RunExitActions();
  EXPECT_EQ(FileBytes(), stored);  // the monochrome slot left as read
}

// The switch overrules the colour screen, and its odd case shows that case is ignored. The save
// must touch only bytes 44 to 87: the three slices compare the part before, the replaced table and
// the part after.
TEST_P(OptionsTest, MonoSwitchUsesAndSavesTheMonochromeSlot) {
  const Edition edition = GetParam();
  const std::string stored = StoredRecord(edition);
  testsupport::WriteFile(cwd_.File(name_), stored);
  Build(edition, {"mOnO"}, /*colour_screen=*/true);
  options_->LoadOptions();
  EXPECT_EQ(rig_->attributes.active()[0], 0x80);
  rig_->attributes.SetActiveAttributes(Table(0x07));
  rig_->runtime.RunExitActions();
  std::string saved = FileBytes();
  EXPECT_EQ(saved.substr(0, 44), stored.substr(0, 44));
  EXPECT_EQ(saved.substr(44, 44), std::string(44, '\x07'));
  EXPECT_EQ(saved.substr(88), stored.substr(88));
}

TEST_P(OptionsTest, ShortFileGivesProblemLineAndTheDefaults) {
  const Edition edition = GetParam();
  const std::string stored = StoredRecord(edition);
  // 100 bytes hold both tables whole and end at the directory's length byte, so it is the missing
  // rest, not a zero table, that leads to the defaults.
  testsupport::WriteFile(cwd_.File(name_), stored.substr(0, 100));
  Build(edition);
  options_->LoadOptions();
  EXPECT_EQ(rig_->runtime.captured_stdout(), "Problem creating opt\n");
  ASSERT_EQ(rig_->keys.shots().size(), 1u);
  EXPECT_EQ(rig_->keys.shot(0).BoxLines()[2], "DISK READ");
  std::string dir;
  ASSERT_EQ(dos_.CurrentDir(0, &dir), 0);
  const std::string defaults = Bytes(DisplayOptions::DefaultRecord(edition, dir));
  EXPECT_EQ(Bytes(options_->record()), defaults);
  // A short file counts as loaded once the defaults are in place, so the exit action replaces it.
  // A file that could not be opened is treated differently and stays.
  rig_->runtime.RunExitActions();
  EXPECT_EQ(FileBytes(), defaults);
}

// The leftovers of a crash or a full disk: a record whose colour or
// monochrome table is all zero, or an empty file. Each gives the defaults,
// and no table of zeros is ever saved.
TEST_P(OptionsTest, DamagedFilesGiveTheDefaults) {
  const Edition edition = GetParam();
  const std::string stored = StoredRecord(edition);
  std::string dir;
  ASSERT_EQ(dos_.CurrentDir(0, &dir), 0);
  const std::string defaults = Bytes(DisplayOptions::DefaultRecord(edition, dir));
  // In turn: colour table zero, monochrome table zero, whole record zero, empty file. One zero
  // table is enough to reject the record, even when the other table and the settings are good.
  const std::string cases[] = {
      std::string(44, '\0') + stored.substr(44),
      stored.substr(0, 44) + std::string(44, '\0') + stored.substr(88),
      std::string(stored.size(), '\0'),
      std::string(),
  };
  for (const std::string& file : cases) {
    testsupport::WriteFile(cwd_.File(name_), file);
    // A new rig for each case, so that attributes and exit actions of the case before cannot
    // influence this one.
    Build(edition);
    options_->LoadOptions();
    EXPECT_EQ(Bytes(options_->record()), defaults) << file.size();
    EXPECT_EQ(rig_->attributes.active(), Attributes::DefaultColour(edition));
    rig_->runtime.RunExitActions();
    EXPECT_EQ(FileBytes(), defaults) << file.size();
  }
  // A table emptied while the program ran is not saved as zeros either.
  testsupport::WriteFile(cwd_.File(name_), stored);
  Build(edition);
  options_->LoadOptions();
  rig_->attributes.SetActiveAttributes(Table(0));
  rig_->runtime.RunExitActions();
  // Both tables fall back to the defaults together, even though only the active one was emptied;
  // the settings from offset 88 on stay as stored.
  EXPECT_EQ(FileBytes().substr(0, 88), defaults.substr(0, 88));
  EXPECT_EQ(FileBytes().substr(88), stored.substr(88));
}

// Covers both sides of the held-back save: without a file none is created, and an existing file
// keeps its contents although the exit action runs.
TEST_P(OptionsTest, NoSaveBeforeTheLoad) {
  const Edition edition = GetParam();
  Build(edition);
  rig_->runtime.RunExitActions();
  EXPECT_FALSE(fs::exists(cwd_.File(name_)));
  testsupport::WriteFile(cwd_.File(name_), "user's file");
  Build(edition);
  rig_->runtime.RunExitActions();
  EXPECT_EQ(FileBytes(), "user's file");
}

TEST_P(OptionsTest, UnopenableFileIsLeftAlone) {
  const Edition edition = GetParam();
  testsupport::WriteFile(cwd_.File(name_), "user's file");
  // 5 is the DOS code for access denied. The defaults become active so that the program can go on,
  // but the contents were never read, so the exit action must not write over them.
  dos_.FailOpen(DisplayOptions::FileName(edition), 5);
  Build(edition);
  options_->LoadOptions();
  EXPECT_EQ(rig_->runtime.captured_stdout(), "Problem creating opt\n");
  ASSERT_EQ(rig_->keys.shots().size(), 1u);
  EXPECT_EQ(rig_->keys.shot(0).BoxLines()[2], "FILE ACCESS DENIED");
  EXPECT_EQ(rig_->attributes.active(), Attributes::DefaultColour(edition));  // readable screens
  rig_->runtime.RunExitActions();
  EXPECT_EQ(FileBytes(), "user's file");
}

TEST_P(OptionsTest, FileThatCannotBeCreated) {
  const Edition edition = GetParam();
  // No file exists here, so a later save cannot destroy anything; that is why the exit action may
  // try again, unlike after a failed open. The create fault is still in force then, which gives
  // the second box.
  dos_.FailCreate(DisplayOptions::FileName(edition), 5);
  Build(edition, {"/cm"});
  options_->LoadOptions();
  ASSERT_EQ(rig_->keys.shots().size(), 1u);
  EXPECT_EQ(rig_->keys.shot(0).BoxLines()[6], "Rewrite");
  EXPECT_EQ(rig_->attributes.active(), Attributes::DefaultMonochrome());
  rig_->runtime.RunExitActions();  // tries again, shows the box again
  EXPECT_EQ(rig_->keys.shots().size(), 2u);
  EXPECT_FALSE(fs::exists(cwd_.File(name_)));
}

INSTANTIATE_TEST_SUITE_P(Editions, OptionsTest, ::testing::Values(Edition::kZub, Edition::kVep),
                         [](const auto& info) {
                           // The name becomes the suffix of each test, such as
                           // "OptionsTest.NoSaveBeforeTheLoad/Zub".
                           return std::string(info.param == Edition::kZub ? "Zub" : "Vep");
                         });

TEST(DisplayOptionsChoice, SwitchesThenScreen) {
  struct Case {
    std::vector<std::string> args;
    bool colour_screen;
    bool colour;
  };
  // In the rows where a switch decides, the screen kind is the opposite of the expected result, so
  // the fallback cannot pass by chance. "/c" and "monochrome" show that an argument must match as
  // a whole, not by its beginning; such arguments leave the choice to the screen.
  const Case cases[] = {
      {{}, true, true},
      {{}, false, false},
      {{"/Ce"}, false, true},
      {{"/CC"}, false, true},
      {{"ega"}, false, true},
      {{"Cga"}, false, true},
      {{"/cm"}, true, false},
      {{"MONO"}, true, false},
      {{"mono"}, true, false},
      {{"Mono", "EGA"}, false, true},  // a colour switch anywhere wins
      {{"/c"}, false, false},
      {{"monochrome"}, true, true},
      {{"C:\\ZUB\\,C:\\DATA\\,C:\\VEP\\"}, true, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DisplayOptions::ChooseColour(c.args, c.colour_screen), c.colour)
        << (c.args.empty() ? "" : c.args[0]) << " screen " << c.colour_screen;
}

TEST(DisplayOptionsSave, AFullDiskLeavesTheOptionsFileAsItWas) {
  for (Edition edition : {Edition::kZub, Edition::kVep}) {
    TempCwd cwd;
    const std::string name = DisplayOptions::FileName(edition);
    std::vector<uint8_t> stored = DisplayOptions::DefaultRecord(edition, "C:\\TAX\\");
    // Differs from the default 0, so a file rewritten from defaults would be noticed.
    stored[88] = 0x55;
    testsupport::WriteFile(cwd.File(name), Bytes(stored));
    FaultDos dos;
    FileSearch search(dos);
    BoxRig rig(edition);
    FileOps files(dos, rig.boxes);
    DisplayOptions options(edition, dos, rig.runtime, files, search, rig.attributes, {}, true);
    options.LoadOptions();
    rig.attributes.SetActiveAttributes(Table(0x07));
    // The disk fills up while the options are saved: half of the record
    // is put, the rest is the short write (error 101).
    dos.FillDisk(stored.size() / 2);
    rig.runtime.RunExitActions();
    EXPECT_EQ(testsupport::ReadFile(cwd.File(name)), Bytes(stored)) << name;
    // Nothing else is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(cwd.path()), fs::directory_iterator()), 1);
    EXPECT_FALSE(rig.keys.shots().empty());  // the I/O error box was shown
    // With room on the disk the next save goes through whole.
    dos.DiskRoomAgain();
    // A failed save leaves the record loaded, so a direct call writes the attributes changed
    // before the failure.
    options.SaveOptions();
    const std::string saved = testsupport::ReadFile(cwd.File(name));
    ASSERT_EQ(saved.size(), stored.size());
    EXPECT_EQ(saved.substr(0, 44), std::string(44, '\x07'));
    EXPECT_EQ(saved.substr(44), Bytes(stored).substr(44));
  }
}

// In the launcher the chaining unit registers after the options: once the
// hand-over is under way, the options file is not written.
TEST(DisplayOptionsChain, HandOverSkipsTheSaveNormalEndDoesNot) {
  for (bool hand_over : {true, false}) {
    TempCwd cwd;
    testsupport::WriteScript(cwd.File("zub2asc"), "exit 0\n");
    FaultDos dos;
    FileSearch search(dos);
    BoxRig rig;
    FileOps files(dos, rig.boxes);
    // Must be built before the Chain object, as the order of registration decides whether a
    // hand-over can hold back the save.
    DisplayOptions options(Edition::kZub, dos, rig.runtime, files, search, rig.attributes, {},
                           true);
    Chain chain(dos, rig.runtime);
    options.LoadOptions();
    // Removed after the load, so that its presence at the end can only come from the save. Without
    // the load the save would be held back in both rounds and the test would show nothing.
    fs::remove(cwd.File("TaxOpt.us0"));
    // Leaving the program is signalled by ProgramExit; catching it lets the exit actions run and
    // their effect be checked.
    try {
      if (hand_over) chain.ChainTo("Zub2Asc", "x");
      rig.runtime.Halt(0);
    } catch (const host::ProgramExit&) {
    }
    rig.runtime.RunExitActions();
    EXPECT_EQ(rig.runtime.ChainPending(), hand_over);
    EXPECT_EQ(fs::exists(cwd.File("TaxOpt.us0")), !hand_over) << hand_over;
  }
}

}  // namespace
}  // namespace console
