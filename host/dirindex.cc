// The case-insensitive name index of host directories. See dirindex.h.
#include "host/dirindex.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>

#include "host/codepage.h"
#include "host/dosname.h"

namespace host {

namespace {

constexpr uint32_t kEmpty = 0xFFFFFFFFu;
constexpr uint32_t kRemoved = 0xFFFFFFFEu;

// Mixes a 64-bit FNV-1a sum into the bits a power-of-two table uses.
size_t Finish(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return static_cast<size_t>(h);
}

size_t CaselessHash(std::string_view s) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (char c : s) h = (h ^ static_cast<unsigned char>(AsciiLower(c))) * 0x100000001B3ull;
  return Finish(h);
}

size_t TextHash(std::string_view s) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  return Finish(h);
}

// The national key of a host name: the national upper case of its code
// page 437 form; false for a name without one.
bool NationalKey(std::string_view host_name, std::string* key) {
  if (!HostToCp437(host_name, key)) return false;
  for (char& c : *key) c = DosUpCase(c);
  return true;
}

// Keeps the first of the names in byte order in `best`.
// Gathers the matches of one tier: one is the entry, several make the name
// ambiguous (each is a candidate, in byte order).
struct Matches {
  std::vector<std::string_view> found;
  void Add(std::string_view name) {
    if (std::find(found.begin(), found.end(), name) == found.end()) found.push_back(name);
  }
  bool Answer(std::string* entry, std::vector<std::string>* candidates) {
    if (found.size() == 1) {
      if (entry != nullptr) *entry = std::string(found[0]);
      return true;
    }
    if (candidates != nullptr) {
      std::sort(found.begin(), found.end());
      candidates->assign(found.begin(), found.end());
    }
    return false;
  }
};

}  // namespace

std::string_view DirIndex::Names::NameAt(uint32_t i) const {
  const size_t start = starts_[i];
  const size_t end = i + 1 < starts_.size() ? starts_[i + 1] : text_.size();
  return std::string_view(text_).substr(start, end - start - 1);
}

bool DirIndex::Names::Has(std::string_view name) const {
  if (caseless_.at.empty()) return false;
  const size_t mask = caseless_.at.size() - 1;
  for (size_t k = CaselessHash(name) & mask;; k = (k + 1) & mask) {
    const uint32_t i = caseless_.at[k];
    if (i == kEmpty) return false;
    if (i != kRemoved && NameAt(i) == name) return true;
  }
}

bool DirIndex::Names::Find(std::string_view name, std::string* entry,
                           std::vector<std::string>* candidates) const {
  if (candidates != nullptr) candidates->clear();
  if (caseless_.at.empty()) return false;
  const size_t mask = caseless_.at.size() - 1;
  Matches m;
  for (size_t k = CaselessHash(name) & mask;; k = (k + 1) & mask) {
    const uint32_t i = caseless_.at[k];
    if (i == kEmpty) break;
    if (i == kRemoved) continue;
    const std::string_view held = NameAt(i);
    if (!AsciiEqualNoCase(held, name)) continue;
    if (held == name) {
      if (entry != nullptr) *entry = std::string(held);
      return true;
    }
    m.Add(held);
  }
  return m.Answer(entry, candidates);
}

bool DirIndex::Names::FindNational(std::string_view cp437, std::string* entry,
                                   std::vector<std::string>* candidates) const {
  if (candidates != nullptr) candidates->clear();
  const std::string key = NationalUpper(cp437);
  Matches m;
  // A pure-ASCII name's national key is its ASCII upper case: the names
  // of a pure-ASCII key are the ones equal to it without regard to case
  // (all of them pure ASCII).
  if (IsAscii(key) && !caseless_.at.empty()) {
    const size_t mask = caseless_.at.size() - 1;
    for (size_t k = CaselessHash(key) & mask;; k = (k + 1) & mask) {
      const uint32_t i = caseless_.at[k];
      if (i == kEmpty) break;
      if (i != kRemoved && AsciiEqualNoCase(NameAt(i), key)) m.Add(NameAt(i));
    }
  }
  if (!national_.at.empty()) {
    const size_t mask = national_.at.size() - 1;
    std::string held_key;
    for (size_t k = TextHash(key) & mask;; k = (k + 1) & mask) {
      const uint32_t i = national_.at[k];
      if (i == kEmpty) break;
      if (i != kRemoved && NationalKey(NameAt(i), &held_key) && held_key == key) m.Add(NameAt(i));
    }
  }
  return m.Answer(entry, candidates);
}

