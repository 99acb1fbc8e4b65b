/*
 * Builds one field descriptor per form line at compile time from written runs of like fields, and
 * uses those descriptors for typed access to the image. The static_asserts check the expansion, so
 * a mistyped offset or line number stops the build instead of shifting data. The image methods
 * find a field by record and line, check its type and add the record's file offset. The writer
 * walks the same layouts in file order, while the reader takes the whole file in one call and
 * hands it over only when it is long enough.
 */
#include "handover/ascfile.h"

#include <cstring>
#include <vector>

#include "console/fileops.h"
#include "host/bytes.h"
#include "host/dos.h"
#include "host/runtime.h"

namespace handover {
namespace {

// A run of consecutive fields of one type, as the layout is written down:
// `count` fields from `offset` on, holding lines `line` .. line+count-1.
struct Run {
  uint16_t offset;
  uint16_t line;
  uint16_t count;
  AscType type;
  // n of string[n], so a field takes one byte more than this for its length byte; the other types
  // leave it 0 because their size follows from the type.
  uint8_t capacity;
};

constexpr Run S(uint16_t offset, uint16_t line, uint16_t count, uint8_t n) {
  return {offset, line, count, AscType::kString, n};
}
constexpr Run B(uint16_t offset, uint16_t line, uint16_t count = 1) {
  return {offset, line, count, AscType::kByte, 0};
}
constexpr Run L(uint16_t offset, uint16_t line, uint16_t count = 1) {
  return {offset, line, count, AscType::kLongint, 0};
}
constexpr Run R(uint16_t offset, uint16_t line, uint16_t count = 1) {
  return {offset, line, count, AscType::kReal, 0};
}

// Collects runs in order; the repeated groups of the Form 1040 record are
// appended group by group.
template <std::size_t Max>
struct RunList {
  std::array<Run, Max> runs{};
  std::size_t n = 0;
  // There is no bounds check: the lists are built in constant expressions, where an index past Max
  // does not compile. A list that outgrows its array needs a larger Max.
  constexpr void Add(Run r) { runs[n++] = r; }
};

// Form 1040: lines 29..91 are 7 groups of 9 fields (52 bytes each) from
// offset 326; lines 265..294 are 6 groups of 5 fields (52 bytes) from 2,006.
constexpr auto Form1040Runs() {
  RunList<200> l;
  for (Run r : {S(0, 1, 1, 78), S(79, 2, 2, 5), L(91, 4), S(95, 5, 1, 29), S(125, 6, 1, 11),
                S(137, 7, 1, 29), S(167, 8, 1, 11), S(179, 9, 1, 35), S(215, 10, 1, 37),
                S(253, 11, 1, 2), S(256, 12, 1, 10), B(267, 13, 7), S(274, 20, 1, 19),
                B(294, 21, 2), S(296, 23, 1, 19), B(316, 24), S(317, 25, 1, 2), B(320, 26, 2),
                L(322, 28)})
    l.Add(r);
  for (uint16_t k = 0; k < 7; ++k) {
    const uint16_t o = static_cast<uint16_t>(326 + 52 * k);
    const uint16_t f = static_cast<uint16_t>(29 + 9 * k);
    for (Run r : {S(o, f, 1, 9), S(o + 10, f + 1, 1, 10), B(o + 21, f + 2),
                  S(o + 22, f + 3, 1, 11), S(o + 34, f + 4, 1, 11), S(o + 46, f + 5, 1, 2),
                  B(o + 49, f + 6, 3)})
      l.Add(r);
  }
  for (Run r :
       {S(690, 92, 1, 2),    L(693, 93, 3),        B(705, 96),           L(706, 97, 3),
        B(718, 100, 2),      S(720, 102, 1, 2),    S(723, 103, 1, 5),    S(729, 104, 1, 3),
        L(733, 105, 22),     S(821, 127, 1, 9),    L(831, 128, 2),       B(839, 130),
        L(840, 131),         S(844, 132, 1, 29),   L(874, 133),          S(878, 134, 1, 29),
        L(908, 135, 10),     S(948, 145, 1, 11),   L(960, 146),          S(964, 147, 1, 26),
        L(991, 148, 5),      B(1011, 153, 4),      L(1015, 157),         B(1019, 158, 2),
        L(1021, 160),        B(1025, 161),         L(1026, 162),         S(1030, 163, 1, 3),
        L(1034, 164, 4),     B(1050, 168, 3),      L(1053, 171, 2),      B(1061, 173),
        L(1062, 174),        B(1066, 175),         L(1067, 176, 2),      S(1075, 178, 1, 3),
        L(1079, 179, 4),     B(1095, 183),         L(1096, 184),         S(1100, 185, 1, 4),
        B(1105, 186),        L(1106, 187, 3),      S(1118, 190, 1, 25),  L(1144, 191, 3),
        S(1156, 194, 1, 5),  B(1162, 195, 2),      L(1164, 197, 2),      B(1172, 199),
        L(1173, 200),        B(1177, 201),         L(1178, 202, 5),      S(1198, 207, 1, 25),
        L(1224, 208, 5),     B(1244, 213),         S(1245, 214, 1, 2),   S(1248, 215, 1, 11),
        L(1260, 216, 5),     S(1280, 221, 1, 4),   L(1285, 222, 6),      S(1309, 228, 2, 20),
        S(1351, 230, 1, 35), B(1387, 231),         S(1388, 232, 1, 35),  S(1424, 233, 1, 11),
        S(1436, 234, 1, 35), S(1472, 235, 1, 10),  S(1483, 236, 1, 20),  S(1504, 237, 1, 2),
        S(1507, 238, 1, 8),  S(1516, 239, 1, 10),  L(1527, 240),         S(1531, 241, 1, 35),
        S(1567, 242, 2, 28), S(1625, 244, 3, 1),   B(1631, 247),         S(1632, 248, 1, 35),
        L(1668, 249),        S(1672, 250, 1, 61),  B(1734, 251, 2),      S(1736, 253, 1, 39),
        S(1776, 254, 1, 49), S(1826, 255, 1, 4),   S(1831, 256, 1, 46),  S(1878, 257, 6, 19),
        L(1998, 263, 2)})
    l.Add(r);
  for (uint16_t k = 0; k < 6; ++k) {
    const uint16_t o = static_cast<uint16_t>(2006 + 52 * k);
    const uint16_t f = static_cast<uint16_t>(265 + 5 * k);
    for (Run r : {S(o, f, 1, 25), B(o + 26, f + 1), S(o + 27, f + 2, 1, 9),
                  S(o + 37, f + 3, 1, 11), S(o + 49, f + 4, 1, 2)})
      l.Add(r);
  }
  for (Run r : {S(2318, 295, 1, 25), L(2344, 296), B(2348, 297), S(2349, 298, 1, 5), B(2355, 299),
                L(2356, 300, 8), S(2388, 308, 2, 11), B(2412, 310), S(2413, 311, 1, 35),
                L(2449, 312, 4), B(2465, 316)})
    l.Add(r);
  return l;
}

constexpr auto ScheduleARuns() {
  RunList<40> l;
  for (Run r : {S(0, 1, 1, 78),    S(79, 2, 1, 46),   S(126, 3, 1, 11),  L(138, 4, 6),
                S(162, 10, 1, 20), L(183, 11, 4),     S(199, 15, 1, 8),  S(208, 16, 1, 19),
                L(228, 17, 13),    S(280, 30, 1, 23), L(304, 31, 2),     S(312, 33, 1, 23),
                L(336, 34, 2),     S(344, 36, 1, 14), L(359, 37),        S(363, 38, 1, 14),
                L(378, 39),        S(382, 40, 1, 14), L(397, 41, 7),     S(425, 48, 1, 25),
                L(451, 49),        S(455, 50, 1, 25), L(481, 51, 8),     S(513, 59, 1, 25),
                L(539, 60),        S(543, 61, 1, 30), L(574, 62),        S(578, 63, 1, 30),
                L(609, 64),        S(613, 65, 1, 30), L(644, 66, 3),     B(656, 69)})
    l.Add(r);
  return l;
}

constexpr auto BasicRuns() {
  RunList<40> l;
  for (Run r : {S(0, 1, 1, 78),    S(79, 2, 4, 25),   S(183, 6, 1, 3),   S(187, 7, 2, 11),
                B(211, 9, 2),      S(213, 11, 2, 25), S(265, 13, 2, 35), S(337, 15, 1, 2),
                S(340, 16, 1, 10), S(351, 17, 1, 14), B(366, 18),        S(367, 19, 1, 25),
                S(393, 20, 1, 13), L(407, 21),        S(411, 22, 1, 16), L(428, 23),
                R(432, 24, 2),     S(444, 26, 1, 16), S(461, 27, 1, 13), L(475, 28, 5),
                S(495, 33, 2, 5),  S(507, 35, 1, 2),  B(510, 36, 13),    L(523, 49, 30),
                B(643, 79, 2),     S(645, 81, 2, 30), S(707, 83, 2, 37), S(783, 85, 1, 40),
                S(824, 86, 2, 41), L(908, 88, 7),     S(936, 95, 1, 4),  L(941, 96),
                S(945, 97, 1, 13), B(959, 98, 3),     L(962, 101)})
    l.Add(r);
  return l;
}

// Expands runs into one field per line. Each run's written offset must be
// where the previous field ends and its first line the next line number;
// otherwise the expansion marks itself bad and the static_asserts below fail.
template <std::size_t N, std::size_t Max>
struct Expanded {
  std::array<AscField, N> fields{};
  bool ok = true;
  // End of the last field placed. The bytes from here to the record size belong to no line.
  uint16_t used = 0;
};

// Two counters drive the walk: i counts the fields placed and at is the next free byte. Each field
// gets its line and offset from these counters; the written values of a run are only compared with
// them.
template <std::size_t N, std::size_t Max>
constexpr Expanded<N, Max> Expand(const RunList<Max>& l) {
  Expanded<N, Max> e;
  std::size_t i = 0;
  uint16_t at = 0;
  for (std::size_t r = 0; r < l.n; ++r) {
    const Run& run = l.runs[r];
    if (run.offset != at || run.line != i + 1 || run.count == 0) e.ok = false;
    for (uint16_t c = 0; c < run.count; ++c) {
      // More lines than N: leaving here keeps the write below inside the array, and the failed
      // mark still reaches the static_assert.
      if (i >= N) {
        e.ok = false;
        return e;
      }
      AscField f;
      f.line = static_cast<uint16_t>(i + 1);
      f.offset = at;
      f.type = run.type;
      f.capacity = run.capacity;
      e.fields[i++] = f;
      at = f.end();
    }
  }
  // Catches the opposite case, a list that ends before line N.
  if (i != N) e.ok = false;
  e.used = at;
  return e;
}

// N is the number of lines the form must have and is given by hand; Max is deduced from the run
// list.
constexpr auto kForm1040 = Expand<316>(Form1040Runs());
constexpr auto kScheduleA = Expand<69>(ScheduleARuns());
constexpr auto kBasic = Expand<101>(BasicRuns());

// The end offset is pinned as well, because a wrong capacity or type in the last run has no
// following run to contradict it.
static_assert(kForm1040.ok && kForm1040.used == 2466, "Form 1040 layout");
static_assert(kScheduleA.ok && kScheduleA.used == 657, "Schedule A layout");
static_assert(kBasic.ok && kBasic.used == 966, "BASIC layout");
static_assert(kForm1040RecordSize + kScheduleARecordSize + kBasicRecordSize == kAscFileSize);

// The order is bound twice: AscLayout indexes by the value of the id, and the writer sends the
// records in this order, so it must match both the enum and the file offsets. The spans point into
// the constexpr tables above, which live as long as the program.
const std::array<AscRecordLayout, 3> kLayouts = {{
    {AscRecordId::kForm1040, 2, "1040", kForm1040RecordSize, 0, kForm1040.used,
     std::span<const AscField>(kForm1040.fields)},
    {AscRecordId::kScheduleA, 39, "A", kScheduleARecordSize, kForm1040RecordSize,
     kScheduleA.used, std::span<const AscField>(kScheduleA.fields)},
    {AscRecordId::kBasic, 47, "BASIC", kBasicRecordSize,
     kForm1040RecordSize + kScheduleARecordSize, kBasic.used,
     std::span<const AscField>(kBasic.fields)},
}};

}  // namespace

// The id is not range checked, so it must be one of the three enumerators.
const AscRecordLayout& AscLayout(AscRecordId id) { return kLayouts[static_cast<size_t>(id)]; }

const std::array<AscRecordLayout, 3>& AscLayouts() { return kLayouts; }

const AscField* FindAscField(AscRecordId id, int line) {
  const AscRecordLayout& l = AscLayout(id);
  if (line < 1 || static_cast<size_t>(line) > l.fields.size()) return nullptr;
  return &l.fields[static_cast<size_t>(line) - 1];
}

// ---- AscImage ---------------------------------------------------------------

void AscImage::Clear(AscRecordId id) {
  // Covers the full record size, including the bytes after the last field.
  std::span<uint8_t> r = Record(id);
  std::memset(r.data(), 0, r.size());
}

std::span<uint8_t> AscImage::Record(AscRecordId id) {
  const AscRecordLayout& l = AscLayout(id);
  return {bytes_.data() + l.file_offset, l.size};
}

std::span<const uint8_t> AscImage::Record(AscRecordId id) const {
  const AscRecordLayout& l = AscLayout(id);
  return {bytes_.data() + l.file_offset, l.size};
}

uint8_t* AscImage::FieldPtr(AscRecordId id, int line, AscType type) {
  const AscField* f = FindAscField(id, line);
  if (f == nullptr || f->type != type) return nullptr;
  return bytes_.data() + AscLayout(id).file_offset + f->offset;
}

const uint8_t* AscImage::FieldPtr(AscRecordId id, int line, AscType type) const {
  // Casting const away is harmless here because the other overload only computes an address, and
  // the result is const again.
  return const_cast<AscImage*>(this)->FieldPtr(id, line, type);
}

std::string AscImage::Text(AscRecordId id, int line) const {
  const uint8_t* p = FieldPtr(id, line, AscType::kString);
  if (p == nullptr) return {};
  const size_t cap = FindAscField(id, line)->capacity;
  // A length byte can say up to 255 whatever the field holds; without the limit the copy would run
  // into the fields that follow.
  const size_t n = p[0] > cap ? cap : p[0];
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}

// A result of 0 does not tell a stored 0 from a line that is missing or of another type.
uint8_t AscImage::Byte(AscRecordId id, int line) const {
  const uint8_t* p = FieldPtr(id, line, AscType::kByte);
  return p == nullptr ? 0 : p[0];
}

int32_t AscImage::Long(AscRecordId id, int line) const {
  const uint8_t* p = FieldPtr(id, line, AscType::kLongint);
  return p == nullptr ? 0 : host::DecodeI32(p);
}

void AscImage::SetText(AscRecordId id, int line, std::string_view text) {
  uint8_t* p = FieldPtr(id, line, AscType::kString);
  if (p == nullptr) return;
  const size_t cap = FindAscField(id, line)->capacity;
  const size_t n = text.size() > cap ? cap : text.size();
  p[0] = static_cast<uint8_t>(n);
  // The whole field is zeroed before the copy, so a shorter text leaves nothing of a longer one.
  // The text must therefore not be a view of this same field.
  std::memset(p + 1, 0, cap);
  std::memcpy(p + 1, text.data(), n);
}

void AscImage::SetByte(AscRecordId id, int line, uint8_t value) {
  if (uint8_t* p = FieldPtr(id, line, AscType::kByte)) p[0] = value;
}

void AscImage::SetLong(AscRecordId id, int line, int32_t value) {
  if (uint8_t* p = FieldPtr(id, line, AscType::kLongint)) host::EncodeI32(p, value);
}

void AscImage::SetReal(AscRecordId id, int line, const host::Real6& value) {
  if (uint8_t* p = FieldPtr(id, line, AscType::kReal)) value.ToBytes(p);
}

// ---- File ---------------------------------------------------------------------

void WriteAscFile(host::Dos& dos, host::Runtime& runtime, std::string_view path,
                  const AscImage& image, const AscStepFn& step) {
  console::IoCheckedFile file(dos, runtime, path);
  // It holds names and SSNs: readable by its owner only.
  file.Rewrite(1, host::OpenMode::kReplacePrivate);
  file.SkipSync();
  // The callback is optional, and calling an empty std::function would throw, so each call is
  // guarded.
  if (step) step(12);
  int next_step = 14;
  for (const AscRecordLayout& l : AscLayouts()) {
    // Writes the record size, not the used size, so the zero bytes after the last field reach the
    // file too. A failed write does not come back here, so its step is not reported.
    file.BlockWrite(image.data() + l.file_offset, l.size);
    if (step) step(next_step);
    next_step += 2;
  }
  file.Close();
  if (step) step(21);
}

int ReadAscFile(host::Dos& dos, std::string_view path, AscImage* image, host::FileIdentity* id) {
  std::vector<uint8_t> bytes;
  host::FileIdentity read_from;
  // The size passed is an upper limit: a longer file is no error, and its tail is ignored.
  if (int rc = dos.ReadWhole(path, kAscFileSize, &bytes, &read_from); rc != host::dos_error::kOk) return rc;
  // A file that is too short still reads without error, so its length has to be tested separately.
  if (bytes.size() < kAscFileSize) return host::dos_error::kDiskRead;
  // Both outputs are set only after the last check; until then the bytes and the identity stay in
  // locals, which keeps the caller's values intact on failure.
  std::memcpy(image->data(), bytes.data(), kAscFileSize);
  if (id != nullptr) *id = read_from;
  return host::dos_error::kOk;
}

}  // namespace handover
