#include <cstdio>

#include "host/Host.h"
#include "mover/CommandLine.h"
#include "mover/Mover.h"

int main(int argc, char** argv, char** envp) {
  // Asked for the usage or the version: answered before anything else is touched.
  const korvan::CommandLineRequest request = korvan::ReadCommandLineRequest(argc, argv);
  if (request != korvan::CommandLineRequest::kRun) {
    std::fputs(korvan::RequestAnswer(request), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  korvan::host::Host host(argc, argv, envp);
  return korvan::RunProgram(host, [](korvan::Runtime& run) {
    korvan::MoverValues values;
    korvan::RunSequence(run, values);
  });
}
