// Checked and I/O-checked file operations. See fileops.h.
#include "console/fileops.h"

#include <algorithm>

#include "console/msgbox.h"
#include "host/ascii.h"
#include "host/errortext.h"

namespace console {

namespace {

// Upper limit on the backslashes IoErrorMessage replaces in one name.
constexpr int kMaxBackslashReplacements = 200;

// Opens an existing file for reading and writing; a write-protected file
// (or medium) is opened for reading only.
int OpenExisting(host::Dos& dos, std::string_view name, int* handle, bool* read_only) {
  *read_only = false;
  int rc = dos.Open(name, host::OpenMode::kReadWrite, handle);
  // Only these two refusals lead to a second, read-only attempt. A missing file or a bad path goes
  // straight back to the caller with its own code.
  if (rc == host::dos_error::kAccessDenied || rc == host::dos_error::kWriteProtected) {
    if (dos.Open(name, host::OpenMode::kRead, handle) == 0) {
      *read_only = true;
      return 0;
    }
  }
  // When the read-only attempt fails too, the code of the first attempt is returned, so the box
  // reports why read-write access was refused.
  return rc;
}

}  // namespace

// ---------------------------------------------------------------------------
// FileOps

FileOps::FileOps(host::Dos& dos, MessageBoxes& boxes) : dos_(dos), boxes_(boxes) {}

// Only the lookup is cut to the low byte: code 0x102 finds the text of error 2, while
// IoErrorMessage still prints the full number, 258.
std::string_view FileOps::IoErrorText(int code) { return host::ErrorText(code & 0xFF, host::ErrorWording::kBox); }

std::string FileOps::IoErrorMessage(std::string_view operation, std::string_view file, int code) {
  // A backslash of the path would be read as a line break by the message
  // markup, so the name shows with "/".
  std::string name(file);
  int replaced = 0;
  for (char& c : name) {
    c = host::AsciiUpper(c);
    if (c == '\\' && replaced < kMaxBackslashReplacements) {
      c = '/';
      ++replaced;
    }
  }
  // Each backslash and bar pair starts a new line of the box, so the literal backslashes here are
  // wanted, unlike those of the name. The codes with a tilde are markup as well.
  std::string m = "|~C \xFE\xFE\xFE I/O Error \xFE\xFE\xFE ~A\\| I/O Error #";
  m += std::to_string(code);
  m += "\\|";
  m += IoErrorText(code);
  m += "\\|with file\\|";
  m += name;
  m += "\\|trying to\\|";
  m += operation;
  return m;
}

// The public operations all end here, so one result code decides both the box and the return
// value.
bool FileOps::ReportIoError(std::string_view operation, std::string_view file, int code) {
  if (code == 0) return true;
  boxes_.MessageBox(IoErrorMessage(operation, file, code), PromptKind::kAnyKey, kColourError);
  return false;
}

// Shared by Rewrite and Reset. It returns the DOS code without showing it. On failure the file is
// left closed and keeps its former record size, because handle and size are set only after a
// successful open.
int FileOps::DoOpen(RecordFile& f, uint16_t record_size, bool create) {
  if (f.is_open()) {  // reopening closes first (a file being written is dropped)
    dos_.Discard(f.handle);
    f.handle = -1;
  }
  // Cleared first because the create branch never touches it; a flag left from an earlier
  // read-only Reset would make BlockWrite refuse the fresh file.
  f.read_only = false;
  int handle = -1;
  int rc = create ? dos_.Open(f.name, host::OpenMode::kReplace, &handle)
                  : OpenExisting(dos_, f.name, &handle, &f.read_only);
  if (rc == 0) {
    f.handle = handle;
    f.record_size = EffectiveRecordSize(record_size);
  }
  return rc;
}

bool FileOps::Rewrite(RecordFile& f, uint16_t record_size) {
  return ReportIoError("Rewrite", f.name, DoOpen(f, record_size, true));
}

bool FileOps::Reset(RecordFile& f, uint16_t record_size) {
  return ReportIoError("Reset", f.name, DoOpen(f, record_size, false));
}

bool FileOps::BlockRead(RecordFile& f, void* buf, uint16_t count) {
  int rc = host::dos_error::kFileNotOpen;
  if (f.is_open()) {
    // Dos counts bytes, callers count records: 3 records of 4 bytes ask for 12.
    size_t want = static_cast<size_t>(count) * f.record_size;
    size_t got = 0;
    rc = dos_.Read(f.handle, buf, want, &got);
    // A short read comes back from Dos as success, so it is turned into an error here. The bytes
    // that did arrive are already in buf.
    if (rc == 0 && got < want) rc = host::dos_error::kDiskRead;
  }
  return ReportIoError("BlockRead", f.name, rc);
}

bool FileOps::BlockWrite(RecordFile& f, const void* buf, uint16_t count) {
  int rc = host::dos_error::kFileNotOpen;
  if (f.is_open()) {
    // Refused before Dos is called, so a file that Reset could open only for reading fails with
    // the access error.
    if (f.read_only) {
      rc = host::dos_error::kAccessDenied;
    } else {
      size_t want = static_cast<size_t>(count) * f.record_size;
      size_t put = 0;
      rc = dos_.Write(f.handle, buf, want, &put);
      if (rc == 0 && put < want) rc = host::dos_error::kDiskWrite;
    }
  }
  return ReportIoError("BlockWrite", f.name, rc);
}

bool FileOps::Close(RecordFile& f) {
  int rc = host::dos_error::kFileNotOpen;
  if (f.is_open()) {
    rc = dos_.Close(f.handle);
    // The handle is given up even when the close fails; a second Close then reports a file that is
    // not open instead of reusing a stale handle.
    f.handle = -1;
  }
  return ReportIoError("Close", f.name, rc);
}

// ---------------------------------------------------------------------------
// IoCheckedFile

IoCheckedFile::IoCheckedFile(host::Dos& dos, host::Runtime& runtime, std::string_view name)
    : dos_(dos), runtime_(runtime) {
  file_.name = std::string(name);
}

IoCheckedFile::~IoCheckedFile() {
  // Also covers the run-time error path: when ProgramExit unwinds past this object, the unfinished
  // file is dropped, not put in place.
  if (file_.is_open()) dos_.Discard(file_.handle);
}

// Never returns, so the methods below need no return or else after calling it; the lines that
// follow may rely on the checked condition.
void IoCheckedFile::Fail(int code) { runtime_.RunError(code, file_.name); }

void IoCheckedFile::Rewrite(uint16_t record_size, host::OpenMode mode) {
  if (file_.is_open()) {
    dos_.Discard(file_.handle);
    file_.handle = -1;
  }
  int handle = -1;
  // The handle goes into file_ only after this check, so a failed open leaves the object closed
  // and the destructor has nothing to drop.
  if (int rc = dos_.Open(file_.name, mode, &handle); rc != 0) Fail(rc);
  file_.handle = handle;
  file_.read_only = false;
  file_.record_size = EffectiveRecordSize(record_size);
}

void IoCheckedFile::SkipSync() {
  if (!file_.is_open()) Fail(host::dos_error::kFileNotOpen);
  if (int rc = dos_.SkipSync(file_.handle); rc != 0) Fail(rc);
}

void IoCheckedFile::BlockWrite(const void* buf, uint16_t count) {
  if (!file_.is_open()) Fail(host::dos_error::kFileNotOpen);
  if (file_.read_only) Fail(host::dos_error::kAccessDenied);
  size_t want = static_cast<size_t>(count) * file_.record_size;
  size_t put = 0;
  int rc = dos_.Write(file_.handle, buf, want, &put);
  if (rc == 0 && put < want) rc = host::dos_error::kDiskWrite;
  if (rc != 0) Fail(rc);
}

void IoCheckedFile::Close() {
  if (!file_.is_open()) Fail(host::dos_error::kFileNotOpen);
  int rc = dos_.Close(file_.handle);
  // Cleared before the result is checked; otherwise the destructor would discard an already closed
  // handle while Fail unwinds.
  file_.handle = -1;
  if (rc != 0) Fail(rc);
}

}  // namespace console
