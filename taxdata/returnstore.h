// The return file store: the values of all fields of a tax data file (a
// return, mode 0, or the system-forms file, mode 1). While a file is open
// its values live in a work file (named after it, extension "WRK") with one
// fixed-size copy record per form copy; closing compacts the work file into
// the saved form through a temporary file (extension "TMP"). The saved file
// is read whole when it is opened, and the work and temporary files live in
// the block store's memory, so that no file beside the return is made,
// truncated or left; the saved form is written as a fresh file renamed over
// the name, only while the name still holds the file that was read (or,
// for a new file, still holds none). Owns the per-mode work handles,
// next-free positions and the stamps of the files read, the copy position
// tables of every form and the header of each mode: the one its last load
// read (a new file: the one the last load of either mode read), or set
// since, that its save writes.
//
// Work file: bytes 0..255 unused; copy records from 256 in creation order.
// A copy record is a 4-byte slot per line (the value itself for widths up
// to 4, else the offset of the value from the record start) followed by the
// values of the lines wider than 4. The saved file is read and written
// through its codec (taxdata/filecodec), its header is a ReturnHeader.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/edition.h"
#include "host/dos.h"
#include "host/runtime.h"
#include "taxdata/blockstore.h"
#include "taxdata/dictionary.h"
#include "taxdata/filecodec.h"
#include "taxdata/recalc.h"
#include "taxdata/returnheader.h"
#include "taxdata/taxconsole.h"

namespace taxdata {

// The two kinds of tax data file, as the mode the units take: a client's
// return or the system-forms file. The values index the per-mode state;
// a unit given any other value fails.
enum TaxFileMode : int {
  kReturnMode = 0,
  kSystemFormsMode = 1,
};

class ReturnStore {
 public:
  static constexpr int32_t kFirstRecord = 256;
  static constexpr std::string_view kMustTransferText =
      " Error \\The return you selected must be transfered\\to this package using the transfer "
      "program provided with this package. ";
  static constexpr std::string_view kNotCompatibleText =
      " Error \\The return you selected is not compatible\\with this version of the VEP program.";

  ReturnStore(console::Edition edition, BlockStore& store, Dictionary& dictionary, Recalc& recalc,
              host::Dos& dos, host::Runtime& runtime, TaxConsole& console);
  ReturnStore(const ReturnStore&) = delete;
  ReturnStore& operator=(const ReturnStore&) = delete;

  // ZUB: the "/INFO" switch of the program's command line (pause line
  // before every copy creation), handed over by the program.
  void SetInfoSwitch(bool on) { info_switch_ = on; }

  // Mode of a form: 1 for system forms, else 0.
  TaxFileMode ModeOf(int form) const;

