// Zub2Asc: phase 2 of the transfer (ZUB returns to Asc files).
#include "host/platform.h"
#include "zub2asc/zub2asc.h"

int main(int argc, char** argv) {
  // The program's units stay alive until the process ends: their exit
  // actions run after the body, and they refer to the platform, which
  // RunProgram takes down before it returns, so they are never destroyed.
  static zub2asc::Zub2Asc* program = nullptr;
  return host::RunProgram(argc, argv, [](host::Platform& platform) {
    program = new zub2asc::Zub2Asc(platform);
    program->Run();
  });
}
