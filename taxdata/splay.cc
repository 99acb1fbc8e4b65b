/*
 * Codes texts bit by bit and decodes them again. Both directions reset the trees, then treat each
 * symbol alike: walk the tree of the current context, derive the next context from the symbol, and
 * splay the tree just used. Decoding works only while both sides make these updates in the same
 * order. Run counts pass through the same trees as literals, so they set contexts too.
 */
#include "taxdata/splay.h"

#include <algorithm>

namespace taxdata {

namespace {
constexpr int kRoot = 0;
constexpr int kFirstLeaf = 255;  // leaf 255 + s stands for symbol s
constexpr uint8_t kBlank = 32;   // the literal a repeat run repeats before any literal
constexpr int kMaxRun = 127;
}  // namespace

void SplayCoder::Reset() {
  for (Tree& t : trees_) {
    // Nodes 0 to 254 are inner and 255 to 510 are leaves, so each symbol starts with an eight-bit
    // code. The children written for k = 255 belong to a leaf and are not followed.
    for (int k = 0; k < 256; ++k) {
      t.left[k] = static_cast<uint16_t>(2 * k + 1);
      t.right[k] = static_cast<uint16_t>(2 * k + 2);
    }
    t.up[0] = 0;
    for (int i = 1; i < 512; ++i) t.up[i] = static_cast<uint8_t>((i - 1) / 2);
  }
  context_ = 0;
}

// Semi-splaying: each pair of steps on the path to the root is rotated so
// that the path halves and the symbol moves up.
void SplayCoder::Splay(Tree& t, int symbol) {
  // Each round swaps a with b, the sibling of its parent c, then climbs to the grandparent d. In a
  // fresh tree leaf 255 swaps with 128, 63 with 32, 15 with 8 and 3 with 2, which cuts the leaf's
  // depth from 8 to 4.
  int a = symbol + kFirstLeaf;
  do {
    const int c = t.up[a];
    // A child of the root has no grandparent, so a leftover single step is not rotated.
    if (c == kRoot) break;
    const int d = t.up[c];
    int b = t.left[d];
    if (c == b) {
      b = t.right[d];
      t.right[d] = static_cast<uint16_t>(a);
    } else {
      t.left[d] = static_cast<uint16_t>(a);
    }
    if (t.left[c] == a) {
      t.left[c] = static_cast<uint16_t>(b);
    } else {
      t.right[c] = static_cast<uint16_t>(b);
    }
    t.up[a] = static_cast<uint8_t>(d);
    t.up[b] = static_cast<uint8_t>(c);
    a = d;
  } while (a != kRoot);
}

uint16_t SplayCoder::Expanded_Length(std::span<const uint8_t> src) {
  if (src.size() < 2) return 0;
  return static_cast<uint16_t>(src[0] | (src[1] << 8));
}

uint16_t SplayCoder::Expand_Text(std::span<const uint8_t> src, std::span<uint8_t> dest,
                                 bool* complete, size_t* produced) {
  Reset();
  const uint16_t n = Expanded_Length(src);
  size_t out = 0;
  bool ok = src.size() >= 2;
  size_t pos = 2;      // next stream byte
  unsigned byte = 0;   // bit buffer
  int bits = 0;        // unused bits in it
  bool ended = false;

  auto decode = [&](int* symbol) -> bool {
    Tree& t = trees_[context_];
    int node = kRoot;
    do {
      if (bits == 0) {
        if (pos >= src.size()) return false;
        byte = src[pos++];
        bits = 8;
      }
      const unsigned bit = byte & 1u;
      byte >>= 1;
      --bits;
      node = bit ? t.right[node] : t.left[node];
    } while (node < kFirstLeaf);
    *symbol = node - kFirstLeaf;
    // t still refers to the tree that was read, so changing the context first does not affect
    // which tree is splayed.
    context_ = *symbol & kContextMask;
    Splay(t, *symbol);
    return true;
  };

  uint8_t previous = kBlank;
  int run = 0;
  while (ok && out < n) {
    if (out >= dest.size()) {
      ok = false;
      break;
    }
    while (run == 0) {
      if (!decode(&run)) {
        ended = true;
        break;
      }
    }
    if (ended) {
      ok = false;
      break;
    }
    // 131 announces three literals: run counts down through 130 and 129, and at 128 the mask
    // clears it, or the remainder would be taken for a repeat.
    if (run >= 128) {
      int s = 0;
      if (!decode(&s)) {
        ok = false;
        break;
      }
      previous = static_cast<uint8_t>(s);
      --run;
      if ((run & 0x7F) == 0) run = 0;
      dest[out++] = previous;
    } else {
      dest[out++] = previous;
      --run;
    }
  }
  if (complete) *complete = ok;
  if (produced) *produced = out;
  return n;
}

std::vector<uint8_t> SplayCoder::Compress_Text(std::span<const uint8_t> text) {
  Reset();
  const size_t n = std::min<size_t>(text.size(), 65535);
  std::vector<uint8_t> out = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
  unsigned byte = 0;
  int bits = 0;
  auto put_bit = [&](unsigned bit) {
    byte |= bit << bits;
    if (++bits == 8) {
      out.push_back(static_cast<uint8_t>(byte));
      byte = 0;
      bits = 0;
    }
  };
  auto encode = [&](int symbol) {
    Tree& t = trees_[context_];
    // The path from the leaf up, then sent from the root down.
    uint8_t path[256];
    // 256 entries suffice: with 255 inner nodes no leaf lies deeper than 255.
    int len = 0;
    int node = symbol + kFirstLeaf;
    while (node != kRoot) {
      const int parent = t.up[node];
      path[len++] = t.right[parent] == node ? 1 : 0;
      node = parent;
    }
    while (len > 0) put_bit(path[--len]);
    context_ = symbol & kContextMask;
    Splay(t, symbol);
  };

  uint8_t previous = kBlank;
  size_t i = 0;
  while (i < n) {
    size_t same = 0;
    while (i + same < n && text[i + same] == previous && same < kMaxRun) ++same;
    if (same > 0) {
      encode(static_cast<int>(same));  // a repeat run of the last literal
      i += same;
      continue;
    }
    // A literal run up to the next place where a repeat starts.
    size_t len = 1;
    while (i + len < n && len < kMaxRun && text[i + len] != text[i + len - 1]) ++len;
    // "ABBB" is sent as 130, A, B and then a repeat count of 2.
    encode(static_cast<int>(128 + len));
    for (size_t k = 0; k < len; ++k) encode(text[i + k]);
    previous = text[i + len - 1];
    i += len;
  }
  if (bits > 0) out.push_back(static_cast<uint8_t>(byte));
  return out;
}

}  // namespace taxdata