  bool TD_Open(std::string_view name, TaxFileMode mode);
  // Opens the saved form `bytes` (as LastSaved hands it out) under `name`
  // without reading or touching the disk; for a scratch copy that TD_Drop
  // closes. TD_Close of such a copy refuses to write over a file at `name`.
  bool TD_OpenCopy(std::string_view name, TaxFileMode mode, const std::vector<uint8_t>& bytes);
  // Opens `bytes`, read whole from the file `id` at `name` (a check of the
  // file read them), as TD_Open would read them: TD_Close replaces the file
  // only while `name` still holds that file.
  bool TD_OpenRead(std::string_view name, TaxFileMode mode, std::vector<uint8_t> bytes,
                   const host::FileIdentity& id);
  // Closes the open file of the mode without saving it. False when the
  // mode has no open file.
  bool TD_Drop(TaxFileMode mode);
  // Whether the last open of the mode found a saved file and read it (false
  // for a new file and for a copy opened from memory).
  bool ReadAFile(TaxFileMode mode) const { return (mode == 0 || mode == 1) && read_file_[mode]; }
  // The saved form written by the last TD_Close that succeeded.
  const std::vector<uint8_t>& LastSaved() const { return last_saved_; }
  // Saves the open file of the mode under `name` and drops the work file.
  // False, with the saved file untouched, when the mode has no open file,
  // any step fails or the file at `name` changed since it was opened
  // (TD_CloseError tells which).
  bool TD_Close(std::string_view name, TaxFileMode mode);
  // Called by TD_Close with the saved form just before it is put in place
  // of a file that was read (not of a new one): an answer other than 0 (a
  // DOS code) leaves the file as it is and is TD_CloseError.
  using BeforeReplace = std::function<int(std::string_view name, std::span<const uint8_t> saved)>;
  void SetBeforeReplace(BeforeReplace hook) { before_replace_ = std::move(hook); }
  // Why the last TD_Close failed: a DOS error code (host::dos_error::
  // kFileChanged when another program changed the file meanwhile), 0 when
  // it succeeded.
  int TD_CloseError() const { return close_error_; }
  static constexpr std::string_view kChangedReason = "changed during the transfer";
  // The reason of a TD_CloseError code as a report gives it.
  static std::string CloseErrorReason(int code);
  int TD_CreateWork(std::string_view work_name, TaxFileMode mode);
  // Loads the saved file `saved` (read whole) into the work file `w`.
  bool TD_Load(std::span<const uint8_t> saved, int w);
  // Writes the current return to handle `o`; the work handle `w` is not used.
  bool TD_Save(int w, int o, TaxFileMode mode);
  // Width of the line (1..255), 0 on a read failure or for an unknown line.
  // `dest` must hold max(4, width) bytes.
  int TD_ReadField(int form, int copy, int line, uint8_t* dest);
  bool TD_WriteField(int form, int copy, int line, const uint8_t* src);
  // ZUB: `for_write` marks the new copy for recalculation and the result is
  // true also when the copy existed.
  bool TD_NewCopy(int form, int copy, bool for_write = true);
  bool TD_CopyExists(int form, int copy) const;
  bool TD_FieldEmpty(int form, int copy, int line);
  bool TD_CopyEmpty(int form, int copy);
  bool TD_FormEmpty(int form);
  // True for a current header. `err` is set (after a box) for an old-format
  // or foreign header; a header of the publisher with other stamp words is
  // restamped (keep) and gives false without error.
  bool Check_Header(ReturnHeader& header, bool* err);
  static void Stamp_Header(ReturnHeader& header, bool keep);

  // The header of the mode's file (a return's unless told otherwise).
  ReturnHeader& Header(TaxFileMode mode = kReturnMode) { return header_[mode == kSystemFormsMode ? 1 : 0]; }
  int WorkHandle(TaxFileMode mode) const { return (mode == 0 || mode == 1) ? work_[mode] : -1; }
  int32_t NextFree(TaxFileMode mode) const { return (mode == 0 || mode == 1) ? next_free_[mode] : 0; }
  // Work-file position of a copy record, -1 when absent.
  int32_t CopyPosition(int form, int copy) const;
  // Work and temporary names of a tax data file.
  static std::string WorkName(std::string_view name);
  static std::string TempName(std::string_view name);

 private:
  bool ValidCopy(int form, int copy) const;
  // TD_Open, from `copy` (a scratch copy) or `read` (bytes read from the
  // file `id`) instead of the disk when one is given.
  bool OpenFrom(std::string_view name, TaxFileMode mode, const std::vector<uint8_t>* copy,
                std::vector<uint8_t>* read = nullptr, const host::FileIdentity* id = nullptr);
  void ResetMode(TaxFileMode mode);
  bool FileExists(std::string_view name);

  console::Edition edition_;
  BlockStore& store_;
  Dictionary& dict_;
  Recalc& recalc_;
  host::Dos& dos_;
  host::Runtime& runtime_;
  TaxConsole& console_;
  bool info_switch_ = false;
  int work_[2] = {-1, -1};
  int32_t next_free_[2] = {kFirstRecord, kFirstRecord};
  std::vector<std::vector<int32_t>> copy_pos_;  // index form - 1, copy - 1
  ReturnHeader header_[2] = {};
  ReturnHeader last_read_{};  // the header of the last load, for a new file
  // Per mode: the name opened and the file that was read under it.
  std::string opened_[2];
  bool read_file_[2] = {false, false};  // a file was there to read
  host::FileIdentity read_[2];
  int close_error_ = 0;
  std::vector<uint8_t> last_saved_;
  BeforeReplace before_replace_;
  DecodedFile decoded_;  // the last load's decoding, its storage reused
};

}  // namespace taxdata
