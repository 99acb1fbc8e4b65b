// Zub2Asc: phase 2 of the transfer (ZUB returns to Asc files).
#include <optional>

#include "host/platform.h"
#include "zub2asc/zub2asc.h"

int main(int argc, char** argv) {
  // The program outlives the body: its units' exit actions run after it.
  std::optional<zub2asc::Zub2Asc> program;
  return host::RunProgram(argc, argv, [&](host::Platform& platform) {
    program.emplace(platform);
    program->Run();
  });
}
