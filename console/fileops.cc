// Checked and I/O-checked file operations. See fileops.h.
#include "console/fileops.h"

#include <algorithm>

#include "console/msgbox.h"
#include "host/ascii.h"
#include "host/errortext.h"

namespace console {

namespace {

constexpr int kMaxBackslashReplacements = 200;

// Opens an existing file for reading and writing; a write-protected file
// (or medium) is opened for reading only.
int OpenExisting(host::Dos& dos, std::string_view name, int* handle, bool* read_only) {
  *read_only = false;
  int rc = dos.Open(name, host::OpenMode::kReadWrite, handle);
  if (rc == host::dos_error::kAccessDenied || rc == host::dos_error::kWriteProtected) {
    if (dos.Open(name, host::OpenMode::kRead, handle) == 0) {
      *read_only = true;
      return 0;
    }
  }
  return rc;
}

}  // namespace

// ---------------------------------------------------------------------------
// FileOps

FileOps::FileOps(host::Dos& dos, MessageBoxes& boxes) : dos_(dos), boxes_(boxes) {}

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

bool FileOps::ReportIoError(std::string_view operation, std::string_view file, int code) {
  if (code == 0) return true;
  boxes_.MessageBox(IoErrorMessage(operation, file, code), PromptKind::kAnyKey, kColourError);
  return false;
}

int FileOps::DoOpen(RecordFile& f, uint16_t record_size, bool create) {
  if (f.is_open()) {  // reopening closes first (a file being written is dropped)
    dos_.Discard(f.handle);
    f.handle = -1;
  }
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
    size_t want = static_cast<size_t>(count) * f.record_size;
    size_t got = 0;
    rc = dos_.Read(f.handle, buf, want, &got);
    if (rc == 0 && got < want) rc = host::dos_error::kDiskRead;
  }
  return ReportIoError("BlockRead", f.name, rc);
}

bool FileOps::BlockReadSize(RecordFile& f, void* buf, uint16_t count, uint16_t* read) {
  *read = 0;
  int rc = host::dos_error::kFileNotOpen;
  if (f.is_open()) {
    size_t got = 0;
    rc = dos_.Read(f.handle, buf, static_cast<size_t>(count) * f.record_size, &got);
    *read = static_cast<uint16_t>(got / f.record_size);
  }
  return ReportIoError("BlockReadSize", f.name, rc);
}

