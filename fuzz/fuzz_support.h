// Shared pieces of the fuzz targets (header only): a private scratch
// directory per fuzzing process (under $TMPDIR), writing and reading whole
// files there, the generated program directories of both editions written
// once, the split of one input into several files, and a check that stops
// the process with a message (a finding) when an invariant breaks.
//
// Multi-file inputs: the parts of the input separated by the marker
// "\n--FILE--\n", taken in order for the files a target names; a missing
// part means the file is absent. The seed maker writes seeds in this form.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <tuple>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/edition.h"
#include "host/dos.h"
#include "taxdata/session.h"
#include "tools/dump.h"
#include "tools/fixture.h"
#include "tools/fixtureinstall.h"
#include "tools/scratchdir.h"

namespace fuzz {

using Bytes = std::vector<uint8_t>;

inline constexpr std::string_view kPartMarker = "\n--FILE--\n";

// The order of the dictionary files in an input of the dictionary target
// (and its seeds).
inline constexpr taxdata::DictionaryFile kDictionaryParts[] = {
    taxdata::kTaxInfo, taxdata::kDataIndex, taxdata::kGroupNumbers,
    taxdata::kGroupCoords, taxdata::kInterview, taxdata::kGroupTable};

// Stops the run as a finding: the message and abort (libFuzzer saves the
// input that led here).
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}
inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// The input split at the marker; at most `max_parts` parts (the last part
// keeps any further markers).
inline std::vector<std::string_view> SplitParts(const uint8_t* data, size_t size, size_t max_parts) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < max_parts) {
    const size_t at = all.find(kPartMarker);
    if (at == std::string_view::npos) break;
    parts.push_back(all.substr(0, at));
    all.remove_prefix(at + kPartMarker.size());
  }
  parts.push_back(all);
  return parts;
}

inline std::string JoinParts(const std::vector<Bytes>& parts) {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) s += kPartMarker;
    s.append(parts[i].begin(), parts[i].end());
  }
  return s;
}

inline void WriteHostFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) Fail("cannot write a scratch file");
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) Fail("cannot write a scratch file");
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

inline bool ReadHostFile(const std::string& path, std::string* out) {
  out->clear();
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out->append(buf, static_cast<size_t>(n));
  ::close(fd);
  return n == 0;
}

inline void RemoveHostFile(const std::string& path) { ::unlink(path.c_str()); }

// The process's scratch directory (made on first use, removed at exit).
inline const std::string& ScratchPath() {
  static tools::ScratchDir* dir = new tools::ScratchDir();  // lives as long as the process
  static bool registered = [] {
    std::atexit([] { delete dir; });
    return true;
  }();
  (void)registered;
  if (!dir->ok()) Fail("cannot make a scratch directory");
  return dir->path();
}

inline std::string ScratchFile(std::string_view name) {
  return ScratchPath() + "/" + std::string(name);
}

// A sub-directory of the scratch directory holding the generated program
// directory of the edition (written on first use). Returns its host path
// with a trailing "/". A target that overwrites files of it names its own
// copy with `prefix`.
inline std::string ProgramDir(console::Edition edition, std::string_view prefix = "") {
  const bool vep = edition == console::Edition::kVep;
  const std::string dir = ScratchPath() + "/" + std::string(prefix) + (vep ? "vep/" : "zub/");
  static std::set<std::string> written;
  if (written.insert(dir).second) {
    ::mkdir(dir.c_str(), 0700);
    std::string error;
    const tools::FileSet files = vep ? tools::VepProgramFiles() : tools::ZubProgramFiles();
    if (tools::WriteFiles(host::HostDos(), dir, files, &error) != 0) Fail("cannot write a program directory");
  }
  return dir;
}

// The bytes of one generated program file (empty when the set has none).
inline Bytes ProgramFileBytes(console::Edition edition, std::string_view name) {
  const tools::FileSet files =
      edition == console::Edition::kVep ? tools::VepProgramFiles() : tools::ZubProgramFiles();
  for (const tools::FixtureFile& f : files)
    if (f.name == name) return f.bytes;
  return {};
}

// The non-empty fields of the open tax data file of a mode, as stored:
// what a save must keep.
using FieldMap = std::map<std::tuple<int, int, int>, Bytes>;
inline FieldMap ReadAllFields(tools::TaxDataSession& s, taxdata::TaxFileMode mode) {
  FieldMap out;
  taxdata::Dictionary& dict = s.dictionary();
  taxdata::ReturnStore& store = s.store();
  for (int form = 1; form <= dict.FormCount(); ++form) {
    if (store.ModeOf(form) != mode) continue;
    const taxdata::FormDesc* d = dict.Form(form);
    if (d == nullptr) continue;
    for (int copy = 1; copy <= d->copy_slots; ++copy) {
      if (!store.TD_CopyExists(form, copy)) continue;
      FieldMap fields;
      bool content = false;
      for (int line = 1; line <= d->item_count; ++line) {
        uint8_t buf[256] = {};
        if (store.TD_FieldEmpty(form, copy, line)) continue;
        const int width = store.TD_ReadField(form, copy, line, buf);
        if (width > 0) fields[{form, copy, line}] = Bytes(buf, buf + width);
        // ZUB: calculated lines alone are no content; the save drops such a
        // copy (the tax program calculates them again).
        if (s.edition() == console::Edition::kVep || d->items[line - 1].flag == 0) content = true;
      }
      if (content) out.insert(fields.begin(), fields.end());
    }
  }
  return out;
}

}  // namespace fuzz
