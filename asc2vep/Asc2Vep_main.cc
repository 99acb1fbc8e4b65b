// Asc2Vep: phase 3 of the transfer, started by Zub2Asc with the transfer
// parameter as its only argument.
#include "asc2vep/asc2vep.h"
#include "calc/calcunits.h"
#include "host/platform.h"
#include "handover/phaseusage.h"

int main(int argc, char** argv) {
  host::CommandLine line;
  if (int code = host::ReadCommandLine(argc, argv, handover::kAsc2VepInfo, &line); code >= 0) return code;
  return host::RunProgramOf<asc2vep::Asc2Vep>(line, calc::Phase3FormUnits);
}
