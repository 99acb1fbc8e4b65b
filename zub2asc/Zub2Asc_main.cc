// Zub2Asc: phase 2 of the transfer (ZUB returns to Asc files).
#include "host/platform.h"
#include "handover/phaseusage.h"
#include "zub2asc/zub2asc.h"

int main(int argc, char** argv) {
  if (int code = host::AnswerInfoRequest(argc, argv, handover::kZub2AscInfo); code >= 0) return code;
  return host::RunProgramOf<zub2asc::Zub2Asc>(argc, argv);
}
