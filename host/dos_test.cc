#include "host/dos.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "testsupport/faultdos.h"
#include "testsupport/seeded.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// A fresh temporary directory that is the working directory while a test
// runs.
class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    char tmpl[] = "/tmp/dos_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Sets the directory's modification time an hour back, as if it had not
  // changed for a while.
  void AgeDirectory() const {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - 3600;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, dir_.c_str(), times, 0), 0);
  }
  static void Touch(const fs::path& p, const std::string& content = "x") {
    std::ofstream(p, std::ios::binary) << content;
  }
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> Search(std::string_view pattern, uint8_t attr, int* first_rc = nullptr) {
    std::vector<std::string> names;
    SearchRec rec;
    int rc = dos_.FindFirst(pattern, attr, &rec);
    if (first_rc) *first_rc = rc;
    while (rc == 0) {
      names.push_back(rec.name);
      rc = dos_.FindNext(&rec);
    }
    return names;
  }

  Dos dos_;
  fs::path dir_;
  fs::path old_cwd_;
};

TEST(DosFreeSpaceCount, CapsAtSigned32Bit) {
  EXPECT_EQ(DosFreeSpaceCount(0), 0);
  EXPECT_EQ(DosFreeSpaceCount(2147483647ull), 2147483647);
  EXPECT_EQ(DosFreeSpaceCount(2147483648ull), 2147483647);
  EXPECT_EQ(DosFreeSpaceCount(5ull << 40), 2147483647);
}

class MapErrnoProbe : public Dos {
 public:
  static int Map(int err) { return MapErrno(err); }
};

TEST(DosMapErrno, HostErrorsBecomeDosCodes) {
  const std::pair<int, int> cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4},   {ENFILE, 4},   {EACCES, 5},  {EPERM, 5},
      {EBADF, 6},  {EROFS, 150}, {EIO, 162},    {ENOSPC, 101}, {EDQUOT, 101}, {EXDEV, 17},
      {0, 0},      {EISDIR, 5},  {ENOTSUP, 162},
  };
  for (const auto& [err, code] : cases) EXPECT_EQ(MapErrnoProbe::Map(err), code) << err;
}

TEST_F(DosTest, CreatedNameIsFoundInAnyCase) {
  int h = -1;
  ASSERT_EQ(dos_.Open("Transfer.ssn", OpenMode::kCreate, &h), 0);
  EXPECT_EQ(dos_.Close(h), 0);
  uint8_t attr = 0;
  EXPECT_EQ(dos_.GetAttr("TRANSFER.SSN", &attr), 0);
  EXPECT_EQ(attr & dos_attr::kDirectory, 0);
  ASSERT_EQ(dos_.Open("TRANSFER.SSN", OpenMode::kRead, &h), 0);
  EXPECT_EQ(dos_.Close(h), 0);
  EXPECT_EQ(Search("*.*", 0x20), std::vector<std::string>{"TRANSFER.SSN"});
}

TEST_F(DosTest, ResolutionPrefersExactThenTheOneOfAnotherCase) {
  Touch(dir_ / "abc.txt", "lower");
  Touch(dir_ / "ABC.txt", "mixed");
  Touch(dir_ / "one.txt", "one");
  std::string hp;
  ASSERT_EQ(dos_.Resolve("abc.txt", &hp), 0);
  EXPECT_EQ(hp, "abc.txt");
  ASSERT_EQ(dos_.Resolve("ONE.TXT", &hp), 0);
  EXPECT_EQ(hp, "one.txt");
  // Two of another case, none exact: neither is guessed.
  ASSERT_EQ(dos_.Resolve("Abc.TXT", &hp), 0);
  EXPECT_EQ(hp, "Abc.TXT");
  std::vector<std::string> candidates;
  EXPECT_TRUE(dos_.Ambiguous("Abc.TXT", &candidates));
  EXPECT_EQ(candidates, (std::vector<std::string>{"ABC.txt", "abc.txt"}));
  EXPECT_FALSE(dos_.Ambiguous("abc.txt", &candidates));
  EXPECT_FALSE(dos_.Ambiguous("ONE.TXT", &candidates));
  int h = -1;
  EXPECT_EQ(dos_.Open("ABC.TXT", OpenMode::kRead, &h), dos_error::kFileNotFound);
  // A directory on the way: the path resolves into none of them.
  fs::create_directory(dir_ / "smith");
  fs::create_directory(dir_ / "Smith");
  Touch(dir_ / "smith" / "R.1US", "lower");
  Touch(dir_ / "Smith" / "R.1US", "mixed");
  EXPECT_NE(dos_.Open("SMITH\\R.1US", OpenMode::kRead, &h), 0);
  EXPECT_TRUE(dos_.Ambiguous("SMITH\\R.1US", &candidates));
  EXPECT_EQ(candidates, (std::vector<std::string>{"Smith", "smith"}));
  EXPECT_TRUE(dos_.Ambiguous("SMITH\\", &candidates));
  // National letters: the tier after the ASCII one ("ZÜBE" as a prompt
  // upper-cases "zübe").
  Touch(dir_ / "z\xC3\xBC" "be", "lower");
  Touch(dir_ / "Z\xC3\xBC" "be", "mixed");
  EXPECT_TRUE(dos_.Ambiguous("Z\x9A" "BE", &candidates));
  EXPECT_EQ(candidates.size(), 2u);
  fs::remove(dir_ / "z\xC3\xBC" "be");
  EXPECT_FALSE(dos_.Ambiguous("Z\x9A" "BE", &candidates));
  ASSERT_EQ(dos_.Resolve("Z\x9A" "BE", &hp), 0);
  EXPECT_EQ(hp, "Z\xC3\xBC" "be");
  // Directories on the way resolve the same way, with either separator.
  fs::create_directories(dir_ / "Data" / "Sub");
  Touch(dir_ / "Data" / "Sub" / "f.1us");
  ASSERT_EQ(dos_.Resolve("DATA\\sub/F.1US", &hp), 0);
  EXPECT_EQ(hp, "Data/Sub/f.1us");
  ASSERT_EQ(dos_.Resolve(dir_.string() + "\\DATA\\SUB\\F.1US", &hp), 0);
  EXPECT_EQ(hp, (dir_ / "Data" / "Sub" / "f.1us").string());
  // "C:" is the host root.
  ASSERT_EQ(dos_.Resolve("c:" + dir_.string() + "/data", &hp), 0);
  EXPECT_EQ(hp, (dir_ / "Data").string());
}

