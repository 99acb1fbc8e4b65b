#include "host/dirindex.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "testsupport/tempdir.h"

namespace host {
namespace {

namespace fs = std::filesystem;

void Touch(const std::string& path) { std::ofstream(path, std::ios::binary) << "x"; }

// Moves a directory's modification time by `seconds` from now (an hour
// back: as if it had not changed for a while).
void Age(const std::string& dir, int seconds = -3600) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = ::time(nullptr) + seconds;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
}

TEST(DirIndex, LooksUpExactThenFirstInByteOrder) {
  testsupport::TempDir tmp("dirindex");
  for (const char* n : {"abc.txt", "ABC.txt", "Abc.TXT", "other", "Z\xC3\xBC" "be"}) Touch(tmp.File(n));
  DirIndex index;
  DirIndex::Names* names = nullptr;
  std::string entry;
  ASSERT_TRUE(index.Lookup(tmp.path(), "abc.txt", &entry, &names));
  EXPECT_EQ(entry, "abc.txt");  // the exact name
  ASSERT_TRUE(index.Lookup(tmp.path(), "ABC.TXT", &entry, &names));
  EXPECT_EQ(entry, "ABC.txt");  // the first of three in byte order
  EXPECT_FALSE(index.Lookup(tmp.path(), "none", &entry, &names));
  ASSERT_NE(names, nullptr);  // the directory is there, the name is not
  // A national letter keeps its host name under its upper case.
  ASSERT_TRUE(names->FindNational("Z\x9A" "BE", &entry));
  EXPECT_EQ(entry, "Z\xC3\xBC" "be");
  EXPECT_FALSE(index.Lookup(tmp.File("missing"), "abc.txt", &entry, &names));
  EXPECT_EQ(names, nullptr);  // no directory to read
}

// Own changes bracketed by BeginChange / EndChange keep the index; a
// change by anyone else moves the directory's stamp and the index is read
// again.
TEST(DirIndex, FollowsOwnAndOutsideChanges) {
  testsupport::TempDir tmp("dirindex");
  Touch(tmp.File("Old.1us"));
  Age(tmp.path());
  DirIndex index;
  DirIndex::Names* names = index.Current(tmp.path());
  ASSERT_NE(names, nullptr);
  EXPECT_FALSE(names->racy);  // last changed an hour ago

  DirIndex::Names* change = index.BeginChange(tmp.path());
  ASSERT_EQ(change, names);
  fs::rename(tmp.File("Old.1us"), tmp.File("New.1us"));
  index.EndChange(change, tmp.path(), "New.1us", "Old.1us");
  EXPECT_TRUE(index.Holds(change));
  std::string entry;
  EXPECT_TRUE(index.Lookup(tmp.path(), "NEW.1US", &entry, &names));
  EXPECT_EQ(entry, "New.1us");
  EXPECT_FALSE(index.Lookup(tmp.path(), "OLD.1US", &entry, &names));

  Age(tmp.path());
  names = index.Current(tmp.path());
  Touch(tmp.File("theirs.1us"));  // behind the index's back
  EXPECT_TRUE(index.Lookup(tmp.path(), "THEIRS.1US", &entry, &names));
  EXPECT_EQ(entry, "theirs.1us");

  // A change begun on a directory changed meanwhile drops the index.
  Age(tmp.path());
  ASSERT_NE(index.Current(tmp.path()), nullptr);
  Touch(tmp.File("more.1us"));
  EXPECT_EQ(index.BeginChange(tmp.path()), nullptr);
  EXPECT_TRUE(index.Lookup(tmp.path(), "MORE.1US", &entry, &names));
}

// An index read within the clock tick of the directory's last change may
// miss a change in that same tick: it is read again, and never updated by
// an own change.
TEST(DirIndex, ReadInTheTickOfAChangeIsReadAgain) {
  testsupport::TempDir tmp("dirindex");
  Touch(tmp.File("a"));
  Age(tmp.path(), 3600);  // not older than the clock's tick
  DirIndex index;
  DirIndex::Names* names = index.Current(tmp.path());
  ASSERT_NE(names, nullptr);
  EXPECT_TRUE(names->racy);
  EXPECT_EQ(index.ForChange(names), nullptr);
  EXPECT_FALSE(index.Holds(names));
}

TEST(DirIndex, ForgetsTreesRemoved) {
  testsupport::TempDir tmp("dirindex");
  fs::create_directories(tmp.File("tree/sub"));
  fs::create_directories(tmp.File("treetop"));
  DirIndex index;
  DirIndex::Names* sub = index.Current(tmp.File("tree/sub"));
  DirIndex::Names* top = index.Current(tmp.File("treetop"));
  index.ForgetBelow(tmp.File("tree"));
  EXPECT_FALSE(index.Holds(sub));
  EXPECT_TRUE(index.Holds(top));  // a name that only starts the same
}

}  // namespace
}  // namespace host
