#include "handover/originals.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "handover/record.h"
#include "testsupport/tempdir.h"

namespace handover {
namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;

struct Read {
  Bytes bytes;
  host::FileIdentity id;
};

Read ReadWhole(host::Dos& dos, const std::string& path) {
  Read r;
  host::FileKind kind{};
  int64_t size = 0;
  EXPECT_EQ(dos.ReadWholeFile(path, 1 << 20, &kind, &size, &r.bytes, &r.id), 0) << path;
  return r;
}

class OriginalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    fs::create_directory(src_);
    testsupport::WriteFile(src_ + "/A.ZUB", "original of a");
    testsupport::WriteFile(src_ + "/B.ZUB", "original of b");
  }
  // Keeps the return `name` of the source folder as phase 2 does: read
  // whole, named, kept with `compact` as its compact version.
  int Keep(host::Dos& dos, Originals& o, const std::string& name, const Bytes& compact, bool* made) {
    const std::string path = src_ + "/" + name;
    const Read r = ReadWhole(dos, path);
    const std::string host_name = o.HostNameOf(path);
    EXPECT_EQ(host_name, name);
    std::string why;
    return o.Keep(path, host_name, r.id, r.bytes, compact, false, made, &why);
  }
  testsupport::TempDir tmp_{"zv_originals"};
  std::string src_ = tmp_.File("src");
  std::string kept_ = src_ + "/ORIGINAL";
  Bytes compact_a_{'c', 'a'}, compact_b_{'c', 'b'};
};

// A first run links the original and lists its compact version when it
// ends; a second run finds both and replaces nothing.
TEST_F(OriginalsTest, KeptByALinkListedAtTheEndAndNeverReplaced) {
  {
    host::Dos dos;
    Originals o(dos, src_);
    EXPECT_EQ(o.KeptPath("A.ZUB"), "");
    bool made = false;
    ASSERT_EQ(Keep(dos, o, "A.ZUB", compact_a_, &made), 0);
    EXPECT_TRUE(made);
    EXPECT_EQ(o.KeptPath("A.ZUB"), kept_ + "/A.ZUB");
    struct stat a, k;
    ASSERT_EQ(::stat((src_ + "/A.ZUB").c_str(), &a), 0);
    ASSERT_EQ(::stat((kept_ + "/A.ZUB").c_str(), &k), 0);
    EXPECT_EQ(a.st_ino, k.st_ino);
  }
  EXPECT_EQ(testsupport::ReadFile(kept_ + "/COMPACT.SUM"), CompactListLine("A.ZUB", true, compact_a_.size(), Checksum(compact_a_)));

  fs::remove(src_ + "/A.ZUB");
  testsupport::WriteFile(src_ + "/A.ZUB", "ca");  // its compact version put in place
  {
    host::Dos dos;
    Originals o(dos, src_);
    EXPECT_EQ(o.KeptPath("A.ZUB"), kept_ + "/A.ZUB");
    EXPECT_EQ(o.KeptPath("B.ZUB"), "");
    EXPECT_TRUE(o.IsCompactVersion("A.ZUB", compact_a_));
    EXPECT_FALSE(o.IsCompactVersion("A.ZUB", compact_b_));
    bool made = true;
    ASSERT_EQ(Keep(dos, o, "A.ZUB", compact_a_, &made), 0);
    EXPECT_FALSE(made);
  }
  EXPECT_EQ(testsupport::ReadFile(kept_ + "/A.ZUB"), "original of a");
}

// A kept original with no line (a run cut short before it wrote its
// lines) is taken for the one its return's compact version came from; a
// line saying it no longer is counts.
TEST_F(OriginalsTest, AKeptOriginalWithoutALineIsNotTakenForLost) {
  fs::create_directory(kept_);
  testsupport::WriteFile(kept_ + "/A.ZUB", "original of a");
  testsupport::WriteFile(kept_ + "/B.ZUB", "original of b");
  testsupport::WriteFile(kept_ + "/COMPACT.SUM", "B.ZUB\t-\n");
  host::Dos dos;
  Originals o(dos, src_);
  EXPECT_EQ(o.KeptPath("A.ZUB"), kept_ + "/A.ZUB");
  EXPECT_TRUE(o.IsCompactVersion("A.ZUB", compact_a_));
  EXPECT_FALSE(o.IsCompactVersion("B.ZUB", compact_b_));
}

// ORIGINAL replaced by a link while a run holds it: nothing is kept
// through the link, the return is not kept (its rewrite is refused), and
// what was kept before stays in the folder held.
TEST_F(OriginalsTest, OriginalReplacedByALinkMidRunKeepsNothingThere) {
  const std::string elsewhere = tmp_.File("elsewhere");
  fs::create_directory(elsewhere);
  host::Dos dos;
  Originals o(dos, src_);
  bool made = false;
  ASSERT_EQ(Keep(dos, o, "A.ZUB", compact_a_, &made), 0);
  fs::rename(kept_, src_ + "/ORIGINAL.OLD");
  fs::create_directory_symlink(elsewhere, kept_);
  EXPECT_NE(Keep(dos, o, "B.ZUB", compact_b_, &made), 0);
  EXPECT_FALSE(made);
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_EQ(testsupport::ReadFile(src_ + "/ORIGINAL.OLD/A.ZUB"), "original of a");
  EXPECT_FALSE(fs::exists(src_ + "/ORIGINAL.OLD/B.ZUB"));
}

// A list that is not a regular file of its own (a link, a FIFO, a
// folder) is refused before anything is kept: no write through the link,
// no wait for a reader of the FIFO.
TEST_F(OriginalsTest, AListThatIsNoRegularFileKeepsNothing) {
  const std::string target = tmp_.File("target");
  for (const char* plant : {"symlink", "fifo", "folder"}) {
    fs::remove_all(kept_);
    fs::create_directory(kept_);
    const std::string list = kept_ + "/COMPACT.SUM";
    if (std::string(plant) == "symlink") fs::create_symlink(target, list);
    if (std::string(plant) == "fifo") {
      ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0);
    }
    if (std::string(plant) == "folder") fs::create_directory(list);
    host::Dos dos;
    Originals o(dos, src_);
    bool made = true;
    EXPECT_NE(Keep(dos, o, "A.ZUB", compact_a_, &made), 0) << plant;
    EXPECT_FALSE(made) << plant;
    EXPECT_FALSE(fs::exists(kept_ + "/A.ZUB")) << plant;
    EXPECT_FALSE(fs::exists(target)) << plant;
  }
}

}  // namespace
}  // namespace handover
