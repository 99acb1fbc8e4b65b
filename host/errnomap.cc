#include "host/errnomap.h"

#include <cerrno>

#include "host/dos.h"

namespace host {

namespace {

constexpr int kNoMemory = 8;
constexpr int kBadEnvironment = 10;
constexpr int kBadFormat = 11;
constexpr int kNotSameDevice = 17;

}  // namespace

int DosErrorOfErrno(int err) {
  switch (err) {
    case 0: return dos_error::kOk;
    case ENOENT: return dos_error::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return dos_error::kPathNotFound;
    case EMFILE:
    case ENFILE: return dos_error::kTooManyFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY: return dos_error::kAccessDenied;
    case EBADF: return dos_error::kBadHandle;
    case EXDEV: return kNotSameDevice;  // rename across devices
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dos_error::kDiskWrite;
    case EROFS: return dos_error::kWriteProtected;
    case EINVAL: return dos_error::kInvalidFunction;  // e.g. a negative seek
    case EIO:
    default: return dos_error::kGeneralFailure;
  }
}

int DosErrorOfFailedExec(int err) {
  switch (err) {
    case ENOMEM: return kNoMemory;
    case E2BIG: return kBadEnvironment;
    case ENOEXEC: return kBadFormat;
    default: break;
  }
  const int code = DosErrorOfErrno(err);
  return code == dos_error::kGeneralFailure ? dos_error::kInvalidFunction : code;
}

}  // namespace host
