// File operations of two kinds over host::Dos.
//
// FileOps: the checked operations on untyped record files (the options
// file). A failure never stops the program: the DOS error code is shown in
// the framed I/O error box (error text, file name, operation), which also
// reports the block store's file errors, and the operation returns false.
//
// IoCheckedFile: the writing of an untyped record file under the run
// time's automatic I/O check. A failure ends the program at once through
// host::Runtime::RunError ("Runtime error N" and the file, exit code N).
// Used for the Asc files.
//
// Every file written ("Rewrite") is a fresh file that its Close puts in
// place of the name in one atomic rename: a link at the name is replaced,
// never written through, and a file given up before its Close (a failed
// write, a run-time error) leaves the old file as it was.
//
// The box names an error by its text in host/errortext.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/dos.h"
#include "host/runtime.h"

namespace console {

class MessageBoxes;

// One untyped record file: the name as assigned, the handle while open and
// the record size in bytes. Positions and counts are in records.
struct RecordFile {
  std::string name;
  int handle = -1;
  uint32_t record_size = 128;
  bool read_only = false;  // opened without write access
  bool is_open() const { return handle >= 0; }
};

// A record size of 0 means 128.
inline uint32_t EffectiveRecordSize(uint16_t record_size) {
  return record_size == 0 ? 128u : record_size;
}

class FileOps {
 public:
  FileOps(host::Dos& dos, MessageBoxes& boxes);
  FileOps(const FileOps&) = delete;
  FileOps& operator=(const FileOps&) = delete;

  // Gives the file its name (closes nothing; an open file keeps its handle).
  static void Assign(RecordFile& f, std::string_view name) { f.name = std::string(name); }

  // "Rewrite": a fresh, empty file for the name (in place at Close).
  bool Rewrite(RecordFile& f, uint16_t record_size);
  // "Reset": opens an existing file for reading and writing (for reading
  // only when the file or its medium is write-protected).
  bool Reset(RecordFile& f, uint16_t record_size);
  // "BlockRead": fewer than count records is error 100.
  bool BlockRead(RecordFile& f, void* buf, uint16_t count);
  // "BlockWrite": fewer than count records is error 101.
  bool BlockWrite(RecordFile& f, const void* buf, uint16_t count);
  // "Close".
  bool Close(RecordFile& f);

  // True for code 0 without showing anything; otherwise shows the I/O
  // error box (any key closes it) and returns false.
  bool ReportIoError(std::string_view operation, std::string_view file, int code);

  // The box's text of a code (its low byte looked up), "???" when missing.
  static std::string_view IoErrorText(int code);
  // The box message: title, "I/O Error #N", text, "with file", the name
  // upper-cased with "/" for "\", "trying to", the operation.
  static std::string IoErrorMessage(std::string_view operation, std::string_view file, int code);

 private:
  int DoOpen(RecordFile& f, uint16_t record_size, bool create);
  host::Dos& dos_;
  MessageBoxes& boxes_;
};

// An untyped record file written under the automatic I/O check.
class IoCheckedFile {
 public:
  IoCheckedFile(host::Dos& dos, host::Runtime& runtime, std::string_view name = {});
  ~IoCheckedFile();  // drops a file still open, without any check
  IoCheckedFile(const IoCheckedFile&) = delete;
  IoCheckedFile& operator=(const IoCheckedFile&) = delete;

  void Assign(std::string_view name) { file_.name = std::string(name); }
  const std::string& name() const { return file_.name; }
  bool is_open() const { return file_.is_open(); }

  // `mode`: kReplace, or kReplacePrivate for a file that holds personal
  // data (readable by its owner only, whatever the file it replaces allowed).
  void Rewrite(uint16_t record_size, host::OpenMode mode = host::OpenMode::kReplace);
  // After Rewrite: the file need not survive a crash by itself (what it
  // must hold is checked otherwise); Close puts it in place without a sync.
  void SkipSync();
  // Fewer than count records ends the program with error 101.
  void BlockWrite(const void* buf, uint16_t count);
  void Close();

 private:
  [[noreturn]] void Fail(int code);
  host::Dos& dos_;
  host::Runtime& runtime_;
  RecordFile file_;
};

}  // namespace console
