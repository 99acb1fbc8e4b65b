#include "host/dirindex.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/codepage.h"
#include "host/dosname.h"
#include "testsupport/seeded.h"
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

TEST(DirIndex, LooksUpExactThenTheOneCaselessMatch) {
  testsupport::TempDir tmp("dirindex");
  for (const char* n : {"abc.txt", "ABC.txt", "Abc.TXT", "other", "Z\xC3\xBC" "be"}) Touch(tmp.File(n));
  DirIndex index;
  DirIndex::Names* names = nullptr;
  std::string entry;
  ASSERT_TRUE(index.Lookup(tmp.path(), "abc.txt", &entry, &names));
  EXPECT_EQ(entry, "abc.txt");  // the exact name
  // Three equal without regard to case, none exactly: ambiguous, none of them.
  EXPECT_FALSE(index.Lookup(tmp.path(), "ABC.TXT", &entry, &names));
  std::vector<std::string> candidates;
  ASSERT_NE(names, nullptr);
  EXPECT_FALSE(names->Find("ABC.TXT", &entry, &candidates));
  EXPECT_EQ(candidates, (std::vector<std::string>{"ABC.txt", "Abc.TXT", "abc.txt"}));
  ASSERT_TRUE(index.Lookup(tmp.path(), "OTHER", &entry, &names));
  EXPECT_EQ(entry, "other");  // the one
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

// The answers a plain list of the names gives: the exact name, else the
// one equal without regard to ASCII case; the one by national upper case
// of the code page 437 form (none where several are).
struct Model {
  std::set<std::string> names;
  std::map<std::string, std::set<std::string>> caseless, national;
  static std::string NationalKey(const std::string& n) {
    std::string cp;
    return HostToCp437(n, &cp) ? NationalUpper(cp) : std::string();
  }
  void Add(const std::string& n) {
    if (!names.insert(n).second) return;
    caseless[AsciiLower(n)].insert(n);
    if (std::string key = NationalKey(n); !key.empty()) national[key].insert(n);
  }
  void Remove(const std::string& n) {
    if (names.erase(n) == 0) return;
    caseless[AsciiLower(n)].erase(n);
    if (std::string key = NationalKey(n); !key.empty()) national[key].erase(n);
  }
  static bool One(const std::map<std::string, std::set<std::string>>& map, const std::string& key,
                    std::string* entry) {
    auto it = map.find(key);
    if (it == map.end() || it->second.size() != 1) return false;
    *entry = *it->second.begin();
    return true;
  }
  bool Find(const std::string& q, std::string* entry) const {
    if (names.count(q) != 0) return *entry = q, true;
    return One(caseless, AsciiLower(q), entry);
  }
  bool FindNational(const std::string& cp437, std::string* entry) const {
    return One(national, NationalUpper(cp437), entry);
  }
};

// Every kind of lookup of each of `queries` answers what the model does.
void ExpectSame(const DirIndex::Names& names, const Model& model, const std::vector<std::string>& queries) {
  EXPECT_EQ(names.Count(), model.names.size());
  std::string got, want, cp;
  for (const std::string& q : queries) {
    for (const std::string& v : {q, AsciiUpper(q), AsciiLower(q)}) {
      const bool found = model.Find(v, &want);
      ASSERT_EQ(names.Find(v, &got), found) << v;
      if (found) {
        EXPECT_EQ(got, want) << v;
      }
      EXPECT_EQ(names.Has(v), model.names.count(v) != 0) << v;
      if (!HostToCp437(v, &cp)) continue;
      for (const std::string& c : {cp, NationalUpper(cp)}) {
        const bool national = model.FindNational(c, &want);
        ASSERT_EQ(names.FindNational(c, &got), national) << v;
        if (national) {
          EXPECT_EQ(got, want) << v;
        }
      }
    }
  }
}

// Names in every case of one key, national letters that upper-case to
// ASCII ones, names without a code page 437 form, and enough names that
// the tables grow and own changes leave many removed names behind.
TEST(DirIndex, AnswersAsAListOfTheNamesThroughReadsAndOwnChanges) {
  testsupport::TempDir tmp("dirindex");
  Model model;
  for (int m = 0; m < 32; ++m) {  // "abcde" in all 32 cases
    std::string n = "abcde.1us";
    for (int b = 0; b < 5; ++b)
      if (m & (1 << b)) n[b] = AsciiUpper(n[b]);
    model.Add(n);
  }
  for (const char* n : {"zebe", "ZEBE", "z\xC3\xA8" "be", "Z\xC3\xBC" "be", "z\xC3\xBC" "be", "zube",
                        "\xE2\x82\xAC" "uro", "bad\xFF", "\xC3\x87" "a", "\xC3\xA7" "a"})
    model.Add(n);
  for (int i = 0; i < 3000; ++i) model.Add("R" + std::to_string(100000 + i) + ".1AS");
  for (const std::string& n : model.names) Touch(tmp.File(n));
  Age(tmp.path());
  std::vector<std::string> queries(model.names.begin(), model.names.end());
  for (const char* q : {"missing", "z\xC3\xA4" "be", "r1.1as", "ABCDE.1U"}) queries.push_back(q);

  DirIndex index;
  DirIndex::Names* names = index.Current(tmp.path());
  ASSERT_NE(names, nullptr);
  ExpectSame(*names, model, queries);
  // "zèbe" upper-cases to "ZEBE": the pure-ASCII names of that key and
  // the national one are all candidates, none the answer.
  std::string entry;
  std::vector<std::string> candidates;
  EXPECT_FALSE(names->FindNational("z\x8A" "be", &entry, &candidates));
  EXPECT_EQ(candidates, (std::vector<std::string>{"ZEBE", "zebe", "z\xC3\xA8" "be"}));
  EXPECT_FALSE(names->FindNational("\x87" "A", &entry, &candidates));  // "çA": "Ça" and "ça"
  EXPECT_EQ(candidates, (std::vector<std::string>{"\xC3\x87" "a", "\xC3\xA7" "a"}));

  // Own renames and removals, in a random order: most of the names go,
  // some come back, some are new.
  testsupport::SeededRandom rng(7);
  for (int round = 0; round < 4000; ++round) {
    const std::string& pick = queries[rng() % queries.size()];
    const std::string fresh = rng() % 3 == 0 ? pick : "N" + std::to_string(rng() % 500) + "\xC3\xA9.1pr";
    const bool add = rng() % 4 == 0;
    DirIndex::Names* change = index.BeginChange(tmp.path());
    ASSERT_EQ(change, names);
    Age(tmp.path());  // as a rename would move it, past the clock's tick
    index.EndChange(change, tmp.path(), add ? fresh : "", pick);
    model.Remove(pick);
    if (add) {
      model.Add(fresh);
      queries.push_back(fresh);
    }
    if (round % 1000 == 999) ExpectSame(*names, model, queries);
  }
  ExpectSame(*names, model, queries);
}

}  // namespace
}  // namespace host