void DirIndex::Names::Insert(Slots* slots, bool national, uint32_t i) {
  // At most three quarters filled; grown (or cleared of removed slots)
  // to at most two thirds.
  if ((slots->filled + 1) * 4 > slots->at.size() * 3)
    Rehash(slots, national, (national ? national_live_ : live_) + 1);
  const size_t mask = slots->at.size() - 1;
  std::string key;
  size_t k;
  if (national) {
    NationalKey(NameAt(i), &key);
    k = TextHash(key) & mask;
  } else {
    k = CaselessHash(NameAt(i)) & mask;
  }
  while (slots->at[k] != kEmpty && slots->at[k] != kRemoved) k = (k + 1) & mask;
  if (slots->at[k] == kEmpty) ++slots->filled;
  slots->at[k] = i;
}

void DirIndex::Names::Rehash(Slots* slots, bool national, size_t live) {
  size_t size = 16;
  while (live * 3 > size * 2) size *= 2;
  std::vector<uint32_t> old;
  old.swap(slots->at);
  slots->at.assign(size, kEmpty);
  slots->filled = 0;
  for (uint32_t i : old)
    if (i != kEmpty && i != kRemoved) Insert(slots, national, i);
}

void DirIndex::Names::Build() {
  caseless_ = Slots{};
  national_ = Slots{};
  national_live_ = 0;
  live_ = starts_.size();
  // The national table is sized for every name not pure ASCII: at most
  // that many have a national key.
  size_t non_ascii = 0;
  for (uint32_t i = 0; i < starts_.size(); ++i)
    if (!IsAscii(NameAt(i))) ++non_ascii;
  Rehash(&caseless_, false, live_);
  if (non_ascii > 0) Rehash(&national_, true, non_ascii);
  std::string key;
  for (uint32_t i = 0; i < starts_.size(); ++i) {
    if (Has(NameAt(i))) {  // a name read twice (the directory changed meanwhile)
      --live_;
      dead_bytes_ += NameAt(i).size() + 1;
      continue;
    }
    Insert(&caseless_, false, i);
    if (!IsAscii(NameAt(i)) && NationalKey(NameAt(i), &key)) {
      ++national_live_;
      Insert(&national_, true, i);
    }
  }
}

void DirIndex::Names::Add(std::string_view name) {
  if (Has(name)) return;
  starts_.push_back(static_cast<uint32_t>(text_.size()));
  text_.append(name);
  text_.push_back('\0');
  const auto i = static_cast<uint32_t>(starts_.size() - 1);
  ++live_;
  Insert(&caseless_, false, i);
  std::string key;
  if (!IsAscii(name) && NationalKey(name, &key)) {
    ++national_live_;
    Insert(&national_, true, i);
  }
}

void DirIndex::Names::Remove(std::string_view name) {
  if (caseless_.at.empty()) return;
  size_t mask = caseless_.at.size() - 1;
  uint32_t i = kEmpty;
  for (size_t k = CaselessHash(name) & mask;; k = (k + 1) & mask) {
    if (caseless_.at[k] == kEmpty) return;
    if (caseless_.at[k] != kRemoved && NameAt(caseless_.at[k]) == name) {
      i = caseless_.at[k];
      caseless_.at[k] = kRemoved;
      break;
    }
  }
  --live_;
  dead_bytes_ += name.size() + 1;
  std::string key;
  if (!IsAscii(name) && NationalKey(name, &key) && !national_.at.empty()) {
    mask = national_.at.size() - 1;
    for (size_t k = TextHash(key) & mask;; k = (k + 1) & mask) {
      if (national_.at[k] == i) {
        national_.at[k] = kRemoved;
        --national_live_;
        break;
      }
      if (national_.at[k] == kEmpty) break;
    }
  }
  if (dead_bytes_ > 4096 && dead_bytes_ * 2 > text_.size()) Compact();
}

void DirIndex::Names::Compact() {
  // The live names keep their order; the tables keep their slots, with
  // the names' new numbers.
  std::vector<uint32_t> renumber(starts_.size(), kEmpty);
  for (uint32_t i : caseless_.at)
    if (i != kEmpty && i != kRemoved) renumber[i] = 0;
  std::string text;
  std::vector<uint32_t> starts;
  text.reserve(text_.size() - dead_bytes_);
  starts.reserve(live_);
  for (uint32_t i = 0; i < starts_.size(); ++i) {
    if (renumber[i] == kEmpty) continue;
    renumber[i] = static_cast<uint32_t>(starts.size());
    starts.push_back(static_cast<uint32_t>(text.size()));
    text.append(NameAt(i));
    text.push_back('\0');
  }
  for (Slots* slots : {&caseless_, &national_})
    for (uint32_t& i : slots->at)
      if (i != kEmpty && i != kRemoved) i = renumber[i];
  text_ = std::move(text);
  starts_ = std::move(starts);
  dead_bytes_ = 0;
}

