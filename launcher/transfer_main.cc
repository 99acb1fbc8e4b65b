// transfer: phase 1 of the transfer (directory prompts, transfer list,
// hand-over to Zub2Asc).
#include "host/platform.h"
#include "host/programinfo.h"
#include "launcher/launcher.h"
#include "handover/phaseusage.h"

int main(int argc, char** argv) {
  host::CommandLine line;
  if (int code = host::ReadCommandLine(argc, argv, handover::kTransferInfo, &line); code >= 0) return code;
  if (const std::string refusal = launcher::StartRefusal(host::HostDos()); !refusal.empty())
    return host::RefuseStart(refusal);
  return host::RunProgramOf<launcher::Launcher>(line);
}