TEST_F(DosTest, CreateOverOtherCaseReplacesThatFile) {
  Touch(dir_ / "TaxOpt.us0", "old content");
  int h = -1;
  ASSERT_EQ(dos_.Open("TAXOPT.US0", OpenMode::kCreate, &h), 0);
  size_t put = 0;
  ASSERT_EQ(dos_.Write(h, "new", 3, &put), 0);
  EXPECT_EQ(put, 3u);
  ASSERT_EQ(dos_.Close(h), 0);
  EXPECT_EQ(Slurp(dir_ / "TaxOpt.us0"), "new");
  EXPECT_FALSE(fs::exists(dir_ / "TAXOPT.US0") && !fs::equivalent(dir_ / "TAXOPT.US0", dir_ / "TaxOpt.us0"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// The caseless lookup keeps an index of each directory; these change the
// directory behind the object's back and check that it never answers from
// a stale index.
TEST_F(DosTest, ExternalCreateInOtherCaseIsFound) {
  std::string hp;
  int h = -1;
  // The index is read by a lookup that misses, and kept by an own create.
  ASSERT_EQ(dos_.Resolve("DATA.TXT", &hp), 0);
  EXPECT_EQ(hp, "DATA.TXT");
  for (const char* own : {"Own1.txt", "Own2.txt"}) {
    ASSERT_EQ(dos_.Open(own, OpenMode::kCreate, &h), 0);
    ASSERT_EQ(dos_.Close(h), 0);
  }
  // An index of a directory last changed long ago is trusted until the
  // directory changes.
  AgeDirectory();
  ASSERT_EQ(dos_.Resolve("DATA.TXT", &hp), 0);
  EXPECT_EQ(hp, "DATA.TXT");
  Touch(dir_ / "data.txt", "theirs");
  ASSERT_EQ(dos_.Resolve("DATA.TXT", &hp), 0);
  EXPECT_EQ(hp, "data.txt");
  ASSERT_EQ(dos_.Open("DATA.TXT", OpenMode::kRead, &h), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  // Removed behind its back: no longer found.
  fs::remove(dir_ / "data.txt");
  EXPECT_EQ(dos_.Open("DATA.TXT", OpenMode::kRead, &h), 2);
}

TEST_F(DosTest, CreateAfterExternalCreateInOtherCaseReplacesIt) {
  int h = -1;
  for (const char* own : {"first.1us", "second.1us"}) {  // index read and kept
    ASSERT_EQ(dos_.Open(own, OpenMode::kCreate, &h), 0);
    ASSERT_EQ(dos_.Close(h), 0);
  }
  AgeDirectory();
  ASSERT_EQ(dos_.Open("third.1us", OpenMode::kCreate, &h), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  Touch(dir_ / "Ret.1us", "theirs");
  ASSERT_EQ(dos_.Open("RET.1US", OpenMode::kCreate, &h), 0);
  size_t put = 0;
  ASSERT_EQ(dos_.Write(h, "ours", 4, &put), 0);
  ASSERT_EQ(dos_.Close(h), 0);
  EXPECT_EQ(Slurp(dir_ / "Ret.1us"), "ours");
  EXPECT_FALSE(fs::exists(dir_ / "RET.1US") && !fs::equivalent(dir_ / "RET.1US", dir_ / "Ret.1us"));
  EXPECT_EQ(Search("*.1US", 0x20),
            (std::vector<std::string>{"FIRST.1US", "RET.1US", "SECOND.1US", "THIRD.1US"}));
}

// Many names, changed by this object and by others in turn; every lookup
// must agree with a plain scan of the directory.
TEST_F(DosTest, IndexAgreesWithDirectoryScanOverManyChanges) {
  auto reference = [&](const std::string& name) {
    std::string one;
    int same_count = 0;
    for (const auto& e : fs::directory_iterator(dir_)) {
      std::string n = e.path().filename().string();
      if (n == name) return n;
      bool same = n.size() == name.size() &&
                  std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                    return std::toupper(static_cast<unsigned char>(a)) ==
                           std::toupper(static_cast<unsigned char>(b));
                  });
      if (same) {
        one = n;
        ++same_count;
      }
    }
    return same_count == 1 ? one : name;  // several: ambiguous, none of them
  };
  auto spell = [](int id, unsigned variant) {
    std::string n = "f" + std::to_string(id) + ".abc";
    for (size_t i = 0; i < n.size(); ++i)
      if ((variant >> i) & 1) n[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(n[i])));
    return n;
  };
  testsupport::SeededRandom next(12345);
  for (int step = 0; step < 1500; ++step) {
    const int id = static_cast<int>(next() % 150);
    const std::string name = spell(id, next());
    int h = -1;
    switch (next() % 6) {
      case 0:
      case 1:
        ASSERT_EQ(dos_.Open(name, OpenMode::kCreate, &h), 0) << name;
        ASSERT_EQ(dos_.Close(h), 0);
        break;
      case 2: Touch(dir_ / name); break;  // another process, in its own spelling
      case 3: dos_.Erase(name); break;
      case 4: {
        std::error_code ec;
        fs::remove(dir_ / reference(name), ec);
        break;
      }
      case 5: dos_.Rename(name, spell(static_cast<int>(next() % 150), next())); break;
    }
    const std::string probe = spell(static_cast<int>(next() % 150), next());
    std::string hp;
    ASSERT_EQ(dos_.Resolve(probe, &hp), 0);
    ASSERT_EQ(hp, reference(probe)) << "step " << step << " probe " << probe;
  }
}

TEST_F(DosTest, DirectoriesMadeAndRemoved) {
  EXPECT_EQ(dos_.MakeDirectory("One"), 0);
  EXPECT_TRUE(fs::is_directory(dir_ / "One"));
  EXPECT_EQ(dos_.MakeDirectory("ONE"), 5);         // taken, in another case
  EXPECT_EQ(dos_.MakeDirectory("no\\such\\x"), 3);  // a missing parent
  EXPECT_EQ(dos_.MakeDirectories("one\\Two\\three"), 0);
  EXPECT_TRUE(fs::is_directory(dir_ / "One" / "Two" / "three"));
  EXPECT_EQ(dos_.MakeDirectories("ONE/two"), 0);  // exists already
  EXPECT_EQ(dos_.MakeDirectories(dir_.string() + "/Abs/Path"), 0);
  EXPECT_TRUE(fs::is_directory(dir_ / "Abs" / "Path"));
  Touch(dir_ / "file.txt");
  EXPECT_EQ(dos_.MakeDirectories("FILE.TXT\\below"), 5);
  EXPECT_EQ(dos_.MakeDirectories("D:\\x"), 15);

  std::string tmp;
  ASSERT_EQ(dos_.MakeTempDirectory(dir_.string() + "/work-", &tmp), 0);
  EXPECT_EQ(tmp.rfind(dir_.string() + "/work-", 0), 0u);
  EXPECT_EQ(tmp.size(), dir_.string().size() + 6 + 6);
  struct stat st;
  ASSERT_EQ(::stat(tmp.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::string other;
  ASSERT_EQ(dos_.MakeTempDirectory(dir_.string() + "/work-", &other), 0);
  EXPECT_NE(other, tmp);
  EXPECT_EQ(dos_.MakeTempDirectory(dir_.string() + "/nosuch/work-", &other), 3);

  // A tree goes whole; a link inside it goes, what it points to stays.
  Touch(dir_ / "One" / "Two" / "f.1us");
  fs::create_symlink(dir_ / "file.txt", dir_ / "One" / "link");
  EXPECT_EQ(dos_.RemoveTree("ONE"), 0);
  EXPECT_FALSE(fs::exists(dir_ / "One"));
  EXPECT_TRUE(fs::exists(dir_ / "file.txt"));
  EXPECT_EQ(dos_.RemoveTree("ONE"), 0);  // nothing left to remove
  EXPECT_EQ(dos_.RemoveTree("gone\\deeper"), 0);
  EXPECT_EQ(dos_.MakeDirectory("one"), 0);  // the name is free again
  EXPECT_TRUE(fs::is_directory(dir_ / "one"));

  // A scratch tree made, filled and removed over and over (by its full
  // path, in another letter case each time): what is remembered of the
  // removed tree never answers for the new one.
  for (const char* spelling : {"Scratch", "SCRATCH", "scratch"}) {
    ASSERT_EQ(dos_.MakeDirectory(std::string(spelling)), 0) << spelling;
    int h = -1;
    ASSERT_EQ(dos_.Open(std::string(spelling) + "\\A.TMP", OpenMode::kCreate, &h), 0) << spelling;
    dos_.Close(h);
    uint8_t attr = 0;
    EXPECT_EQ(dos_.GetAttr("scratch\\a.tmp", &attr), 0) << spelling;
    EXPECT_TRUE(fs::exists(dir_ / spelling / "A.TMP")) << spelling;
    EXPECT_EQ(dos_.RemoveTree("SCRATCH"), 0) << spelling;
    EXPECT_EQ(dos_.GetAttr("scratch\\a.tmp", &attr), 3) << spelling;
    EXPECT_EQ(dos_.GetAttr("scratch", &attr), 2) << spelling;
  }
}

TEST_F(DosTest, PathErrors) {
  int h = -1;
  EXPECT_EQ(dos_.Open("missing.dat", OpenMode::kRead, &h), 2);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(dos_.Open("nodir\\x.dat", OpenMode::kRead, &h), 3);
  EXPECT_EQ(dos_.Open("nodir\\x.dat", OpenMode::kCreate, &h), 3);
  EXPECT_EQ(dos_.Open("Q:\\x.dat", OpenMode::kRead, &h), 15);
  EXPECT_EQ(dos_.Open("", OpenMode::kRead, &h), 2);
  Touch(dir_ / "file");
  EXPECT_EQ(dos_.Open("file\\x.dat", OpenMode::kRead, &h), 3);  // a file is no directory
  fs::create_directory(dir_ / "sub");
  EXPECT_EQ(dos_.Open("sub", OpenMode::kRead, &h), 5);  // a directory is no file
  uint8_t attr = 0;
  EXPECT_EQ(dos_.GetAttr("sub", &attr), 0);
  EXPECT_NE(attr & dos_attr::kDirectory, 0);
  EXPECT_EQ(dos_.GetAttr("missing", &attr), 2);
  EXPECT_EQ(dos_.GetAttr("nodir\\missing", &attr), 3);
  EXPECT_EQ(dos_.GetAttr("Q:\\", &attr), 15);
  EXPECT_EQ(dos_.GetAttr("C:\\", &attr), 0);
}

TEST_F(DosTest, ReadWriteSeekSize) {
  int h = -1;
  ASSERT_EQ(dos_.Open("data.bin", OpenMode::kCreate, &h), 0);
  size_t n = 0;
  ASSERT_EQ(dos_.Write(h, "0123456789", 10, &n), 0);
  int64_t size = 0;
  ASSERT_EQ(dos_.Size(h, &size), 0);
  EXPECT_EQ(size, 10);
  ASSERT_EQ(dos_.Seek(h, 4), 0);
  char buf[16] = {};
  ASSERT_EQ(dos_.Read(h, buf, 16, &n), 0);  // a short read is no error here
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(std::string(buf, n), "456789");
  ASSERT_EQ(dos_.Read(h, buf, 4, &n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(dos_.Seek(h, -1), 1);
  EXPECT_EQ(dos_.Sync(h), 0);
  EXPECT_EQ(dos_.Close(h), 0);
  // A handle that is not (or no longer) open.
  EXPECT_EQ(dos_.Close(h), 6);
  EXPECT_EQ(dos_.Read(h, buf, 1, &n), 6);
  EXPECT_EQ(dos_.Write(h, buf, 1, &n), 6);
  EXPECT_EQ(dos_.Close(1), 6);  // standard output is none of ours
  // Reading a file opened for reading only, writing is refused.
  ASSERT_EQ(dos_.Open("data.bin", OpenMode::kRead, &h), 0);
  EXPECT_NE(dos_.Write(h, "x", 1, &n), 0);
  EXPECT_EQ(dos_.Close(h), 0);
}

TEST_F(DosTest, WholeFilesAreReadOnlyFromRegularFiles) {
  Touch("RET.1US", "0123456789");
  ASSERT_EQ(::mkfifo("FIFO.1US", 0600), 0);  // opening it for reading would wait for a writer
  fs::create_directory("DIR.1US");
  fs::create_symlink("/dev/null", "DEV.1US");
  fs::create_symlink("FIFO.1US", "LINK.1US");
  fs::create_symlink("nowhere", "DANGLING.1US");
  const struct {
    const char* path;
    int64_t limit;
    int rc;
    FileKind kind;
    int64_t size;
    std::string bytes;
  } cases[] = {
      {"ret.1us", 10, 0, FileKind::kRegular, 10, "0123456789"},  // found in any case
      {"RET.1US", 9, 0, FileKind::kRegular, 10, ""},             // over the limit: not read
      {"FIFO.1US", 100, 0, FileKind::kFifo, 0, ""},
      {"LINK.1US", 100, 0, FileKind::kFifo, 0, ""},
      {"DEV.1US", 100, 0, FileKind::kDevice, 0, ""},
      {"DIR.1US", 1 << 20, 0, FileKind::kDirectory, -1, ""},
      {"DANGLING.1US", 100, dos_error::kFileNotFound, FileKind::kOther, 0, ""},
      {"GONE.1US", 100, dos_error::kFileNotFound, FileKind::kOther, 0, ""},
      {"NODIR\\RET.1US", 100, dos_error::kPathNotFound, FileKind::kOther, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    FileKind kind = FileKind::kRegular;
    int64_t size = -2;
    std::vector<uint8_t> bytes = {1, 2, 3};
    FileIdentity id{1, 1, 1, 1, 1};
    EXPECT_EQ(dos_.ReadWholeFile(c.path, c.limit, &kind, &size, &bytes, &id), c.rc);
    EXPECT_EQ(kind, c.kind);
    if (c.size >= 0) {
      EXPECT_EQ(size, c.size);
    }
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes);
    // The file that was read, as the compare before a replace takes it.
    FileIdentity now;
    if (!c.bytes.empty()) {
      ASSERT_EQ(dos_.Identify(c.path, &now), 0);
    }
    EXPECT_EQ(id, now);
  }
}

// The object keeps each open file's size and position itself: reads,
// writes and seeks in any order leave the bytes a plain file would hold.
TEST_F(DosTest, KeptSizesAndPositionsMatchTheFile) {
  int h = -1;
  ASSERT_EQ(dos_.Open("kept.bin", OpenMode::kCreate, &h), 0);
  std::string expect;
  auto put = [&](int64_t at, const std::string& bytes) {
    ASSERT_EQ(dos_.Seek(h, at), 0);
    size_t n = 0;
    ASSERT_EQ(dos_.Write(h, bytes.data(), bytes.size(), &n), 0);
    ASSERT_EQ(n, bytes.size());
    if (expect.size() < at + bytes.size()) expect.resize(at + bytes.size(), '\0');
    expect.replace(static_cast<size_t>(at), bytes.size(), bytes);
  };
  auto check = [&](int64_t at, size_t len) {
    ASSERT_EQ(dos_.Seek(h, at), 0);
    std::string got(len, '?');
    size_t n = 0;
    ASSERT_EQ(dos_.Read(h, got.data(), len, &n), 0);
    got.resize(n);
    EXPECT_EQ(got, expect.substr(std::min(expect.size(), static_cast<size_t>(at)), len)) << "at " << at;
    int64_t size = -1;
    ASSERT_EQ(dos_.Size(h, &size), 0);
    EXPECT_EQ(size, static_cast<int64_t>(expect.size()));
  };
  put(0, "abcdefgh");
  check(2, 3);
  put(4, "XY");       // inside the file, right after a read elsewhere
  check(0, 16);
  put(12, "tail");    // past the end: a gap of zeros
  check(6, 10);
  put(2, "mid");
  size_t n = 0;
  ASSERT_EQ(dos_.Write(h, "+", 1, &n), 0);  // goes on after the last write
  expect.replace(5, 1, "+");
  check(0, 32);
  ASSERT_EQ(dos_.Write(h, "!", 1, &n), 0);  // and after the last read: at the end
  expect += "!";
  check(0, 32);
  EXPECT_EQ(dos_.Close(h), 0);
  EXPECT_EQ(Slurp(dir_ / "kept.bin"), expect);
  // An existing file opened for reading and writing: its size is asked
  // once, then kept.
  ASSERT_EQ(dos_.Open("KEPT.BIN", OpenMode::kReadWrite, &h), 0);
  check(10, 4);
  put(static_cast<int64_t>(expect.size()), "end");
  check(0, 64);
  EXPECT_EQ(dos_.Close(h), 0);
  EXPECT_EQ(Slurp(dir_ / "kept.bin"), expect);
}

// A directory is resolved once, but a directory that another program moves,
// removes or makes anew is found where it is now.
TEST_F(DosTest, RememberedDirectoriesFollowOutsideChanges) {
  fs::create_directory(dir_ / "sub");
  Touch(dir_ / "sub" / "a.txt", "first");
  uint8_t attr = 0;
  ASSERT_EQ(dos_.GetAttr("SUB\\A.TXT", &attr), 0);
  // Moved away and made anew in another letter case, with other files.
  fs::rename(dir_ / "sub", dir_ / "old");
  fs::create_directory(dir_ / "Sub");
  Touch(dir_ / "Sub" / "b.txt", "second");
  EXPECT_EQ(dos_.GetAttr("SUB\\A.TXT", &attr), 2);
  int h = -1;
  ASSERT_EQ(dos_.Open("sub\\b.txt", OpenMode::kRead, &h), 0);
  char buf[16] = {};
  size_t n = 0;
  ASSERT_EQ(dos_.Read(h, buf, sizeof buf, &n), 0);
  EXPECT_EQ(std::string(buf, n), "second");
  dos_.Close(h);
  // Each kind of call finds the directory again after it is replaced.
  struct Case {
    const char* what;
    std::function<int()> call;
    const char* file;  // in the new directory afterwards (empty: none)
    const char* content;
  };
  std::vector<Case> cases = {
      {"create", [&] { int c = -1; int rc = dos_.Open("SUB\\NEW.TXT", OpenMode::kCreate, &c); if (rc == 0) dos_.Close(c); return rc; }, "NEW.TXT", ""},
      {"erase", [&] { return dos_.Erase("SUB\\B.TXT"); }, "", ""},
      {"rename", [&] { return dos_.Rename("SUB\\B.TXT", "SUB\\C.TXT"); }, "C.TXT", "second"},
      {"replace", [&] { return dos_.Replace("SUB\\B.TXT", "SUB\\D.TXT"); }, "D.TXT", "second"},
  };
  int round = 0;
  for (const Case& c : cases) {
    // Resolved now, then swapped for a fresh directory behind the object.
    ASSERT_EQ(dos_.GetAttr("SUB\\B.TXT", &attr), 0) << c.what;
    fs::rename(dir_ / "Sub", dir_ / ("gone" + std::to_string(round++)));
    fs::create_directory(dir_ / "Sub");
    Touch(dir_ / "Sub" / "b.txt", "second");
    EXPECT_EQ(c.call(), 0) << c.what;
    if (*c.file) {
      EXPECT_EQ(Slurp(dir_ / "Sub" / c.file), c.content) << c.what;
    } else {
      EXPECT_FALSE(fs::exists(dir_ / "Sub" / "b.txt")) << c.what;
    }
    fs::remove_all(dir_ / "Sub");
    fs::create_directory(dir_ / "Sub");
    Touch(dir_ / "Sub" / "b.txt", "second");
  }
  // A directory that is gone for good is a missing path.
  fs::remove_all(dir_ / "Sub");
  EXPECT_EQ(dos_.Open("SUB\\B.TXT", OpenMode::kRead, &h), 3);
  EXPECT_EQ(dos_.Open("SUB\\B.TXT", OpenMode::kCreate, &h), 3);
}

TEST_F(DosTest, EraseRenameReplace) {
  Touch(dir_ / "Old.tmp", "new data");
  Touch(dir_ / "Target.1us", "old data");
  EXPECT_EQ(dos_.Rename("OLD.TMP", "TARGET.1US"), 5);  // never over an existing name
  EXPECT_EQ(dos_.Rename("none.tmp", "x.tmp"), 2);
  EXPECT_EQ(dos_.Rename("Q:\\a", "b"), 15);
  EXPECT_EQ(dos_.Replace("OLD.TMP", "TARGET.1US"), 0);
  EXPECT_FALSE(fs::exists(dir_ / "Old.tmp"));
  EXPECT_EQ(Slurp(dir_ / "Target.1us"), "new data");  // host name kept
  EXPECT_EQ(dos_.Rename("TARGET.1US", "Moved.1us"), 0);
  EXPECT_EQ(Slurp(dir_ / "Moved.1us"), "new data");
  EXPECT_EQ(dos_.Erase("moved.1US"), 0);
  EXPECT_EQ(dos_.Erase("moved.1US"), 2);
  fs::create_directory(dir_ / "sub");
  EXPECT_EQ(dos_.Erase("SUB"), 5);
  EXPECT_EQ(dos_.Replace("missing.tmp", "x"), 2);
}

// A fresh file is put in place of its name only when it is closed whole:
// a link there is replaced, never written through, and a file given up or
// missing a write leaves nothing, not even its temporary name.
TEST_F(DosTest, ReplaceWritesAFreshFileOverTheName) {
  const fs::path outside = dir_ / "sub";
  fs::create_directory(outside);
  Touch(outside / "victim", "victim");
  fs::create_symlink(outside / "victim", dir_ / "Link.1PR");
  Touch(dir_ / "Hard.1PR", "hard");
  fs::create_hard_link(dir_ / "Hard.1PR", outside / "hard");
  auto write = [&](const char* name, std::string_view text) {
    int h = -1;
    EXPECT_EQ(dos_.Open(name, OpenMode::kReplace, &h), 0);
    size_t put = 0;
    EXPECT_EQ(dos_.Write(h, text.data(), text.size(), &put), 0);
    return h;
  };
  EXPECT_EQ(dos_.Close(write("LINK.1PR", "new")), 0);
  EXPECT_EQ(dos_.Close(write("hard.1pr", "new hard")), 0);
  EXPECT_FALSE(fs::is_symlink(dir_ / "Link.1PR"));
  EXPECT_EQ(Slurp(dir_ / "Link.1PR"), "new");
  EXPECT_EQ(Slurp(outside / "victim"), "victim");
  EXPECT_EQ(Slurp(dir_ / "Hard.1PR"), "new hard");
  EXPECT_EQ(Slurp(outside / "hard"), "hard");
  // Given up, or never closed (the object ends), nothing is put in place.
  dos_.Discard(write("Link.1PR", "dropped"));
  {
    Dos other;
    int h = -1;
    ASSERT_EQ(other.Open("Gone.1PR", OpenMode::kReplace, &h), 0);
  }
  EXPECT_EQ(Slurp(dir_ / "Link.1PR"), "new");
  EXPECT_FALSE(fs::exists(dir_ / "Gone.1PR"));
  // A file that need not survive a crash is put in place all the same.
  int h = write("Marker.OK", "marker");
  EXPECT_EQ(dos_.SkipSync(h), 0);
  EXPECT_EQ(dos_.Close(h), 0);
  EXPECT_EQ(Slurp(dir_ / "Marker.OK"), "marker");
  fs::remove(dir_ / "Marker.OK");
  EXPECT_EQ(dos_.SkipSync(1), 6);  // only for a fresh file of this object
  // A directory is no file to replace.
  EXPECT_EQ(dos_.Open("sub", OpenMode::kReplace, &h), 5);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Hard.1PR", "Link.1PR", "sub"}));
}

// A replaced file keeps its access rights: a return its owner made private
// stays private; a new file gets the defaults.
TEST_F(DosTest, ReplaceKeepsTheAccessRightsOfTheFileReplaced) {
  Touch(dir_ / "Private.1PR", "old");
  fs::permissions(dir_ / "Private.1PR", fs::perms::owner_read | fs::perms::owner_write);
  // Rights the umask would take from a new file are kept all the same.
  const auto shared = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write |
                      fs::perms::others_write;
  Touch(dir_ / "Shared.1PR", "old");
  fs::permissions(dir_ / "Shared.1PR", shared);
  for (const char* name : {"Private.1PR", "Shared.1PR", "New.1PR"}) {
    int h = -1;
    ASSERT_EQ(dos_.Open(name, OpenMode::kReplace, &h), 0);
    size_t put = 0;
    EXPECT_EQ(dos_.Write(h, "new", 3, &put), 0);
    EXPECT_EQ(dos_.Close(h), 0);
  }
  EXPECT_EQ(Slurp(dir_ / "Private.1PR"), "new");
  EXPECT_EQ(fs::status(dir_ / "Private.1PR").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(dir_ / "Shared.1PR").permissions() & fs::perms::all, shared);
  EXPECT_NE(fs::status(dir_ / "New.1PR").permissions() & fs::perms::owner_read, fs::perms::none);
}

// A private fresh file (the report of a run: names and SSNs) is its
// owner's alone, whatever the umask, and over a file open to others too.
TEST_F(DosTest, PrivateReplaceIsForTheOwnerOnly) {
  Touch(dir_ / "Transfer.csv", "old");
  fs::permissions(dir_ / "Transfer.csv", fs::perms::all);
  for (const char* name : {"TRANSFER.CSV", "New.txt"}) {
    int h = -1;
    ASSERT_EQ(dos_.Open(name, OpenMode::kReplacePrivate, &h), 0);
    size_t put = 0;
    EXPECT_EQ(dos_.Write(h, "rows", 4, &put), 0);
    EXPECT_EQ(dos_.Close(h), 0);
  }
  for (const char* name : {"Transfer.csv", "New.txt"}) {
    EXPECT_EQ(Slurp(dir_ / name), "rows");
    EXPECT_EQ(fs::status(dir_ / name).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << name;
  }
}

// Compare before replace: the file read is replaced only while it is still
// there unchanged; a name that held no file gets one only while it still
// holds none (a link that leads nowhere holds none).
TEST_F(DosTest, ReplaceOnlyTheFileThatWasRead) {
  Touch(dir_ / "R.1US", "read");
  std::vector<uint8_t> bytes;
  FileIdentity id;
  ASSERT_EQ(dos_.ReadWhole("r.1us", 1 << 20, &bytes, &id), 0);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "read");
  EXPECT_EQ(dos_.ReadWhole("none.1us", 100, &bytes, &id), 2);
  EXPECT_EQ(dos_.ReadWhole(".", 100, &bytes, &id), 5);
  ASSERT_EQ(dos_.ReadWhole("R.1US", 2, &bytes, &id), 0);
  EXPECT_EQ(bytes.size(), 2u);  // at most the limit
  auto save = [&](const char* name, const FileIdentity* expect) {
    int h = -1;
    EXPECT_EQ(dos_.Open(name, OpenMode::kReplace, &h), 0);
    EXPECT_EQ(dos_.Expect(h, expect), 0);
    size_t put = 0;
    dos_.Write(h, "mine", 4, &put);
    return dos_.Close(h);
  };
  struct timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 10, 0}};
  // Changed in place (another size and time), then replaced by a new file.
  ASSERT_EQ(dos_.ReadWhole("R.1US", 100, &bytes, &id), 0);
  Touch(dir_ / "R.1US", "theirs");
  EXPECT_EQ(save("R.1US", &id), dos_error::kFileChanged);
  ASSERT_EQ(dos_.ReadWhole("R.1US", 100, &bytes, &id), 0);
  Touch(dir_ / "new", "theirs");
  ASSERT_EQ(::utimensat(AT_FDCWD, "new", later, 0), 0);
  fs::rename(dir_ / "new", dir_ / "R.1US");
  EXPECT_EQ(save("R.1US", &id), dos_error::kFileChanged);
  EXPECT_EQ(Slurp(dir_ / "R.1US"), "theirs");
  ASSERT_EQ(dos_.ReadWhole("R.1US", 100, &bytes, &id), 0);
  EXPECT_EQ(save("R.1US", &id), 0);
  EXPECT_EQ(Slurp(dir_ / "R.1US"), "mine");
  // None was there: one that appeared stays; a dangling link is replaced.
  Touch(dir_ / "N.1PR", "theirs");
  EXPECT_EQ(save("N.1PR", nullptr), dos_error::kFileChanged);
  EXPECT_EQ(Slurp(dir_ / "N.1PR"), "theirs");
  fs::create_symlink(dir_ / "nowhere", dir_ / "D.1PR");
  EXPECT_EQ(save("D.1PR", nullptr), 0);
  EXPECT_EQ(Slurp(dir_ / "D.1PR"), "mine");
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();  // no temporary left
}

// Only a regular file opens by name, in every mode: a FIFO (whose open for
// reading would wait for a writer), a device or a directory planted at a
// name is refused at once (access denied), through a link too.
TEST_F(DosTest, OnlyRegularFilesOpen) {
  ASSERT_EQ(::mkfifo("FIFO.1PR", 0600), 0);
  fs::create_symlink("FIFO.1PR", "LINK.1PR");
  fs::create_symlink("/dev/null", "DEV.1PR");
  fs::create_directory("DIR.1PR");
  Touch(dir_ / "FILE.1PR", "file");
  const OpenMode modes[] = {OpenMode::kRead, OpenMode::kReadWrite, OpenMode::kCreate, OpenMode::kReplace};
  for (const char* name : {"FIFO.1PR", "LINK.1PR", "DEV.1PR", "DIR.1PR", "FILE.1PR"}) {
    const bool file = std::string(name) == "FILE.1PR";
    for (OpenMode mode : modes) {
      SCOPED_TRACE(std::string(name) + " mode " + std::to_string(static_cast<int>(mode)));
      // A link is replaced by a file of its own, never opened.
      const bool opens = file || (mode == OpenMode::kReplace && std::string(name) != "FIFO.1PR" &&
                                  std::string(name) != "DIR.1PR");
      int h = -1;
      const int rc = dos_.Open(name, mode, &h);
      EXPECT_EQ(rc, opens ? 0 : dos_error::kAccessDenied);
      if (rc == 0) {
        size_t n = 0;
        if (mode != OpenMode::kRead) {
          EXPECT_EQ(dos_.Write(h, "ab", 2, &n), 0);
        }
        EXPECT_EQ(dos_.Discard(h), 0);
      }
    }
    std::vector<uint8_t> bytes;
    FileIdentity id;
    EXPECT_EQ(dos_.ReadWhole(name, 100, &bytes, &id), file ? 0 : dos_error::kAccessDenied) << name;
    FileKind kind = FileKind::kRegular;
    EXPECT_EQ(dos_.Kind(name, &kind), 0);
    EXPECT_EQ(KindName(kind), file                                 ? "a file"
                              : std::string(name) == "DIR.1PR"     ? "a directory"
                              : std::string(name) == "DEV.1PR"     ? "a device"
                                                                   : "a FIFO")
        << name;
  }
  FileKind kind;
  EXPECT_EQ(dos_.Kind("NONE.1PR", &kind), dos_error::kFileNotFound);
  EXPECT_TRUE(fs::is_fifo("FIFO.1PR"));
  EXPECT_TRUE(fs::is_symlink("LINK.1PR"));
}

// What a killed run left is known by its name and removed by a later run:
// only the running user's regular files of that name.
TEST_F(DosTest, LeftoversOfKilledRunsAreRemoved) {
  int h = -1;
  ASSERT_EQ(dos_.Open("R.1US", OpenMode::kReplace, &h), 0);
  size_t n = 0;
  ASSERT_EQ(dos_.Write(h, "new", 3, &n), 0);
  ASSERT_EQ(dos_.Sync(h), 0);
  // As a kill between linking and renaming leaves it.
  const std::string left = ".zubtovep-temp.R.1US.Ab12Cd";
  ASSERT_EQ(::linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(h)).c_str(), AT_FDCWD, left.c_str(),
                     AT_SYMLINK_FOLLOW), 0);
  ASSERT_EQ(dos_.Discard(h), 0);
  Touch(dir_ / ".zubtovep-temp.TaxOpt.pr0.xyz789", "left too");
  const char* kept[] = {".R.1US.Ab12Cd", ".zubtovep-temp.R.1US.Ab12", ".zubtovep-temp.R.1US.Ab12C!", "R.1US"};
  for (const char* name : kept) Touch(dir_ / name, "user file");
  fs::create_directory(dir_ / ".zubtovep-temp.DIR.abcdef");
  Touch(dir_ / "target", "target");
  fs::create_symlink("target", dir_ / ".zubtovep-temp.LINK.abcdef");
  const bool root = ::geteuid() == 0;
  if (root) {
    Touch(dir_ / ".zubtovep-temp.THEIRS.abcdef", "another user's");
    ASSERT_EQ(::chown(".zubtovep-temp.THEIRS.abcdef", 65534, 65534), 0);
  }
  int removed = -1;
  ASSERT_EQ(dos_.RemoveLeftovers("", &removed), 0);
  EXPECT_EQ(removed, 2);
  EXPECT_FALSE(fs::exists(dir_ / left));
  EXPECT_FALSE(fs::exists(dir_ / ".zubtovep-temp.TaxOpt.pr0.xyz789"));
  for (const char* name : kept) EXPECT_EQ(Slurp(dir_ / name), "user file") << name;
  EXPECT_TRUE(fs::is_directory(dir_ / ".zubtovep-temp.DIR.abcdef"));
  EXPECT_TRUE(fs::is_symlink(dir_ / ".zubtovep-temp.LINK.abcdef"));
  EXPECT_EQ(Slurp(dir_ / "target"), "target");
  EXPECT_EQ(fs::exists(dir_ / ".zubtovep-temp.THEIRS.abcdef"), root);
  EXPECT_NE(dos_.RemoveLeftovers("missing", &removed), 0);
}

// The window between the check and the rename is closed by swapping the
// fresh file with the one at the name and checking the one swapped out: a
// save by another program just before the swap is swapped back, whole.
// Where the file system cannot swap names, the check before the rename
// stays.
TEST_F(DosTest, ReplaceSwapsAndChecksTheFileSwappedOut) {
  {
    Touch(dir_ / "a", "a");
    Touch(dir_ / "b", "b");
    const int rc = dos_.Exchange("a", "B");
    if (rc == dos_error::kInvalidFunction) GTEST_SKIP() << "this file system cannot swap names";
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(Slurp(dir_ / "a"), "b");
    EXPECT_EQ(Slurp(dir_ / "b"), "a");
    EXPECT_EQ(dos_.Exchange("a", "missing"), dos_error::kFileNotFound);
  }
  struct Case {
    const char* what;
    bool can_swap;
    bool save_meanwhile;  // another program saves the file just before the swap
    int rc;
    const char* left;
  };
  const Case cases[] = {
      {"swapped", true, false, 0, "mine"},
      {"swapped, saved meanwhile", true, true, dos_error::kFileChanged, "theirs, a little longer"},
      {"checked", false, false, 0, "mine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::FaultDos dos;
    int swaps = 0;
    dos.Before(testsupport::FaultDos::Call::kExchange, [&](std::string_view) {
      ++swaps;
      if (c.save_meanwhile && swaps == 1) Touch(dir_ / "R.1US", "theirs, a little longer");
    });
    if (!c.can_swap) dos.Fail(testsupport::FaultDos::Call::kExchange, "", dos_error::kInvalidFunction);
    Touch(dir_ / "R.1US", "read");
    std::vector<uint8_t> bytes;
    FileIdentity id;
    ASSERT_EQ(dos.ReadWhole("R.1US", 100, &bytes, &id), 0);
    int h = -1;
    ASSERT_EQ(dos.Open("R.1US", OpenMode::kReplace, &h), 0);
    ASSERT_EQ(dos.Expect(h, &id), 0);
    size_t put = 0;
    ASSERT_EQ(dos.Write(h, "mine", 4, &put), 0);
    EXPECT_EQ(dos.Close(h), c.rc);
    EXPECT_EQ(Slurp(dir_ / "R.1US"), c.left);
    EXPECT_EQ(swaps, c.save_meanwhile ? 2 : 1);  // swapped back
    for (const auto& e : fs::directory_iterator(dir_))
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path();  // no temporary left
  }
}

// A replace after a whole read takes what the read learned of the name: a
// file keeps its access rights, a link is replaced by a file of its own.
TEST_F(DosTest, ReplaceAfterAWholeReadKnowsWhatTheNameHeld) {
  Touch(dir_ / "OWN.1US", "own");
  fs::permissions(dir_ / "OWN.1US", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Touch(dir_ / "elsewhere", "theirs");
  fs::create_symlink(dir_ / "elsewhere", dir_ / "LINK.1US");
  for (const char* name : {"OWN.1US", "LINK.1US"}) {
    SCOPED_TRACE(name);
    FileKind kind;
    int64_t size = 0;
    std::vector<uint8_t> bytes;
    FileIdentity id;
    ASSERT_EQ(dos_.ReadWholeFile(name, 100, &kind, &size, &bytes, &id), 0);
    ASSERT_EQ(kind, FileKind::kRegular);
    int h = -1;
    ASSERT_EQ(dos_.Open(name, OpenMode::kReplace, &h), 0);
    ASSERT_EQ(dos_.Expect(h, &id), 0);
    size_t put = 0;
    ASSERT_EQ(dos_.Write(h, "mine", 4, &put), 0);
    ASSERT_EQ(dos_.Close(h), 0);
    EXPECT_EQ(Slurp(dir_ / name), "mine");
    EXPECT_FALSE(fs::is_symlink(dir_ / name));
  }
  EXPECT_EQ(fs::status(dir_ / "OWN.1US").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Slurp(dir_ / "elsewhere"), "theirs");
}

// A fresh file gathers what is appended and writes it in one piece; reads,
// writes elsewhere and more than the gathering holds see the file as it
// would be had every write gone to the host at once.
TEST_F(DosTest, FreshFileGathersItsWrites) {
  int h = -1;
  ASSERT_EQ(dos_.Open("G.TXT", OpenMode::kReplace, &h), 0);
  size_t n = 0;
  ASSERT_EQ(dos_.Write(h, "abc", 3, &n), 0);
  ASSERT_EQ(dos_.Write(h, "def", 3, &n), 0);
  int64_t size = 0;
  ASSERT_EQ(dos_.Size(h, &size), 0);
  EXPECT_EQ(size, 6);
  char buf[8] = {};
  ASSERT_EQ(dos_.Seek(h, 1), 0);
  ASSERT_EQ(dos_.Read(h, buf, 2, &n), 0);
  EXPECT_EQ(std::string(buf, n), "bc");
  ASSERT_EQ(dos_.Write(h, "X", 1, &n), 0);  // in the middle
  ASSERT_EQ(dos_.Seek(h, 6), 0);
  ASSERT_EQ(dos_.Write(h, "g", 1, &n), 0);
  EXPECT_FALSE(fs::exists(dir_ / "G.TXT"));  // nothing at the name before it is closed
  ASSERT_EQ(dos_.Close(h), 0);
  EXPECT_EQ(Slurp(dir_ / "G.TXT"), "abcXefg");

  std::string big;
  for (int i = 0; big.size() < 200000; ++i) big += std::to_string(i) + ",";
  ASSERT_EQ(dos_.Open("BIG.TXT", OpenMode::kReplace, &h), 0);
  for (size_t at = 0; at < big.size(); at += 7000) {
    const size_t k = std::min<size_t>(7000, big.size() - at);
    ASSERT_EQ(dos_.Write(h, big.data() + at, k, &n), 0);
    ASSERT_EQ(n, k);
  }
  ASSERT_EQ(dos_.Close(h), 0);
  EXPECT_EQ(Slurp(dir_ / "BIG.TXT"), big);
}

// The first read of a file reads ahead; what follows is served from those
// bytes until anything is written, through any handle.
TEST_F(DosTest, ReadsAheadUntilAnythingIsWritten) {
  std::string text;
  for (int i = 0; text.size() < 40000; ++i) text += std::to_string(i) + " ";
  Touch(dir_ / "R.TXT", text);
  int r = -1, w = -1;
  ASSERT_EQ(dos_.Open("R.TXT", OpenMode::kRead, &r), 0);
  char buf[64];
  size_t n = 0;
  ASSERT_EQ(dos_.Read(r, buf, 10, &n), 0);
  EXPECT_EQ(std::string(buf, n), text.substr(0, 10));
  ASSERT_EQ(dos_.Seek(r, 16380), 0);  // across the end of what was read ahead
  ASSERT_EQ(dos_.Read(r, buf, 10, &n), 0);
  EXPECT_EQ(std::string(buf, n), text.substr(16380, 10));
  ASSERT_EQ(dos_.Open("R.TXT", OpenMode::kReadWrite, &w), 0);
  ASSERT_EQ(dos_.Write(w, "XY", 2, &n), 0);
  ASSERT_EQ(dos_.Seek(r, 0), 0);
  ASSERT_EQ(dos_.Read(r, buf, 4, &n), 0);
  EXPECT_EQ(std::string(buf, n), "XY" + text.substr(2, 2));
  ASSERT_EQ(dos_.Seek(r, static_cast<int64_t>(text.size()) - 3), 0);
  ASSERT_EQ(dos_.Read(r, buf, 10, &n), 0);  // a short count at the end
  EXPECT_EQ(std::string(buf, n), text.substr(text.size() - 3));
  EXPECT_EQ(dos_.Close(w), 0);
  EXPECT_EQ(dos_.Close(r), 0);
}

// A new name is taken as missing by the directory's index as last read;
// when another program changed the directory meanwhile, the name is looked
// up again just before the file is put in place.
TEST_F(DosTest, ReplaceOfAMissingNameSeesTheDirectoryAsItIsThen) {
  auto save = [&](const char* name, bool expect_none, const std::function<void()>& meanwhile) {
    // The index is read with the directory unchanged for a while, so that
    // any change after it moves the directory's time stamp.
    AgeDirectory();
    std::string hp;
    EXPECT_EQ(dos_.Resolve("ANY.TXT", &hp), 0);
    int h = -1;
    EXPECT_EQ(dos_.Open(name, OpenMode::kReplace, &h), 0);
    if (expect_none) {
      EXPECT_EQ(dos_.Expect(h, nullptr), 0);
    }
    size_t put = 0;
    EXPECT_EQ(dos_.Write(h, "mine", 4, &put), 0);
    meanwhile();
    return dos_.Close(h);
  };
  EXPECT_EQ(save("NEW.TXT", false, [&] { Touch(dir_ / "new.txt", "theirs"); }), 0);
  EXPECT_EQ(Slurp(dir_ / "new.txt"), "mine");  // that file, not one beside it
  EXPECT_EQ(save("NONE.TXT", true, [&] { Touch(dir_ / "none.txt", "theirs"); }), dos_error::kFileChanged);
  EXPECT_EQ(Slurp(dir_ / "none.txt"), "theirs");
  EXPECT_EQ(save("SAME.TXT", true, [&] { Touch(dir_ / "SAME.TXT", "theirs"); }), dos_error::kFileChanged);
  EXPECT_EQ(Slurp(dir_ / "SAME.TXT"), "theirs");
  EXPECT_EQ(save("PLAIN.TXT", false, [] {}), 0);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"PLAIN.TXT", "SAME.TXT", "new.txt", "none.txt"}));
}

// A directory to lock is named as any DOS path (the locking itself is
// DirectoryLocks').
TEST_F(DosTest, LockedDirectoriesAreResolved) {
  fs::create_directory(dir_ / "Sub");
  EXPECT_EQ(dos_.LockDirectory(""), DirLock::kLocked);
  EXPECT_EQ(dos_.LockDirectory("SUB"), DirLock::kLocked);
  EXPECT_EQ(dos_.LockDirectory("sub\\"), DirLock::kLocked);
  EXPECT_EQ(dos_.LockDirectory("missing"), DirLock::kFailed);
}

// The renames of Replace are made durable by one sync of each directory;
// a directory that is gone by then is reported once, and the next call has
// nothing left to do.
TEST_F(DosTest, DirectoriesOfReplacedFilesAreSyncedOnce) {
  EXPECT_EQ(dos_.SyncDirectories(), 0);  // nothing replaced yet
  fs::create_directory(dir_ / "a");
  fs::create_directory(dir_ / "b");
  for (const char* d : {"a", "b"}) {
    for (const char* n : {"1", "2"}) {
      Touch(dir_ / d / (std::string(n) + ".tmp"), n);
      EXPECT_EQ(dos_.Replace(std::string(d) + "\\" + n + ".tmp", std::string(d) + "\\" + n + ".1us"), 0);
    }
  }
  EXPECT_EQ(dos_.SyncDirectories(), 0);
  Touch(dir_ / "b" / "3.tmp", "3");
  EXPECT_EQ(dos_.Replace("b\\3.tmp", "b\\3.1us"), 0);
  fs::remove_all(dir_ / "b");
  EXPECT_EQ(dos_.SyncDirectories(), 2);
  EXPECT_EQ(dos_.SyncDirectories(), 0);
  EXPECT_EQ(Slurp(dir_ / "a" / "2.1us"), "2");
}

TEST_F(DosTest, SearchResults) {
  fs::create_directory(dir_ / "empty");
  Touch(dir_ / "OTHER.TXT");
  EXPECT_EQ(Search(dir_.string() + "\\*.TXT", 0x20), std::vector<std::string>{"OTHER.TXT"});
  int rc = -1;
  Search("empty\\*.*", 0x20, &rc);
  EXPECT_EQ(rc, 18);
  Search("missing\\*.*", 0x20, &rc);
  EXPECT_EQ(rc, 3);
  Search("Q:\\*.*", 0x20, &rc);
  EXPECT_EQ(rc, 15);
  Touch(dir_ / "plain");
  Search("plain\\*.*", 0x20, &rc);
  EXPECT_EQ(rc, 3);
}

TEST_F(DosTest, ReadOnlyFilesAreFoundAndMarked) {
  Touch(dir_ / "RO.1US");
  fs::permissions(dir_ / "RO.1US", fs::perms::owner_read);
  SearchRec rec;
  ASSERT_EQ(dos_.FindFirst("*.1US", 0x20, &rec), 0);
  EXPECT_EQ(rec.name, "RO.1US");
  EXPECT_NE(rec.attr & dos_attr::kReadOnly, 0);
  uint8_t attr = 0;
  ASSERT_EQ(dos_.GetAttr("ro.1us", &attr), 0);
  EXPECT_NE(attr & dos_attr::kReadOnly, 0);
  if (geteuid() == 0) return;  // root may open every file for writing
  int h = -1;
  EXPECT_EQ(dos_.Open("RO.1US", OpenMode::kReadWrite, &h), 5);
}

TEST_F(DosTest, FreeSpace) {
  EXPECT_EQ(dos_.FreeSpace("Q:"), -1);
  EXPECT_EQ(dos_.FreeSpace("q:\\data\\"), -1);
  int64_t here = dos_.FreeSpace("C:");
  EXPECT_GE(here, 0);
  EXPECT_LE(here, 2147483647);
  // A directory that does not exist yet counts for its file system.
  EXPECT_GE(dos_.FreeSpace("C:" + dir_.string() + "\\not\\there\\"), 0);
  EXPECT_GE(dos_.FreeSpace(""), 0);
  if (fs::space(dir_).available > (2ull << 30)) {
    EXPECT_EQ(here, 2147483647);
  }
}

TEST_F(DosTest, CurrentDirIsDosSpelling) {
  std::string dir;
  ASSERT_EQ(dos_.CurrentDir(0, &dir), 0);
  std::string want = "C:" + fs::current_path().string();
  for (char& c : want)
    if (c == '/') c = '\\';
  EXPECT_EQ(dir, want);
  EXPECT_EQ(dos_.CurrentDir('c', &dir), 0);
  EXPECT_EQ(dos_.CurrentDir('D', &dir), 15);
  fs::current_path("/");
  ASSERT_EQ(dos_.CurrentDir(0, &dir), 0);
  EXPECT_EQ(dir, "C:\\");
}

TEST_F(DosTest, NonAsciiNamesRoundTrip) {
  // "\x84" is the code page 437 a-umlaut; the host spells it in UTF-8.
  int h = -1;
  ASSERT_EQ(dos_.Open("M\x84RZ.1US", OpenMode::kCreate, &h), 0);
  dos_.Close(h);
  EXPECT_TRUE(fs::exists(dir_ / "M\xC3\xA4RZ.1US"));
  EXPECT_EQ(Search("*.1US", 0x20), std::vector<std::string>{"M\x84RZ.1US"});
}

// A prompt upper-cases national letters too ("ü" -> "Ü", "è" -> "E"):
// such a spelling still reaches the host's directory, unless an entry
// matches without regard to ASCII case.
TEST_F(DosTest, UpperCasedNationalLettersReachTheHostName) {
  fs::create_directories(dir_ / "z\xC3\xBC" "be");         // zübe
  fs::create_directories(dir_ / "cr\xC3\xA8me" / "Sub");  // crème
  Touch(dir_ / "z\xC3\xBC" "be" / "12345678.1US");
  const struct {
    std::string dos, host;
  } cases[] = {
      {"Z\x9A" "BE", "z\xC3\xBC" "be"},                 // Ü
      {"z\x81" "be", "z\xC3\xBC" "be"},                 // exact
      {"CREME\\SUB", "cr\xC3\xA8me/Sub"},              // è -> E
  };
  for (const auto& c : cases) {
    std::string hp;
    ASSERT_EQ(dos_.Resolve(c.dos, &hp), 0) << c.dos;
    EXPECT_EQ(hp, c.host) << c.dos;
  }
  EXPECT_EQ(Search(dir_.string() + "\\Z\x9A" "BE\\*.?US", 0x20),
            std::vector<std::string>{"12345678.1US"});
  // An ASCII-caseless match wins over a national one.
  fs::create_directories(dir_ / "CREME");
  std::string hp;
  ASSERT_EQ(dos_.Resolve("creme", &hp), 0);
  EXPECT_EQ(hp, "CREME");
  EXPECT_EQ(DosUpCase('\x84'), '\x8E');
  EXPECT_EQ(DosUpCase('\xE1'), '\xE1');
}

TEST_F(DosTest, EnvironmentAndOwnPath) {
  setenv("ZV_DOS_TEST_VAR", "value", 1);
  EXPECT_EQ(dos_.GetEnv("ZV_DOS_TEST_VAR"), "value");
  unsetenv("ZV_DOS_TEST_VAR");
  EXPECT_EQ(dos_.GetEnv("ZV_DOS_TEST_VAR"), "");
  std::string own = dos_.OwnProgramPath();
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(own.front(), '/');
  EXPECT_TRUE(dos_.IsExecutable(own));
  EXPECT_FALSE(dos_.IsExecutable("C:\\"));
}

}  // namespace
}  // namespace host
