// File operations of two kinds over host::Dos.
//
// FileOps: the checked operations on untyped record files. A failure never
// stops the program: the DOS error code is shown in the framed I/O error
// box (error text, file name, operation) and the operation returns false
// (FileSize: -1). Each program simply calls the operations it carries.
//
// IoCheckedFile / IoCheckedText: plain operations under the run time's
// automatic I/O check (untyped record files and text files). A failure ends
// the program at once through host::Runtime::RunError ("Runtime error N"
// and the file, exit code N). Used for the transfer list and the Asc files.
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
  // "BlockReadSize": a short read is no error; *read = records read.
  bool BlockReadSize(RecordFile& f, void* buf, uint16_t count, uint16_t* read);
  // "BlockWrite": fewer than count records is error 101.
  bool BlockWrite(RecordFile& f, const void* buf, uint16_t count);
  // "Seek": to a record number.
  bool Seek(RecordFile& f, int32_t record);
  // "FileSize": size in records, -1 after an error.
  int32_t FileSize(RecordFile& f);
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

// An untyped record file under the automatic I/O check.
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
  void Reset(uint16_t record_size);
  // Fewer than count records ends the program with error 100.
  void BlockRead(void* buf, uint16_t count);
  // Records read; a short read is no error.
  uint16_t BlockReadCount(void* buf, uint16_t count);
  // Fewer than count records ends the program with error 101.
  void BlockWrite(const void* buf, uint16_t count);
  void Seek(int32_t record);
  int32_t FileSize();
  void Close();

 private:
  [[noreturn]] void Fail(int code);
  host::Dos& dos_;
  host::Runtime& runtime_;
  RecordFile file_;
};

// A text file under the automatic I/O check: lines end in CR LF when
// written; LF or CR LF when read; a Ctrl-Z (1Ah) ends the text.
class IoCheckedText {
 public:
  IoCheckedText(host::Dos& dos, host::Runtime& runtime, std::string_view name = {});
  ~IoCheckedText();  // drops a file still open, without any check (no flush)
  IoCheckedText(const IoCheckedText&) = delete;
  IoCheckedText& operator=(const IoCheckedText&) = delete;

  void Assign(std::string_view name) { name_ = std::string(name); }
  const std::string& name() const { return name_; }
  bool is_open() const { return handle_ >= 0; }

  // A fresh file for writing (in place of the name at Close).
  void Rewrite();
  // Opens an existing file for reading.
  void Reset();
  // True at the end of the text (or a Ctrl-Z).
  bool Eof();
  // Reads one line without its end; a line longer than 255 characters is
  // cut to 255 (the rest of the line is skipped).
  std::string ReadLine();
  // Writes the text and CR LF.
  void WriteLine(std::string_view text);
  // Writes buffered text and closes.
  void Close();

 private:
  [[noreturn]] void Fail(int code);
  bool Fill();
  void FlushOut();
  host::Dos& dos_;
  host::Runtime& runtime_;
  std::string name_;
  int handle_ = -1;
  bool writing_ = false;
  std::string buf_;  // read-ahead or pending output
  size_t pos_ = 0;
  bool at_end_ = false;
};

}  // namespace console
