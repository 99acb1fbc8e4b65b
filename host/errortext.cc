#include "host/errortext.h"

#include "host/dostypes.h"
#include "host/runtime.h"

namespace host {
namespace {

struct ErrorTexts {
  int code;
  const char* run_time;  // nullptr: none of this wording
  const char* box;
  const char* brief;
};

// Codes 1-18 are DOS codes, 100-106 the run time's own I/O errors, 150-162
// critical (hardware) errors, 200-207 the run time's other stops.
constexpr ErrorTexts kTable[] = {
    {dos_error::kInvalidFunction, "Invalid function number", "INVALID DOS FUNCTION", nullptr},
    {dos_error::kFileNotFound, "File not found", "FILE NOT FOUND", "file not found"},
    {dos_error::kPathNotFound, "Path not found", "PATH NOT FOUND", "path not found"},
    {dos_error::kTooManyFiles, "Too many open files", "TOO MANY FILES", "too many open files"},
    {dos_error::kAccessDenied, "File access denied", "FILE ACCESS DENIED", "access denied"},
    {dos_error::kBadHandle, "Invalid file handle", "INVALID FILE HANDLE", nullptr},
    {8, "Not enough memory", nullptr, nullptr},
    {12, "Invalid file access code", "INVALID FUNCTION CODE", nullptr},
    {dos_error::kInvalidDrive, "Invalid drive number", "INVALID DRIVE", "invalid drive"},
    {16, "Cannot remove current directory", "CAN'T REMOVE DIRECTORY", nullptr},
    {17, "Cannot rename across drives", "CAN'T RENAME ACROSS DRIVE", nullptr},
    {dos_error::kNoMoreFiles, "No more files", nullptr, nullptr},
    {dos_error::kDiskRead, "Disk read error", "DISK READ", "read error"},
    {dos_error::kDiskWrite, "Disk write error", "DISK WRITE", "disk full"},
    {102, "File not assigned", "FILE NOT ASSIGNED", nullptr},
    {dos_error::kFileNotOpen, "File not open", "FILE NOT OPEN", nullptr},
    {dos_error::kNotOpenForInput, "File not open for input", "FILE NOT OPEN FOR INPUT", nullptr},
    {dos_error::kNotOpenForOutput, "File not open for output", "FILE NOT OPEN FOR OUTPUT", nullptr},
    {106, "Invalid numeric format", "BAD NUMERIC FORMAT", nullptr},
    {dos_error::kWriteProtected, "Disk is write-protected", "DISK WRITE-PROTECTED", "read-only file system"},
    {151, nullptr, "INVALID DRIVE NUMBER", nullptr},
    {152, "Drive not ready", "DRIVE NOT READY", nullptr},
    {153, nullptr, "UNKNOWN COMMAND", nullptr},
    {154, "CRC error in data", "CRC ERROR", nullptr},
    {155, nullptr, "BAD STRUCTURE LENGTH", nullptr},
    {156, "Disk seek error", "SEEK ERROR", nullptr},
    {157, nullptr, "BAD MEDIA TYPE", nullptr},
    {158, nullptr, "SECTOR NOT FOUND", nullptr},
    {159, "Printer out of paper", "PAPER OUT", nullptr},
    {160, "Device write fault", "DEVICE WRITE FAULT", nullptr},
    {161, "Device read fault", "DEVICE READ FAULT", nullptr},
    {dos_error::kGeneralFailure, "Hardware failure", "GENERAL FAILURE", nullptr},
    {200, "Division by zero", nullptr, nullptr},
    {201, "Range check error", nullptr, nullptr},
    {202, "Stack overflow error", nullptr, nullptr},
    {kHeapOverflow, "Heap overflow error", nullptr, nullptr},
    {204, "Invalid pointer operation", nullptr, nullptr},
    {205, "Floating point overflow", nullptr, nullptr},
    {206, "Floating point underflow", nullptr, nullptr},
    {207, "Invalid floating point operation", nullptr, nullptr},
};

}  // namespace

std::string_view ErrorText(int code, ErrorWording wording) {
  const char* text = nullptr;
  for (const ErrorTexts& e : kTable) {
    if (e.code != code) continue;
    text = wording == ErrorWording::kRunTime ? e.run_time : wording == ErrorWording::kBox ? e.box : e.brief;
    break;
  }
  if (text != nullptr) return text;
  switch (wording) {
    case ErrorWording::kRunTime: return "Unknown error";
    case ErrorWording::kBox: return "???";
    case ErrorWording::kBrief: break;
  }
  return "I/O error";
}

}  // namespace host
