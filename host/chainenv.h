// What one phase of the transfer hands to the next beside its parameter,
// in one environment variable that only the chain sets: the run id of the
// phase that started the next (phase 2's record names its run by it) and
// the descriptors of the directory locks it holds, each with the device
// and inode of its directory, so that the next phase takes over exactly
// those locks and never a descriptor it merely inherited. The variable is
// read and removed from the environment when a program starts, and set
// only for the exec of the next phase. Owns the variable's format.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

inline constexpr char kChainVariable[] = "ZUBTOVEP_CHAIN";

struct HeldLock {
  int fd = -1;
  uint64_t dev = 0, ino = 0;
  bool operator==(const HeldLock&) const = default;
};

struct ChainHandOver {
  bool present = false;  // the program was started by the chain
  std::string run_id;    // empty: the phase that started it names no run
  std::vector<HeldLock> locks;
  bool operator==(const ChainHandOver&) const = default;
};

// "run=ID;locks=FD:DEV:INO,FD:DEV:INO" (run id: letters and digits).
std::string FormatHandOver(const ChainHandOver& handed);
// The hand-over a variable's value gives (present); parts that are not in
// the format are left out.
ChainHandOver ParseHandOver(std::string_view value);
// The hand-over of this process (not present without the variable), read
// once; the variable is removed, so that nothing started later sees it.
ChainHandOver TakeHandOver();
// Sets the variable for the program about to be exec'd.
void SetHandOver(const ChainHandOver& handed);
// A fresh random run id (32 hex digits); "" when the system gives no
// random bytes.
std::string NewRunId();

}  // namespace host
