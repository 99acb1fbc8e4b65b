// Display options: the options record of the edition's "TaxOpt" file in the
// current directory ("TaxOpt.us0", 195 bytes, ZUB edition; "TaxOpt.pr0",
// 262 bytes, VEP edition), shared with the tax program of that edition. It
// holds a colour and a monochrome attribute table; the display switches of
// the command line (or the screen) choose which one becomes the active
// table. Loaded once at start-up (created with defaults when missing) and
// written back by the module's exit action, registered when the module is
// built. Owns the options record; the active table belongs to Attributes.
//
// Record layout (little-endian), offsets shared by both editions:
//   0  44  colour attribute table      44  44  monochrome attribute table
//   88..98 settings (93: "Calculating" flag of the recalculation index)
//   99  65  directory, length-prefixed string of at most 64 characters
// ZUB edition from 164: settings (16-bit pairs and words) up to 195.
// VEP edition from 164: settings up to 211, printer control strings 1 and
//   2 at 211 and 232 (length-prefixed, 20 characters), printer choice marks
//   at 254 (5 bytes) and 259 (2 bytes), a setting at 261.
// Every byte the transfer programs do not use is kept as read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/attributes.h"
#include "console/edition.h"
#include "console/fileops.h"
#include "console/filesearch.h"
#include "host/dos.h"
#include "host/runtime.h"

namespace console {

constexpr size_t kZubOptionsSize = 195;
constexpr size_t kVepOptionsSize = 262;
constexpr size_t kOptionsColourOffset = 0;
constexpr size_t kOptionsMonoOffset = 44;
constexpr size_t kOptionsCalculatingOffset = 93;
constexpr size_t kOptionsDirectoryOffset = 99;

class DisplayOptions {
 public:
  // Start-up: the record is all zeros; registers the save as exit action.
  // args are the command-line arguments (display switches); colour_screen
  // is the screen's kind, deciding when no switch does.
  DisplayOptions(Edition edition, host::Dos& dos, host::Runtime& runtime, FileOps& files,
                 FileSearch& search, Attributes& attributes, std::vector<std::string> args,
                 bool colour_screen);
  DisplayOptions(const DisplayOptions&) = delete;
  DisplayOptions& operator=(const DisplayOptions&) = delete;

  // Reads the options file, or creates it with the defaults, then selects
  // the table. A short or unreadable file gives "Problem creating opt";
  // it, or a file with an all-zero table, gives the defaults.
  void LoadOptions();
  // Active table := the colour or the monochrome table of the record.
  void SelectTable();
  // The exit action: the active table back into its slot, the record into
  // the file. Does nothing when the options were never loaded (or the
  // existing file could not be opened), so the user's file is never
  // replaced by a record that was not read from it.
  void SaveOptions();

  // True for colour: "/Ce", "/cc", "EGA", "CGA" (any case) before "/cm",
  // "Mono"; else the screen kind.
  static bool ChooseColour(const std::vector<std::string>& args, bool colour_screen);
  bool UseColour() const { return ChooseColour(args_, colour_screen_); }

  // "TaxOpt.us0" or "TaxOpt.pr0".
  static std::string FileName(Edition edition);
  // False when the colour or the monochrome table of a record is all zero.
  static bool HasTables(const std::vector<uint8_t>& record);
  static size_t RecordSize(Edition edition);
  // The record a new options file gets (directory field from current_dir).
  static std::vector<uint8_t> DefaultRecord(Edition edition, std::string_view current_dir);

  const std::vector<uint8_t>& record() const { return record_; }
  // Offset 93: the recalculation index shows "Calculating" when non-zero.
  bool calculating_flag() const { return record_[kOptionsCalculatingOffset] != 0; }
  bool loaded() const { return loaded_; }

 private:
  std::vector<uint8_t> Defaults();
  Edition edition_;
  host::Dos& dos_;
  host::Runtime& runtime_;
  FileOps& files_;
  FileSearch& search_;
  Attributes& attributes_;
  std::vector<std::string> args_;
  bool colour_screen_;
  std::vector<uint8_t> record_;
  bool loaded_ = false;  // the save is held back until a load succeeded
};

}  // namespace console
