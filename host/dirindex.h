// The case-insensitive name index of host directories: for each directory
// looked up, all its host names, found by ASCII-caseless key and by the
// national upper case of their code page 437 form, so that a lookup
// without regard to case does not read the directory each time. An index
// is valid while the directory keeps the identity and modification time
// (nanoseconds) it was read at; one read within the clock tick of the
// directory's last change is read again on its next use, since a change in
// that same tick would leave the time stamp as it is. The owner's own
// changes of a directory are bracketed by BeginChange / EndChange, which
// keep its index current without reading it again.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/filesystem.h"

namespace host {

class DirIndex {
 public:
  // Reads the directories of `fs` (by default the host's own).
  explicit DirIndex(FileSystem& fs = RealFileSystem()) : fs_(fs) {}
  DirIndex(const DirIndex&) = delete;
  DirIndex& operator=(const DirIndex&) = delete;
  FileSystem& fs() { return fs_; }

  // Identity and modification time of a host directory.
  struct Stamp {
    uint64_t dev = 0, ino = 0;
    int64_t mtime_sec = 0, mtime_nsec = 0;
    bool operator==(const Stamp&) const = default;
  };
  // Host names of one directory, each once, in one buffer: looked up by
  // ASCII-caseless key and by the national upper case of the code page 437
  // form through open-addressing tables of name numbers (the key of a
  // stored name is computed from it when compared). The national table
  // holds only the names that are not pure ASCII; a pure-ASCII name is
  // found there through the caseless table.
  struct Names {
    Stamp stamp;
    std::string path;  // the host path it was read by
    // Read while the directory's time stamp was the current clock tick: a
    // change later in that same tick would not move the stamp, so the next
    // use reads the directory again.
    bool racy = false;

    // True when `name` itself is a host name of the directory.
    bool Has(std::string_view name) const;
    // The host name equal to `name` without regard to ASCII case: `name`
    // itself when it is one, else the one such name; false when there is
    // none, or several: the name is then ambiguous and names none of them
    // (`*candidates`, unless nullptr, lists them in byte order). `entry`
    // may be nullptr.
    bool Find(std::string_view name, std::string* entry,
              std::vector<std::string>* candidates = nullptr) const;
    // The one host name whose code page 437 form has the national upper
    // case of `cp437`; false when there is none, or several (ambiguous, as
    // Find).
    bool FindNational(std::string_view cp437, std::string* entry,
                      std::vector<std::string>* candidates = nullptr) const;
    // The number of names held.
    size_t Count() const { return live_; }

   private:
    friend class DirIndex;
    // Open-addressing table of name numbers (linear probing).
    struct Slots {
      std::vector<uint32_t> at;
      size_t filled = 0;  // live and removed slots
    };
    std::string_view NameAt(uint32_t i) const;
    void Add(std::string_view name);
    void Remove(std::string_view name);
    // Builds both tables for the names in the buffer.
    void Build();
    void Insert(Slots* slots, bool national, uint32_t i);
    void Rehash(Slots* slots, bool national, size_t live);
    void Compact();

    std::string text_;              // every name, each ended by a NUL
    std::vector<uint32_t> starts_;  // where name i starts in text_
    Slots caseless_, national_;
    size_t live_ = 0, national_live_ = 0;
    size_t dead_bytes_ = 0;  // of removed names, until compacted
  };

  // The current index of host directory `dir` (empty = working directory),
  // read afresh when missing or stale; nullptr when the directory cannot be
  // read.
  Names* Current(const std::string& dir);
  // Host name in `dir` of the ASCII name `name`: the exact name, else the
  // one equal to it without regard to case. False when there is no such
  // name or several (or the index cannot be read); `*names` is the current index
  // (nullptr when the directory cannot be read).
  bool Lookup(const std::string& dir, const std::string& name, std::string* entry, Names** names);
  // The index read by the host path `dir` as it was last known, without
  // asking the host whether it is still current; nullptr when none is held.
  Names* Held(const std::string& dir);
  // Brackets the owner's own change of a directory: BeginChange answers the
  // index when it is current (else drops it), EndChange records the added
  // or removed name and the directory's new stamp. Without an index held
  // for `dir` there is nothing to keep current: BeginChange answers nullptr
  // without asking the host (an index of the same directory under another
  // path sees the change by its stamp).
  Names* BeginChange(const std::string& dir);
  // An index just read or checked, to be updated by a change of the owner:
  // nullptr (and dropped) when it was read within the clock tick of the
  // directory's last change, as BeginChange does.
  Names* ForChange(Names* names);
  void EndChange(Names* names, const std::string& dir, const std::string& added,
                 const std::string& removed);
  // True while `names` is still held (not dropped since it was answered);
  // `names` itself is not looked at.
  bool Holds(const Names* names) const;
  // Drops the indexes of `path` and of every directory inside it.
  void ForgetBelow(const std::string& path);
  void Clear() { dirs_.clear(); }

 private:
  using Key = std::pair<uint64_t, uint64_t>;  // dev, inode
  // The limit of directories indexed at once; past it the indexes start over.
  static constexpr size_t kMaxDirs = 64;
  // Identity and modification time (with nanoseconds) of a host directory.
  bool ReadStamp(const std::string& dir, Stamp* stamp);
  FileSystem& fs_;
  std::map<Key, Names> dirs_;
};

}  // namespace host
