// Zub2Asc: phase 2 of the transfer (ZUB returns to Asc files).
#include "host/platform.h"
#include "handover/phaseusage.h"
#include "zub2asc/zub2asc.h"

int main(int argc, char** argv) {
  host::CommandLine line;
  if (int code = host::ReadCommandLine(argc, argv, handover::kZub2AscInfo, &line); code >= 0) return code;
  return host::RunProgramOf<zub2asc::Zub2Asc>(line);
}
