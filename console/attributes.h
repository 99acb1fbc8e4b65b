// The attribute table: the 44-byte active table of 11 groups of four text
// attributes from which every screen element takes its colours, the default
// tables of the two editions and the start-up choice between the colour and
// the monochrome default. Owns the active table.
#pragma once
#include <array>
#include <cstdint>

#include "console/edition.h"
#include "console/video.h"

namespace console {

constexpr int kAttributeGroups = 11;
constexpr int kAttributeTableSize = 4 * kAttributeGroups;  // 44 bytes
using AttributeTable = std::array<uint8_t, kAttributeTableSize>;

// Groups with a fixed use.
constexpr int kGroupTitle = 0;
constexpr int kGroupProgress = 4;   // also message boxes of colour kind 0
constexpr int kGroupError = 5;      // message boxes of colour kind 2
constexpr int kGroupNotice = 6;     // message boxes of colour kind 1
constexpr int kGroupStatusLine = 8;

class Attributes {
 public:
  // Runs SetStartupAttributes: colour is true on a colour screen (B800h).
  Attributes(Edition edition, bool colour);
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;

  // The four bytes of group 0..10 of the active table (out of range: group 0).
  AttributeSet AttributeGroup(int group) const;
  // Active table := the edition's colour default on a colour screen, else
  // the monochrome default.
  void SetStartupAttributes();
  void SetActiveAttributes(const AttributeTable& table);
  const AttributeTable& active() const { return active_; }

  static const AttributeTable& DefaultColour(Edition edition);
  static const AttributeTable& DefaultMonochrome();

 private:
  Edition edition_;
  bool colour_;
  AttributeTable active_;
};

}  // namespace console