bool DirIndex::ReadStamp(const std::string& dir, Stamp* stamp) {
  struct stat st;
  if (fs_.Stat(HostDirArg(dir), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  stamp->dev = static_cast<uint64_t>(st.st_dev);
  stamp->ino = static_cast<uint64_t>(st.st_ino);
  stamp->mtime_sec = static_cast<int64_t>(st.st_mtim.tv_sec);
  stamp->mtime_nsec = static_cast<int64_t>(st.st_mtim.tv_nsec);
  return true;
}

DirIndex::Names* DirIndex::Current(const std::string& dir) {
  // The clock tick before the stamp is read: a stamp not older than it may
  // be followed by a change in that same tick that leaves it as it is.
  struct timespec tick {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &tick);
  Stamp now;
  if (!ReadStamp(dir, &now)) return nullptr;
  const Key key{now.dev, now.ino};
  auto it = dirs_.find(key);
  if (it != dirs_.end() && it->second.stamp == now && !it->second.racy) return &it->second;
  if (it == dirs_.end() && dirs_.size() >= kMaxDirs) dirs_.clear();
  std::vector<std::string> listed;
  if (fs_.ListDir(HostDirArg(dir), &listed) != 0) {
    dirs_.erase(key);
    return nullptr;
  }
  // Read into the directory's own entry, the earlier index given up
  // first: never two indexes of one directory at once.
  Names& slot = dirs_[key];
  slot = Names{};
  slot.stamp = now;
  slot.path = dir;
  slot.racy = now.mtime_sec > tick.tv_sec ||
              (now.mtime_sec == tick.tv_sec && now.mtime_nsec >= tick.tv_nsec);
  for (const std::string& name : listed) {
    slot.starts_.push_back(static_cast<uint32_t>(slot.text_.size()));
    slot.text_.append(name);
    slot.text_.push_back('\0');
  }
  slot.text_.shrink_to_fit();
  slot.starts_.shrink_to_fit();
  slot.Build();
  // One index per path: one read by it earlier is of a directory since replaced.
  std::erase_if(dirs_, [&](const auto& entry) { return entry.first != key && entry.second.path == dir; });
  return &slot;
}

bool DirIndex::Lookup(const std::string& dir, const std::string& name, std::string* entry,
                      Names** names) {
  *names = Current(dir);
  if (*names == nullptr) return false;
  return (*names)->Find(name, entry);
}

DirIndex::Names* DirIndex::ForChange(Names* names) {
  if (names == nullptr || !names->racy) return names;
  dirs_.erase(Key{names->stamp.dev, names->stamp.ino});
  return nullptr;
}

DirIndex::Names* DirIndex::Held(const std::string& dir) {
  for (auto& [key, names] : dirs_)
    if (names.path == dir) return &names;
  return nullptr;
}

DirIndex::Names* DirIndex::BeginChange(const std::string& dir) {
  if (Held(dir) == nullptr) return nullptr;
  Stamp now;
  if (!ReadStamp(dir, &now)) return nullptr;
  auto it = dirs_.find(Key{now.dev, now.ino});
  if (it == dirs_.end()) return nullptr;
  if (it->second.stamp == now && !it->second.racy) return &it->second;
  dirs_.erase(it);  // changed behind the owner's back: read again when needed
  return nullptr;
}

void DirIndex::EndChange(Names* names, const std::string& dir, const std::string& added,
                         const std::string& removed) {
  if (names == nullptr) return;
  const Key key{names->stamp.dev, names->stamp.ino};
  Stamp now;
  if (!ReadStamp(dir, &now) || Key{now.dev, now.ino} != key) {
    dirs_.erase(key);
    return;
  }
  if (!removed.empty()) names->Remove(removed);
  if (!added.empty()) names->Add(added);
  // Trusts the new stamp: the stat just made lets the file system give the
  // next change a distinct time (fine-grained time stamps).
  names->stamp = now;
  names->racy = false;
}

bool DirIndex::Holds(const Names* names) const {
  for (const auto& [key, held] : dirs_)
    if (&held == names) return true;
  return false;
}

void DirIndex::ForgetBelow(const std::string& path) {
  std::erase_if(dirs_, [&path](const auto& entry) { return IsBelow(entry.second.path, path); });
}

}  // namespace host
