// The recalculation index (RecalcU): which fields of the open return are due
// for recalculation. Every field taking part in calculations has a field
// number (1-based entry of the coordinate table); writing a value marks the
// fields that depend on it, raises the pending flag and puts "Calculating"
// into the status line. Owns the coordinate and dependency tables, the
// open dependency-list file and the marks.
//
// VEP files: "COORD.pr0" (365 (line, form) word pairs), "INDEX.pr0" (365
// entries: word list start in words, low 15 bits; byte count), "LIST.pr0"
// (16-bit field numbers, kept open). Marks: 46 bytes, 368 bits.
// ZUB files: "TaxOfs.us0" (exactly 212 bytes, 106 words, a field-key base
// per form), "TaxCrd.us0" (word n, then n word keys; field number of (form,
// line) = 1 + index of TaxOfs[form] + line), "TaxIndx.us0" and
// "TaxList.us0" (opened, kept open, never read). Marks: a BitSet of n bits.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/edition.h"
#include "host/dos.h"
#include "host/runtime.h"
#include "taxdata/bitset.h"
#include "taxdata/blockstore.h"
#include "taxdata/dictionary.h"
#include "taxdata/taxconsole.h"

namespace taxdata {

// The files of the index: VEP uses coord, index, list; ZUB all four.
struct RecalcFiles {
  std::string offsets;  // ZUB "TaxOfs.us0"
  std::string coord;    // "COORD.pr0" / "TaxCrd.us0"
  std::string index;    // "INDEX.pr0" / "TaxIndx.us0"
  std::string list;     // "LIST.pr0" / "TaxList.us0"
  // The edition's names with `dir` in front (VEP: bare names, dir "").
  static RecalcFiles Default(console::Edition edition, std::string_view dir = "");
};

class Recalc {
 public:
  static constexpr int kVepFields = 365;
  static constexpr int kVepDirtyBytes = 46;
  static constexpr int kListBuffer = 100;
  static constexpr int kZubOffsetsSize = 212;
  static constexpr int kZubMaxKeys = 9841;

  Recalc(console::Edition edition, BlockStore& store, Dictionary& dictionary, host::Dos& dos,
         host::Runtime& runtime, TaxConsole& console, RecalcFiles files);
  Recalc(const Recalc&) = delete;
  Recalc& operator=(const Recalc&) = delete;

  // Loads the tables and clears the marks. ZUB: a "TaxOfs.us0" of any other
  // size than 212 bytes writes "Offset file is wrong size in RecalcU!" and
  // halts with exit code 1; its open or read errors are run-time errors.
  bool Init_RC(int32_t pos);
  // Field number of (form, line), 0 when absent (VEP: after a "Field index
  // not found in RecalcU" pause line).
  int RC_FieldIndex(int form, int line);
  void RC_MarkField(int form, int line);
  // VEP only (does nothing in the ZUB edition).
  void RC_MarkDependents(int form, int line);
  void RC_MarkAll();
  // ZUB: marks every line 1..Form_Lines(form), without base-field redirection.
  void RC_MarkForm(int form);

  // Inspection.
  bool RC_Pending() const { return pending_; }
  bool IsMarked(int field) const;
  int MarkedCount() const;
  int FieldCount() const;  // VEP 365, ZUB n
  const RecalcFiles& files() const { return files_; }

 private:
  void MarkBit(int field);
  void Signal();
  bool ResolveBase(int* form, int* line);
  bool InitVep(int32_t pos);
  bool InitZub(int32_t pos);

  console::Edition edition_;
  BlockStore& store_;
  Dictionary& dict_;
  host::Dos& dos_;
  host::Runtime& runtime_;
  TaxConsole& console_;
  RecalcFiles files_;
  bool pending_ = false;
  // VEP
  std::vector<FieldCoord> coords_;
  std::vector<uint8_t> index_;
  int list_handle_ = -1;
  int32_t list_base_ = 0;
  std::array<uint8_t, kVepDirtyBytes> dirty_{};
  // ZUB
  std::vector<uint16_t> offsets_;
  std::vector<uint16_t> keys_;
  int index_handle_ = -1;
  BitSet zub_dirty_;
};

}  // namespace taxdata
