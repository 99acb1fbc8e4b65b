/*
 * Writes and reads back the tab-separated text record through which phase 2 tells phase 3 what
 * became of the listed returns. It opens with a stamp line, followed by optional run lines, the
 * entries with their detail lines, and an end line. RecordWriter buffers lines and remembers the
 * first error until Finish closes or discards the file. RecordReader must be opened with the
 * matching stamp before Next is called, and looks one line ahead to find where an entry ends.
 * Field order and escaping have to change on both sides together.
 */
#include "handover/record.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace handover {
namespace {

// The whole first line is compared on opening, so a record with any magic but this one or the
// older one is refused, not misread.
constexpr std::string_view kMagic = "ZVRECORD 3";
// The previous form: L lines without the Asc file's checksum.
constexpr std::string_view kOldMagic = "ZVRECORD 2";
// Indexed by the value of Outcome, so the order must follow the enum. The words are stored in the
// record, and a line with an unknown word ends the reading.
constexpr std::array<std::string_view, kOutcomeCount> kOutcomeNames = {
    "transferred", "declined", "skipped", "damaged", "unreadable",
    "failed", "not-reached", "not-listed", "converted"};

// Keeps a value within one field and one line: a tab becomes %09, a newline %0A, and the percent
// sign itself %25, so that "5%" is stored as "5%25". Bytes from 0x80 up pass unchanged.
std::string Escape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    // Where char is signed, a byte from 0x80 up would be negative, test as a control character and
    // index kHex out of range.
    const auto c = static_cast<uint8_t>(ch);
    if (c < 0x20 || c == 0x7F || c == '%') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes Escape: "%41" gives "A". A percent sign without two hex digits after it is kept as it
// stands, so "%4" stays "%4".
std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Empty fields are kept, so there is one field more than there are tabs, and even an empty line
// gives one; that is why callers may look at the first field unasked. The views point into `line`,
// which must outlive them.
std::vector<std::string_view> Split(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

// The whole field must be the number: an empty field, "12x" or a value too large for T gives false
// and leaves `*out` alone.
template <typename T>
bool Number(std::string_view s, T* out, int base = 10) {
  T v{};
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  *out = v;
  return true;
}

// The fixed width of 16 digits, with the closing zero 17 bytes, is what Next checks a checksum
// for.
std::string Hex16(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

std::string StampLine(const ListStamp& stamp, std::string_view magic = kMagic) {
  return std::string(magic) + "\t" + Hex16(stamp.hash) + "\t" + std::to_string(stamp.size);
}

}  // namespace

// The result can be passed in again as `hash`, so "a" followed by "b" gives the same value as "ab"
// at once; ListStamp::Add relies on this. The multiplication wraps around, which is well defined
// for unsigned numbers.
uint64_t Checksum(std::string_view bytes, uint64_t hash) {
  for (char c : bytes) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

void ListStamp::Add(std::string_view bytes) {
  hash = Checksum(bytes, hash);
  size += bytes.size();
}

std::string NotAFileLine(host::Dos& dos, std::string_view name) {
  host::FileKind kind;
  // A name that cannot be looked up gives no line either; only something present that is not a
  // regular file does.
  if (dos.Kind(name, &kind) != host::dos_error::kOk || kind == host::FileKind::kRegular) return std::string();
  return std::string(name) + " holds " + std::string(host::KindName(kind)) +
         ", not a file: nothing was transferred; move it away and run the transfer again";
}

std::string OwnerNotKeptLine(std::string_view name) {
  return "The owner or group of " + std::string(name) +
         " could not be kept: the file now belongs to you (run the transfer as its owner, or as root)";
}

std::string OwnerNotKeptReason(bool owner, bool group) {
  // At least one flag must be set: with neither, the text would name the group.
  const char* what = owner && group ? "owner and group" : owner ? "owner" : "group";
  return std::string("its ") + what + " could not be kept: the file now belongs to you";
}

void NoteOwnersNotKept(host::Dos& dos, std::initializer_list<std::string_view> names, RunNotes* notes) {
  for (std::string_view name : names) {
    if (dos.KeepsOwner(name)) continue;
    std::string line = OwnerNotKeptLine(name);
    // The same file may be noted more than once in a run, but its line is told once.
    if (std::find(notes->lines.begin(), notes->lines.end(), line) == notes->lines.end())
      notes->lines.push_back(std::move(line));
  }
}

std::string_view OutcomeName(Outcome outcome) { return kOutcomeNames[static_cast<int>(outcome)]; }

bool ParseOutcome(std::string_view name, Outcome* outcome) {
  for (int i = 0; i < kOutcomeCount; ++i)
    if (kOutcomeNames[i] == name) {
      *outcome = static_cast<Outcome>(i);
      return true;
    }
  return false;
}

// ---- Writer -----------------------------------------------------------------

RecordWriter::~RecordWriter() { Abandon(); }

bool RecordWriter::Begin(std::string_view name, const ListStamp& stamp, std::string_view run_id,
                         const RunNotes& notes) {
  // Drops a record still open and clears the old error, which would otherwise silence Put.
  Abandon();
  name_.assign(name);
  error_ = dos_.Open(name, host::OpenMode::kReplacePrivate, &handle_);
  if (error_ != host::dos_error::kOk) {
    handle_ = -1;
    return false;
  }
  Put(StampLine(stamp));
  // Open looks for R, X and O in just this order, so these lines must not change places.
  if (!run_id.empty()) Put("R\t" + Escape(run_id));
  if (notes.leftovers > 0) Put("X\t" + std::to_string(notes.leftovers));
  for (const std::string& line : notes.lines) Put("O\t" + Escape(line));
  // Lines may still be in the buffer, so success is certain only after Finish.
  return error_ == 0;
}

void RecordWriter::Put(const std::string& line) {
  // After the first error further lines are dropped; Add reports nothing, and the caller learns of
  // it from Finish.
  if (handle_ < 0 || error_ != 0) return;
  buffer_ += line;
  buffer_ += '\n';
  if (buffer_.size() < 32768) return;
  size_t put = 0;
  error_ = dos_.Write(handle_, buffer_.data(), buffer_.size(), &put);
  // A short write counts as an error even when the call reports none, or lines would be lost
  // unnoticed.
  if (error_ == 0 && put != buffer_.size()) error_ = host::dos_error::kDiskWrite;
  buffer_.clear();
}

void RecordWriter::Add(const Entry& e) {
  switch (e.kind) {
    case Entry::kDeclined:
      Put("D\t" + Escape(e.name));
      return;
    case Entry::kNotListed:
      Put("N\t" + Escape(e.name) + "\t" + Escape(e.reason));
      return;
    case Entry::kListLine:
      break;
  }
  // A dash holds the place of a missing identity or checksum, so an L line has 7 fields in either
  // case. A checksum is written only beside an identity, because Next refuses one alone.
  std::string asc = "-";
  if (e.has_asc)
    asc = std::to_string(e.asc.dev) + " " + std::to_string(e.asc.ino) + " " + std::to_string(e.asc.size) +
          " " + std::to_string(e.asc.mtime_sec) + " " + std::to_string(e.asc.mtime_nsec);
  const std::string sum = e.has_asc && e.has_asc_sum ? Hex16(e.asc_sum) : "-";
  Put("L\t" + std::to_string(e.line_number) + "\t" + Escape(e.name) + "\t" +
      std::string(OutcomeName(e.outcome)) + "\t" + Escape(e.reason) + "\t" + asc + "\t" + sum);
  auto values = [&](const std::vector<NamedValue>& list, const char* kind) {
    for (const NamedValue& v : list)
      Put(std::string("V\t") + kind + "\t" + Escape(v.form_name) + "\t" + std::to_string(v.copy) + "\t" +
          std::to_string(v.line) + "\t" + Escape(v.line_name) + "\t" + Escape(v.value));
  };
  values(e.left_behind, "L");
  values(e.dropped, "D");
  // After an entry O names its original, while before the first entry it is a note of the run; the
  // reader tells them apart by position.
  if (!e.original.empty()) Put("O\t" + Escape(e.original));
  for (const MappedText& t : e.texts)
    Put("T\t" + std::to_string(t.form) + "\t" + std::to_string(t.line) + "\t" + std::to_string(t.vep_form) +
        "\t" + std::to_string(t.vep_line) + "\t" + Escape(t.text));
}

bool RecordWriter::Finish() {
  if (handle_ < 0) return false;
  Put("E");
  if (error_ == 0 && !buffer_.empty()) {
    size_t put = 0;
    error_ = dos_.Write(handle_, buffer_.data(), buffer_.size(), &put);
    if (error_ == 0 && put != buffer_.size()) error_ = host::dos_error::kDiskWrite;
  }
  buffer_.clear();
  // After an error the file is discarded, not closed. A failing Close also makes the record count
  // as not written.
  const int rc = error_ == 0 ? dos_.Close(handle_) : dos_.Discard(handle_);
  handle_ = -1;
  if (error_ == 0) error_ = rc;
  return error_ == 0;
}

void RecordWriter::Abandon() {
  if (handle_ >= 0) dos_.Discard(handle_);
  handle_ = -1;
  buffer_.clear();
  error_ = 0;
}

// ---- Reader -----------------------------------------------------------------

RecordReader::~RecordReader() { Close(); }

void RecordReader::Close() {
  if (handle_ >= 0) dos_.Close(handle_);
  handle_ = -1;
  chunk_.clear();
  pos_ = 0;
  eof_ = false;
  have_peek_ = false;
  with_sums_ = false;
  run_id_.clear();
  notes_ = RunNotes();
}

bool RecordReader::Open(std::string_view name, const ListStamp& stamp) {
  Close();
  uint8_t attr = 0;
  if (dos_.GetAttr(name, &attr) != 0 || (attr & host::dos_attr::kDirectory) != 0) return false;
  if (dos_.Open(name, host::OpenMode::kRead, &handle_) != 0) {
    handle_ = -1;
    return false;
  }
  std::string first;
  const std::string current = StampLine(stamp);
  if (!ReadLine(&first) || (first != current && first != StampLine(stamp, kOldMagic))) {
    Close();
    return false;
  }
  // Decides whether Next expects 7 fields in an L line or the 6 of the older form.
  with_sums_ = first == current;
  std::string* next = nullptr;
  if (PeekLine(&next) && next->starts_with("R\t")) {
    // `next` points at the peeked line, so the text is copied out before that line is consumed.
    run_id_ = Unescape(std::string_view(*next).substr(2));
    std::string consumed;
    ReadLine(&consumed);
  }
  if (PeekLine(&next) && next->starts_with("X\t")) {
    if (!Number(std::string_view(*next).substr(2), &notes_.leftovers)) notes_.leftovers = 0;
    have_peek_ = false;
  }
  while (PeekLine(&next) && next->starts_with("O\t")) {
    notes_.lines.push_back(Unescape(std::string_view(*next).substr(2)));
    have_peek_ = false;
  }
  return true;
}

// A line may span several chunks and is then put together piece by piece. A last line without a
// newline still counts unless it is empty.
bool RecordReader::ReadLine(std::string* line) {
  if (have_peek_) {
    *line = std::move(peek_);
    have_peek_ = false;
    return true;
  }
  line->clear();
  for (;;) {
    if (pos_ >= chunk_.size()) {
      if (eof_ || handle_ < 0) return !line->empty();
      chunk_.resize(65536);
      size_t got = 0;
      if (dos_.Read(handle_, chunk_.data(), chunk_.size(), &got) != 0) got = 0;
      chunk_.resize(got);
      pos_ = 0;
      if (got == 0) {
        eof_ = true;
        return !line->empty();
      }
    }
    const size_t nl = chunk_.find('\n', pos_);
    if (nl == std::string::npos) {
      line->append(chunk_, pos_, std::string::npos);
      pos_ = chunk_.size();
      continue;
    }
    line->append(chunk_, pos_, nl - pos_);
    pos_ = nl + 1;
    return true;
  }
}

// Repeated calls give the same line until ReadLine takes it or have_peek_ is cleared. The pointer
// leads to the reader's own buffer, so it must not be used after the next read.
bool RecordReader::PeekLine(std::string** line) {
  if (!have_peek_) {
    if (!ReadLine(&peek_)) return false;
    have_peek_ = true;
  }
  *line = &peek_;
  return true;
}

bool RecordReader::Next(Entry* e) {
  *e = Entry();
  std::string line;
  if (handle_ < 0 || !ReadLine(&line)) return false;
  const std::vector<std::string_view> f = Split(line);
  if (f[0] == "D" && f.size() == 2) {
    e->kind = Entry::kDeclined;
    e->outcome = Outcome::kDeclined;
    e->name = Unescape(f[1]);
    return true;
  }
  if (f[0] == "N" && f.size() == 3) {
    e->kind = Entry::kNotListed;
    e->outcome = Outcome::kNotListed;
    e->name = Unescape(f[1]);
    e->reason = Unescape(f[2]);
    return true;
  }
  const size_t fields = with_sums_ ? 7 : 6;
  // The closing E line ends up here as well, as does an L line with a wrong field count, number or
  // outcome: false ends the reading.
  if (f[0] != "L" || f.size() != fields || !Number(f[1], &e->line_number) || !ParseOutcome(f[3], &e->outcome))
    return false;
  e->kind = Entry::kListLine;
  e->name = Unescape(f[2]);
  e->reason = Unescape(f[4]);
  if (f[5] != "-") {
    unsigned long long dev = 0, ino = 0;
    long long size = 0, sec = 0, nsec = 0;
    if (std::sscanf(std::string(f[5]).c_str(), "%llu %llu %lld %lld %lld", &dev, &ino, &size, &sec, &nsec) != 5)
      return false;
    e->has_asc = true;
    e->asc = {dev, ino, size, sec, nsec};
  }
  if (with_sums_ && f[6] != "-") {
    // The length is checked apart because Number would also accept fewer digits.
    if (!e->has_asc || f[6].size() != 16 || !Number(f[6], &e->asc_sum, 16)) return false;
    e->has_asc_sum = true;
  }
  std::string* next = nullptr;
  // The first line with another letter ends the entry and stays peeked for the next call.
  while (PeekLine(&next) && (next->starts_with("V\t") || next->starts_with("T\t") || next->starts_with("O\t"))) {
    // Moved into a local string because the views in `g` point into it.
    const std::string l = std::move(*next);
    have_peek_ = false;
    const std::vector<std::string_view> g = Split(l);
    if (g[0] == "V" && g.size() == 7) {
      NamedValue v;
      v.form_name = Unescape(g[2]);
      Number(g[3], &v.copy);
      Number(g[4], &v.line);
      v.line_name = Unescape(g[5]);
      v.value = Unescape(g[6]);
      (g[1] == "D" ? e->dropped : e->left_behind).push_back(std::move(v));
    } else if (g[0] == "O" && g.size() == 2) {
      e->original = Unescape(g[1]);
    } else if (g[0] == "T" && g.size() == 6) {
      MappedText t;
      Number(g[1], &t.form);
      Number(g[2], &t.line);
      Number(g[3], &t.vep_form);
      Number(g[4], &t.vep_line);
      t.text = Unescape(g[5]);
      e->texts.push_back(std::move(t));
    }
  }
  return true;
}

}  // namespace handover
