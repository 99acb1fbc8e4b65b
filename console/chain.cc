// Program chaining. See chain.h.
//
// The exit sequence models the hand-over of a program loaded over the
// running one: the chaining exit action runs when its turn comes (actions
// registered after it have run already), hands the checked host path to
// the run time and stops the rest of the sequence, so the actions
// registered before it never run once the hand-over is under way. The run
// time then starts the program in place of this one. When the program file
// cannot be started, the action ends with the DOS error code as exit code
// and the rest of the exit sequence runs as on any other end.
#include "console/chain.h"

#include <cstdint>

namespace console {

namespace {
constexpr int kReadFault = 30;  // fewer than 2 bytes in the program file
}  // namespace

Chain::Chain(host::Dos& dos, host::Runtime& runtime) : dos_(dos), runtime_(runtime) {
  runtime_.PushExitAction([this] { ExitAction(); });
}

void Chain::ChainTo(std::string_view program, std::string_view parameter, std::string_view run_id) {
  // Both pass whole: a cut path would start the wrong program, a cut
  // parameter would send the files into a truncated directory.
  chain_path_ = std::string(program);
  chain_parameter_ = std::string(parameter);
  chain_run_id_ = std::string(run_id);
  runtime_.Halt(0);
}

void Chain::ExitAction() {
  if (chain_path_.empty()) return;
  std::string host_path;
  int rc = dos_.Resolve(chain_path_, &host_path);
  if (rc == 0) {
    int handle = -1;
    rc = dos_.Open(chain_path_, host::OpenMode::kRead, &handle);
    if (rc == 0) {
      uint8_t head[2];
      size_t got = 0;
      rc = dos_.Read(handle, head, sizeof head, &got);
      dos_.Close(handle);
      if (rc == 0 && got < sizeof head) rc = kReadFault;
    }
    if (rc == 0 && !dos_.IsExecutable(chain_path_)) rc = host::dos_error::kAccessDenied;
  }
  if (rc != 0) runtime_.Halt(rc);  // silently; the next phase is not started
  // A bare relative name must not be looked up along PATH again.
  if (host_path.find('/') == std::string::npos) host_path = "./" + host_path;
  runtime_.SetChain(host_path, chain_parameter_, chain_run_id_);
  runtime_.Halt(0);
}

}  // namespace console
