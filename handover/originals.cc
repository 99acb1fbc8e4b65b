/*
 * Keeps the first state of each rewritten return in a folder and records the size and checksum of
 * the compact version that replaced it. For a return just read, HostNameOf gives the name that the
 * other calls are keyed by, and KeptPath finds the folder and the kept file. IsCompactVersion
 * relies on the folder already being found, as the list is read from it once. Keep makes the
 * folder if needed, copies the original, then notes the compact version in list_ and in pending_.
 * Lines in pending_ reach the disk in batches and at destruction, while list_ answers for them at
 * once.
 */
#include "handover/originals.h"

#include <algorithm>
#include <cstdio>

#include "handover/record.h"
#include "host/ascii.h"
#include "host/dosname.h"

namespace handover {
namespace {

// A path without a slash is its own last part: both "/zub/KOLT.DAT" and "KOLT.DAT" give
// "KOLT.DAT".
std::string_view LastPart(std::string_view host_path) {
  const size_t slash = host_path.rfind('/');
  return slash == std::string_view::npos ? host_path : host_path.substr(slash + 1);
}

// Sixteen digits with leading zeros and the closing NUL fill the 17 bytes exactly; 255 gives
// "00000000000000ff".
std::string Hex16(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

// ReadList parses this format back, so the two must change together. The "-" form has no second
// tab, which is how ReadList tells it from a line with size and checksum.
std::string CompactListLine(std::string_view host_name, bool known, uint64_t size, uint64_t sum) {
  std::string line(host_name);
  if (!known) return line + "\t-\n";
  return line + "\t" + std::to_string(size) + "\t" + Hex16(sum) + "\n";
}

// The lines are appended while the folder is still held, since AppendKeptList is given no path of
// its own; releasing first would leave them without a target.
Originals::~Originals() {
  WritePending();
  dos_.ReleaseKeptFolder();
}

std::string Originals::HostNameOf(std::string_view path) {
  // The whole read of the return just now resolved it: no second look.
  std::string hp = dos_.LastReadHostPath();
  // A DOS path may end its directory part with a backslash, a slash or a bare drive colon, as in
  // "C:KOLT.DAT".
  const size_t cut = path.find_last_of("\\/:");
  const std::string_view dos_name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  const std::string_view read_name = LastPart(hp);
  // The path of the last read is trusted only if its name equals the asked one, ignoring ASCII
  // case. A name with other characters cannot be compared this way and goes through Resolve.
  if (hp.empty() || !host::IsAscii(read_name) || !host::AsciiEqualNoCase(read_name, dos_name)) {
    hp.clear();
    if (dos_.Resolve(path, &hp) != host::dos_error::kOk) return std::string();
  }
  // Remembered for Keep, which reuses it if the name still fits. A failed Resolve returns earlier
  // and leaves the former path in place.
  last_host_path_ = hp;
  return std::string(LastPart(hp));
}

std::string Originals::KeptPath(const std::string& host_name) {
  // looked_ limits the search to one try, so a source directory without the folder is not searched
  // again for each return. The `false` here, against `true` in Keep, means that asking does not
  // create the folder.
  if (folder_.empty() && !looked_) {
    looked_ = true;
    std::string dir;
    if (dos_.KeepFolder(source_, kOriginalsFolder, false, &dir) == host::dos_error::kOk) folder_ = dir;
  }
  if (folder_.empty() || host_name.empty()) return std::string();
  // The folder's names are read once; a name there is looked at once (only
  // a regular file is a kept original), one kept by this run not at all.
  if (!names_read_) {
    names_read_ = true;
    std::vector<std::string> names;
    dos_.ListHostNames(folder_, &names);
    // emplace does not overwrite, so a name Keep has already marked true in this run stays true
    // although the listing offers it as false.
    for (std::string& n : names) names_.emplace(std::move(n), false);
  }
  const auto it = names_.find(host_name);
  if (it == names_.end()) return std::string();
  const std::string path = folder_ + "/" + host_name;
  if (!it->second) {
    // The entry stays false, so a name that is not a regular file is checked again at the next
    // request and still yields no path.
    if (!dos_.IsRegularHostFile(path)) return std::string();
    it->second = true;
  }
  return path;
}

// The flag is set even when there is no folder yet, so folder_ has to be set before the first call
// for the list on disk to count. If the file cannot be read, list_ stays empty and its names are
// treated as having no line.
void Originals::ReadList() {
  if (list_read_) return;
  list_read_ = true;
  if (folder_.empty()) return;
  host::FileKind kind{};
  int64_t size = 0;
  std::vector<uint8_t> bytes;
  if (dos_.ReadWholeFile(folder_ + "/" + std::string(kCompactListName), 64 << 20, &kind, &size, &bytes) !=
      host::dos_error::kOk)
    return;
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) break;  // a line cut by a crash
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const size_t t1 = line.find('\t');
    if (t1 == std::string_view::npos) continue;
    // Starts as not known, so a line with "-" or with unreadable numbers still makes an entry.
    // That differs from having no entry: IsCompactVersion answers false for the first and true for
    // the second.
    Listed l;
    const std::string_view rest = line.substr(t1 + 1);
    const size_t t2 = rest.find('\t');
    if (t2 != std::string_view::npos) {
      unsigned long long sz = 0, sum = 0;
      if (std::sscanf(std::string(rest).c_str(), "%llu\t%16llx", &sz, &sum) == 2) {
        l.known = true;
        l.size = sz;
        l.sum = sum;
      }
    }
    // Assignment lets a later line replace an earlier one of the same name, which is what makes an
    // append-only list work.
    list_[std::string(line.substr(0, t1))] = l;
  }
}

bool Originals::IsCompactVersion(const std::string& host_name, std::span<const uint8_t> bytes) {
  ReadList();
  const auto it = list_.find(host_name);
  if (it == list_.end()) return true;
  // The size is compared first, so the checksum is computed only for bytes of the right length.
  return it->second.known && it->second.size == bytes.size() && it->second.sum == Checksum(bytes);
}

// Compares the contents byte for byte instead of by checksum, and counts a failed read as not
// equal. The size of `bytes` is also passed as the read's limit, as a longer file could not be
// equal anyway.
bool Originals::IsKeptOriginal(const std::string& kept, std::span<const uint8_t> bytes) {
  host::FileKind kind{};
  int64_t size = 0;
  std::vector<uint8_t> held;
  return dos_.ReadWholeFile(kept, static_cast<int64_t>(bytes.size()), &kind, &size, &held) == host::dos_error::kOk &&
         kind == host::FileKind::kRegular && size == static_cast<int64_t>(bytes.size()) &&
         std::equal(held.begin(), held.end(), bytes.begin(), bytes.end());
}

// On any failure `*made` is false, no line is recorded and the caller gets the DOS error, so the
// return should not be rewritten. On success the original is in the folder before the compact
// version is noted.
int Originals::Keep(std::string_view path, const std::string& host_name, const host::FileIdentity& id,
                    std::span<const uint8_t> original, std::span<const uint8_t> compact, bool still_matches,
                    bool* made, std::string* why) {
  *made = false;
  looked_ = true;
  if (folder_.empty()) {
    if (int rc = dos_.KeepFolder(source_, kOriginalsFolder, true, &folder_); rc != 0) {
      folder_.clear();
      *why = "the folder " + std::string(kOriginalsFolder) + " for the originals could not be made or used";
      return rc;
    }
  }
  // The lines on disk must be loaded before the new entry is added; read afterwards, an older line
  // would replace the newer entry.
  ReadList();
  std::string hp = last_host_path_;
  // HostNameOf may have been asked about another return since, so the remembered path is used only
  // if its name is this one.
  if (LastPart(hp) != host_name) {
    hp.clear();
    if (int rc = dos_.Resolve(path, &hp); rc != 0) {
      *why = "its host name is not known";
      return rc;
    }
  }
  // The steps run in this order and stop at the first error. The folder is held first because
  // KeepCopy gets just a name for the copy, and the sync is needed only if a copy was made.
  int rc = dos_.HoldKeptFolder(folder_, std::string(kCompactListName));
  if (rc == 0) rc = dos_.KeepCopy(hp, id, original, host_name, made);
  if (rc == 0 && *made) rc = dos_.SyncKeptFolder();
  if (rc != 0) {
    // A copy made but not synced is removed again, so that it is not later found as a kept
    // original.
    if (*made) Drop(host_name);
    *made = false;
    *why = "its original could not be kept in " + folder_;
    return rc;
  }
  // Known from here on: a name kept now is a regular file; one there
  // already is looked at when asked for.
  if (*made) {
    names_[host_name] = true;
  } else {
    // emplace leaves a name already known to be a regular file as it is.
    names_.emplace(host_name, false);
  }
  Listed& l = list_[host_name];
  // A copy made now is the source of `compact` by definition. With an older one kept, that holds
  // only if the caller says the return still matched it; otherwise the line is written with "-"
  // and later comparisons answer false.
  l.known = *made || still_matches;
  l.size = compact.size();
  l.sum = Checksum(compact);
  pending_ += CompactListLine(host_name, l.known, l.size, l.sum);
  // Writing at 64 KiB bounds both the memory used and the number of lines lost if the run is cut
  // short.
  if (pending_.size() >= (64u << 10)) WritePending();
  return 0;
}

void Originals::WritePending() {
  // Not synced line by line: the kept original is, before its return is
  // rewritten, and a kept original without a line is taken for the one
  // its compact version came from (IsCompactVersion).
  if (pending_.empty()) return;
  dos_.AppendKeptList(pending_);
  pending_.clear();
}

// Removes the file and forgets the name in both maps, so KeptPath finds nothing for it and a later
// Keep starts afresh.
void Originals::Drop(const std::string& host_name) {
  if (folder_.empty()) return;
  dos_.Erase(folder_ + "/" + host_name);
  list_.erase(host_name);
  names_.erase(host_name);
}

}  // namespace handover