bool FileOps::BlockWrite(RecordFile& f, const void* buf, uint16_t count) {
  int rc = host::dos_error::kFileNotOpen;
  if (f.is_open()) {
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

bool FileOps::Seek(RecordFile& f, int32_t record) {
  int rc = host::dos_error::kFileNotOpen;
  if (f.is_open()) rc = dos_.Seek(f.handle, static_cast<int64_t>(record) * f.record_size);
  return ReportIoError("Seek", f.name, rc);
}

int32_t FileOps::FileSize(RecordFile& f) {
  int rc = host::dos_error::kFileNotOpen;
  int64_t size = 0;
  if (f.is_open()) rc = dos_.Size(f.handle, &size);
  if (!ReportIoError("FileSize", f.name, rc)) return -1;
  int64_t records = size / f.record_size;
  return records > INT32_MAX ? INT32_MAX : static_cast<int32_t>(records);
}

bool FileOps::Close(RecordFile& f) {
  int rc = host::dos_error::kFileNotOpen;
  if (f.is_open()) {
    rc = dos_.Close(f.handle);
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
  if (file_.is_open()) dos_.Discard(file_.handle);
}

void IoCheckedFile::Fail(int code) { runtime_.RunError(code, file_.name); }

void IoCheckedFile::Rewrite(uint16_t record_size, host::OpenMode mode) {
  if (file_.is_open()) {
    dos_.Discard(file_.handle);
    file_.handle = -1;
  }
  int handle = -1;
  if (int rc = dos_.Open(file_.name, mode, &handle); rc != 0) Fail(rc);
  file_.handle = handle;
  file_.read_only = false;
  file_.record_size = EffectiveRecordSize(record_size);
}

void IoCheckedFile::SkipSync() {
  if (!file_.is_open()) Fail(host::dos_error::kFileNotOpen);
  if (int rc = dos_.SkipSync(file_.handle); rc != 0) Fail(rc);
}

void IoCheckedFile::Reset(uint16_t record_size) {
  if (file_.is_open()) {
    dos_.Close(file_.handle);
    file_.handle = -1;
  }
  int handle = -1;
  bool read_only = false;
  if (int rc = OpenExisting(dos_, file_.name, &handle, &read_only); rc != 0) Fail(rc);
  file_.handle = handle;
  file_.read_only = read_only;
  file_.record_size = EffectiveRecordSize(record_size);
}

void IoCheckedFile::BlockRead(void* buf, uint16_t count) {
  if (BlockReadCount(buf, count) < count) Fail(host::dos_error::kDiskRead);
}

uint16_t IoCheckedFile::BlockReadCount(void* buf, uint16_t count) {
  if (!file_.is_open()) Fail(host::dos_error::kFileNotOpen);
  size_t got = 0;
  if (int rc = dos_.Read(file_.handle, buf, static_cast<size_t>(count) * file_.record_size, &got);
      rc != 0)
    Fail(rc);
  return static_cast<uint16_t>(got / file_.record_size);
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

void IoCheckedFile::Seek(int32_t record) {
  if (!file_.is_open()) Fail(host::dos_error::kFileNotOpen);
  if (int rc = dos_.Seek(file_.handle, static_cast<int64_t>(record) * file_.record_size); rc != 0)
    Fail(rc);
}

int32_t IoCheckedFile::FileSize() {
  if (!file_.is_open()) Fail(host::dos_error::kFileNotOpen);
  int64_t size = 0;
  if (int rc = dos_.Size(file_.handle, &size); rc != 0) Fail(rc);
  int64_t records = size / file_.record_size;
  return records > INT32_MAX ? INT32_MAX : static_cast<int32_t>(records);
}

void IoCheckedFile::Close() {
  if (!file_.is_open()) Fail(host::dos_error::kFileNotOpen);
  int rc = dos_.Close(file_.handle);
  file_.handle = -1;
  if (rc != 0) Fail(rc);
}

// ---------------------------------------------------------------------------
// IoCheckedText

namespace {
constexpr size_t kTextBuffer = 4096;
constexpr size_t kMaxLine = 255;
constexpr char kCtrlZ = 0x1A;
}  // namespace

IoCheckedText::IoCheckedText(host::Dos& dos, host::Runtime& runtime, std::string_view name)
    : dos_(dos), runtime_(runtime), name_(name) {}

IoCheckedText::~IoCheckedText() {
  if (handle_ >= 0) dos_.Discard(handle_);
}

void IoCheckedText::Fail(int code) {
  // The file is given up; the run-time error ends the program.
  if (handle_ >= 0) {
    dos_.Discard(handle_);
    handle_ = -1;
  }
  runtime_.RunError(code, name_);
}

void IoCheckedText::Rewrite() {
  if (handle_ >= 0) Close();
  int handle = -1;
  if (int rc = dos_.Open(name_, host::OpenMode::kReplace, &handle); rc != 0) Fail(rc);
  handle_ = handle;
  writing_ = true;
  buf_.clear();
  pos_ = 0;
  at_end_ = false;
}

void IoCheckedText::Reset() {
  if (handle_ >= 0) Close();
  int handle = -1;
  if (int rc = dos_.Open(name_, host::OpenMode::kRead, &handle); rc != 0) Fail(rc);
  handle_ = handle;
  writing_ = false;
  buf_.clear();
  pos_ = 0;
  at_end_ = false;
}

bool IoCheckedText::Fill() {
  if (pos_ < buf_.size()) return true;
  if (at_end_) return false;
  buf_.resize(kTextBuffer);
  size_t got = 0;
  int rc = dos_.Read(handle_, buf_.data(), buf_.size(), &got);
  if (rc != 0) Fail(rc);
  buf_.resize(got);
  pos_ = 0;
  if (got == 0) at_end_ = true;
  return got > 0;
}

bool IoCheckedText::Eof() {
  if (handle_ < 0) Fail(host::dos_error::kFileNotOpen);
  if (writing_) Fail(host::dos_error::kNotOpenForInput);
  if (!Fill()) return true;
  return buf_[pos_] == kCtrlZ;
}

std::string IoCheckedText::ReadLine() {
  if (handle_ < 0) Fail(host::dos_error::kFileNotOpen);
  if (writing_) Fail(host::dos_error::kNotOpenForInput);
  std::string line;
  while (Fill()) {
    char c = buf_[pos_];
    if (c == kCtrlZ) break;  // end of text: stays unread, Eof answers true
    ++pos_;
    if (c == '\n') break;
    if (c == '\r') {
      if (Fill() && buf_[pos_] == '\n') ++pos_;
      break;
    }
    if (line.size() < kMaxLine) line.push_back(c);
  }
  return line;
}

void IoCheckedText::FlushOut() {
  if (buf_.empty()) return;
  size_t put = 0;
  int rc = dos_.Write(handle_, buf_.data(), buf_.size(), &put);
  if (rc == 0 && put < buf_.size()) rc = host::dos_error::kDiskWrite;
  buf_.clear();
  if (rc != 0) Fail(rc);
}

void IoCheckedText::WriteLine(std::string_view text) {
  if (handle_ < 0) Fail(host::dos_error::kFileNotOpen);
  if (!writing_) Fail(host::dos_error::kNotOpenForOutput);
  buf_.append(text);
  buf_.append("\r\n");
  if (buf_.size() >= kTextBuffer) FlushOut();
}

void IoCheckedText::Close() {
  if (handle_ < 0) Fail(host::dos_error::kFileNotOpen);
  if (writing_) FlushOut();
  int rc = dos_.Close(handle_);
  handle_ = -1;
  buf_.clear();
  pos_ = 0;
  if (rc != 0) Fail(rc);
}

}  // namespace console
