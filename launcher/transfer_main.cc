// transfer: phase 1 of the transfer (directory prompts, transfer list,
// hand-over to Zub2Asc).
#include <optional>

#include "host/platform.h"
#include "launcher/launcher.h"
#include "handover/phaseusage.h"

int main(int argc, char** argv) {
  if (int code = host::AnswerInfoRequest(argc, argv, handover::kTransferInfo); code >= 0) return code;
  // The program outlives the body: its units' exit actions run after it.
  std::optional<launcher::TransferProgram> program;
  return host::RunProgram(argc, argv, [&](host::Platform& platform) {
    program.emplace(platform);
    program->Run();
  });
}
