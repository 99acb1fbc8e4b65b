// The mapping of one Asc record into the open VEP return: a fresh return
// header (publisher stamp, stamp word 1 cleared so that the VEP program
// recalculates the whole return on its next load, the return flag, the two
// name texts and the "X" mark), then 117 values written into copy 1 of VEP
// forms 1 and 2 in a fixed order, while the transfer status box shows the
// return's name and a progress bar of twenty cells.
//
// Owns the title of the transfer status box (the progress box of one
// return, console/progressbox, one cell per step) and the writing of the
// values of the mapping table (handover/mappingtable: the whole of the
// transfer's knowledge of where ZUB data belongs in a VEP return). The
// values are written through a ReturnWriter, so that the tax data units do
// the work (trimming of texts, base fields, new copies, form calculations,
// marks).
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "console/progressbox.h"
#include "handover/ascfile.h"
#include "handover/mappingtable.h"
#include "taxdata/returnheader.h"

namespace asc2vep {

// ---- Mapping table -------------------------------------------------------

// The table lives beside the Asc file, so that phase 2 can tell which ZUB
// lines the transfer carries.
using handover::kMappedValues;
using handover::MapEntry;
using handover::MapKind;
using handover::MappingTable;
inline constexpr int kProgressSteps = 20;

// ---- Return header -------------------------------------------------------

// The mapping clears stamp word 1 (taxdata::header_at::kStampWord1), sets
// the return flag to 1 and the mark to "X", and puts the texts of two BASIC
// lines, untrimmed, into the two name texts (string[15] and string[9]).
// The BASIC lines of the two header names: the texts that go to form 2
// lines 1 and 6.
inline constexpr int kBasicName1Line = 4;
inline constexpr int kBasicName2Line = 7;

// Where the mapping writes: the current VEP return, copy 1 of each form,
// and its header.
class ReturnWriter {
 public:
  virtual ~ReturnWriter() = default;
  // Stamp_Header of the header buffer without keep (cleared, then stamped).
  virtual void StampHeader() = 0;
  // The 256 bytes of the current return's header.
  virtual uint8_t* Header() = 0;
  virtual void PutText(int form, int line, std::string_view text) = 0;
  virtual void PutMark(int form, int line, uint8_t mark) = 0;
  virtual void PutLong(int form, int line, int32_t value) = 0;
};

// ---- Transfer status box -------------------------------------------------

// "Transferring " followed by the file-name part of the list line.
std::string TransferTitle(std::string_view list_line);

// ---- The mapping ---------------------------------------------------------

// The digits of an SSN as written anywhere ("123-45-6789", "123456789"):
// what tells two taxpayers apart.
std::string SsnDigits(std::string_view ssn);
inline constexpr int kSsnForm = 2;  // VEP form 2 line 6
inline constexpr int kSsnLine = 6;

class Mapping {
 public:
  Mapping(ReturnWriter& writer, console::ProgressBox& box) : writer_(writer), box_(box) {}
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  // Stamps the header and writes the 117 values of the Asc record into the
  // current return, stepping the progress bar through cells 1 to 20. Every
  // value is written, whether zero, blank or empty. The list line is not used.
  void MapAscRecord(const handover::AscImage& asc, std::string_view list_line);

  // The value of an amount entry: the wrapping sum of its fields. (A text
  // or mark entry's value is its one field, handover::AscImage::Text or
  // Byte of its record and line.)
  static int32_t AmountOf(const handover::AscImage& asc, const MapEntry& e);
  // How many of the 117 values are not empty: an amount not 0, a mark byte
  // not 0, a text with a character other than a blank.
  static int CarriedValues(const handover::AscImage& asc);
  // The SSN the mapping writes into VEP form 2 line 6, as the Asc file holds it.
  static std::string SsnOf(const handover::AscImage& asc);

 private:
  void StampHeader(const handover::AscImage& asc);

  ReturnWriter& writer_;
  console::ProgressBox& box_;
};

}  // namespace asc2vep
