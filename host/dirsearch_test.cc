#include "host/dirsearch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/tempdir.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Writes one byte, the size the search test expects.
void Touch(const std::string& path) { std::ofstream(path, std::ios::binary) << "x"; }

// Drains a whole search; `first_rc` tells an empty result from a failed start.
std::vector<std::string> Search(const std::string& dir, std::string_view pattern, uint8_t attr,
                                int* first_rc = nullptr) {
  std::vector<std::string> names;
  SearchRec rec;
  int rc = SearchHostDirectory(dir, pattern, attr, &rec);
  if (first_rc) *first_rc = rc;
  while (rc == 0) {
    names.push_back(rec.name);
    rc = NextSearchEntry(&rec);
  }
  return names;
}

TEST(SearchHostDirectory, FindsValidDosNamesInOrder) {
  testsupport::TempDir tmp("dirsearch");
  for (const char* n : {"12345678.1US", "ABC.2us", "aaa.3US", ".HIDDEN.1US", "long name.1us",
                        "TOOLONGNAME.1US", "OTHER.TXT"})
    Touch(tmp.File(n));
  fs::create_directory(tmp.File("X.1US"));
  int rc = -1;
  // "aaa.3US" precedes "ABC.2us" because sorting uses the upper-cased name; by host bytes it would
  // follow. The directory needs 0x10.
  EXPECT_EQ(Search(tmp.path(), "*.?US", 0x20, &rc),
            (std::vector<std::string>{"12345678.1US", "AAA.3US", "ABC.2US"}));
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(Search(tmp.path(), "*.?us", 0x10),
            (std::vector<std::string>{"12345678.1US", "AAA.3US", "ABC.2US", "X.1US"}));
  EXPECT_TRUE(Search(tmp.path(), "*", 0x20).empty());  // no name without an extension
  SearchRec rec;
  ASSERT_EQ(SearchHostDirectory(tmp.path(), "ABC.2US", 0x20, &rec), 0);
  EXPECT_EQ(rec.name, "ABC.2US");
  EXPECT_EQ(rec.size, 1u);
  EXPECT_EQ(rec.attr & dos_attr::kDirectory, 0);
  EXPECT_EQ(NextSearchEntry(&rec), 18);
  // Asking again after the end is harmless.
  EXPECT_EQ(NextSearchEntry(&rec), 18);
  EXPECT_EQ(SearchHostDirectory(tmp.File("none"), "*.*", 0x20, &rec), 3);
}

// Names that differ only in letter case, national letters too, are one
// DOS name that names none of them: the search lists none of the group.
TEST(SearchHostDirectory, ListsNoneOfCaseTwins) {
  testsupport::TempDir tmp("dirsearch");
  Touch(tmp.File("abc.1us"));
  Touch(tmp.File("ABC.1us"));
  Touch(tmp.File("1234567\xC3\xA9.1US"));
  Touch(tmp.File("1234567\xC3\x89.1US"));
  Touch(tmp.File("one.1us"));
  EXPECT_EQ(Search(tmp.path(), "*.1US", 0x20), std::vector<std::string>{"ONE.1US"});
}

// Every host name, in byte order, with what it is; a name without a code
// page 437 form has no DOS name.
TEST(ListHostDirectory, EveryNameWithItsKind) {
  testsupport::TempDir tmp("dirsearch");
  Touch(tmp.File("b.1us"));
  Touch(tmp.File("M\xC3\xA4rz"));
  Touch(tmp.File("\xE2\x82\xAC"));  // the euro sign: no code page 437 glyph
  fs::create_directory(tmp.File("a"));
  fs::create_symlink(tmp.File("nowhere"), tmp.File("c"));
  std::vector<DirEntry> entries;
  ASSERT_EQ(ListHostDirectory(tmp.path(), &entries), 0);
  ASSERT_EQ(entries.size(), 5u);
  // Byte order puts "M" (0x4D) before "a" (0x61), and the euro sign, starting with 0xE2, last.
  EXPECT_EQ(entries[0].host_name, "M\xC3\xA4rz");
  // Unlike the search, the listing keeps the letter case.
  EXPECT_EQ(entries[0].dos_name, "M\x84rz");
  EXPECT_EQ(entries[1].kind, DirEntry::kDirectory);
  EXPECT_EQ(entries[2].kind, DirEntry::kRegular);
  EXPECT_EQ(entries[3].kind, DirEntry::kDangling);
  EXPECT_EQ(entries[4].dos_name, "");
  EXPECT_EQ(ListHostDirectory(tmp.File("none"), &entries), 3);
}

}  // namespace
}  // namespace host
