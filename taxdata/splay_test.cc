#include "taxdata/splay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/seeded.h"

namespace taxdata {
namespace {

using Bytes = std::vector<uint8_t>;

std::string Expand(const Bytes& src, bool* complete = nullptr) {
  SplayCoder coder;
  std::vector<uint8_t> dest(SplayCoder::Expanded_Length(src));
  size_t produced = 0;
  coder.Expand_Text(src, dest, complete, &produced);
  return std::string(dest.begin(), dest.begin() + static_cast<long>(produced));
}

TEST(SplayExpand, FreshTreesReadEightBitCodes) {
  struct Case {
    Bytes src;
    std::string text;
  };
  const Case cases[] = {
      {{3, 0, 193, 130, 66, 194}, "ABC"},  // three literals, each from an untouched context
      {{3, 0, 192}, "   "},                // a repeat run before any literal repeats blanks
      {{0, 0}, ""},
  };
  for (const Case& c : cases) {
    bool complete = false;
    EXPECT_EQ(Expand(c.src, &complete), c.text);
    EXPECT_TRUE(complete);
  }
}

TEST(SplayExpand, EmptyTextReadsNoStreamByte) {
  // Only the length word is given: nothing beyond it may be touched.
  SplayCoder coder;
  const Bytes src = {0, 0};
  uint8_t dest[1] = {0xEE};
  bool complete = false;
  EXPECT_EQ(coder.Expand_Text(src, std::span<uint8_t>(dest, 0), &complete), 0);
  EXPECT_TRUE(complete);
  EXPECT_EQ(dest[0], 0xEE);
}

TEST(SplayExpand, OutputStopsAfterNBytesInsideARun) {
  // 192 announces a repeat of 3 blanks; only 2 are asked for.
  EXPECT_EQ(Expand({2, 0, 192}), "  ");
}

TEST(SplayExpand, ShortStreamStopsInsideItsBytes) {
  // Claims 200 bytes but carries a 12-byte text only. Every prefix of
  // the stream must stop cleanly (run under the sanitizers this also shows
  // that no byte past the buffer is read).
  SplayCoder enc;
  const std::string text = "HELLO, WORLD";
  Bytes full = enc.Compress_Text(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    Bytes src(full.begin(), full.begin() + static_cast<long>(cut));
    if (src.size() >= 2) src[0] = 200, src[1] = 0;
    // Exactly sized heap copy so that an overread is caught.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[src.size() + 1]);
    std::copy(src.begin(), src.end(), exact.get());
    SplayCoder coder;
    std::vector<uint8_t> dest(200);
    bool complete = true;
    size_t produced = 0;
    coder.Expand_Text(std::span<const uint8_t>(exact.get(), src.size()), dest, &complete, &produced);
    EXPECT_FALSE(complete) << cut;
    // The zero bits that fill the last byte may decode as further symbols;
    // what comes before them is the text.
    const size_t same = std::min(produced, text.size());
    EXPECT_EQ(std::string(dest.begin(), dest.begin() + static_cast<long>(same)), text.substr(0, same));
    if (cut < full.size()) {
      EXPECT_LE(produced, text.size()) << cut;
    }
  }
}

TEST(SplayExpand, DestinationShorterThanNStops) {
  SplayCoder coder;
  const Bytes src = {3, 0, 193, 130, 66, 194};
  uint8_t dest[2];
  bool complete = true;
  size_t produced = 0;
  EXPECT_EQ(coder.Expand_Text(src, dest, &complete, &produced), 3);
  EXPECT_FALSE(complete);
  EXPECT_EQ(produced, 2u);
}

TEST(SplayCompress, EncodesTheWorkedExample) {
  SplayCoder coder;
  const uint8_t abc[] = {'A', 'B', 'C'};
  EXPECT_EQ(coder.Compress_Text(abc), (Bytes{3, 0, 193, 130, 66, 194}));
  const uint8_t blanks[] = {' ', ' ', ' '};
  EXPECT_EQ(coder.Compress_Text(blanks), (Bytes{3, 0, 192}));
}

TEST(SplayCompress, RoundTripsEveryLength) {
  testsupport::SeededRandom rng(12345);
  SplayCoder coder;
  for (size_t len = 0; len <= 4096; ++len) {
    // Mix random bytes, long runs and a small alphabet so every path of the
    // run layer and of the trees is taken.
    Bytes text(len);
    const int style = static_cast<int>(len % 3);
    for (size_t i = 0; i < len; ++i) {
      if (style == 0) text[i] = static_cast<uint8_t>(rng());
      else if (style == 1) text[i] = static_cast<uint8_t>("AB  \n"[rng() % 5]);
      else text[i] = (rng() % 50 == 0) ? static_cast<uint8_t>(rng()) : (i > 0 ? text[i - 1] : ' ');
    }
    const Bytes packed = coder.Compress_Text(text);
    ASSERT_EQ(SplayCoder::Expanded_Length(packed), len);
    Bytes back(len);
    bool complete = false;
    coder.Expand_Text(packed, back, &complete);
    ASSERT_TRUE(complete) << len;
    ASSERT_EQ(back, text) << len;
  }
}

TEST(SplayCompress, RepetitiveTextShrinks) {
  SplayCoder coder;
  const std::string text(2000, '=');
  const Bytes packed = coder.Compress_Text(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  EXPECT_LT(packed.size(), 100u);
}

}  // namespace
}  // namespace taxdata
