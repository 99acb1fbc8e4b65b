// The one map from host errno values to DOS error codes: for the file calls
// (host/dos.h) and for a hand-over whose exec failed (host/platform.h).
#pragma once

namespace host {

// The DOS code of a failed file call (2 file not found, 5 access denied,
// 101 disk full, ...; 162 for a host I/O error and what has no code).
int DosErrorOfErrno(int err);
// The DOS code of a failed exec: the file codes, 8 out of memory, 10 too
// long an argument, 11 not a program; 1 for what has no code.
int DosErrorOfFailedExec(int err);

}  // namespace host
