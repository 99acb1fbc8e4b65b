// Expansion of compressed message and help texts: an adaptive splay-tree
// prefix code with 8 context trees (the context of a symbol is the low 3
// bits of the symbol before it) under a run-length layer, plus the matching
// encoder that produces such texts. A compressed text is a word n (the
// expanded length) followed by the bit stream, bits taken least significant
// first. Owns the coder state (the 8 trees, reserved once per coder and
// reset at the start of every text, so texts are independent).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace taxdata {

class SplayCoder {
 public:
  static constexpr int kContexts = 8;
  static constexpr int kContextMask = 7;

  SplayCoder() = default;
  SplayCoder(const SplayCoder&) = delete;
  SplayCoder& operator=(const SplayCoder&) = delete;

  // The word at the start of the compressed text (0 when fewer than 2
  // bytes are given).
  static uint16_t Expanded_Length(std::span<const uint8_t> src);

  // Expands the compressed text into dest and returns n. When the bit
  // stream ends before n bytes are produced, or dest holds fewer than n
  // bytes, expansion stops there: nothing is read outside src, nothing is
  // written outside dest, and *complete (when given) is false. *produced
  // (when given) receives the number of bytes written.
  uint16_t Expand_Text(std::span<const uint8_t> src, std::span<uint8_t> dest,
                       bool* complete = nullptr, size_t* produced = nullptr);

  // The compressed text of `text` (at most 65535 bytes; longer input is
  // cut): the same run and coding decisions in reverse, so that
  // Expand_Text gives `text` back.
  std::vector<uint8_t> Compress_Text(std::span<const uint8_t> text);

 private:
  struct Tree {
    std::array<uint16_t, 256> left, right;
    std::array<uint8_t, 512> up;
  };
  void Reset();
  void Splay(Tree& t, int symbol);

  std::array<Tree, kContexts> trees_{};
  int context_ = 0;
};

}  // namespace taxdata
