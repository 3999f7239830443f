#include <cstdio>

#include "host/Host.h"
#include "mover/CommandLine.h"
#include "mover/Mover.h"

namespace {
// The fatal report of a failed allocation, made ahead: making it then could fail too.
constexpr std::string_view kOutOfMemoryReport = "\r\nOut of memory\r\n";
constexpr int kFatalExitCode = 1;
}  // namespace

int main(int argc, char** argv, char** envp) {
  korvan::host::EndOnFailedAllocation(kOutOfMemoryReport, kFatalExitCode);
  // Asked for the usage or the version: answered before anything else is touched.
  const korvan::CommandLineRequest request = korvan::ReadCommandLineRequest(argc, argv);
  if (request != korvan::CommandLineRequest::kRun) {
    std::fputs(korvan::RequestAnswer(request), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  korvan::host::Host host(argc, argv, envp);
  return korvan::RunProgram(host, [](korvan::Runtime& run) {
    // The run's failure reports exist: memory running out is a failure of the run.
    korvan::host::RaiseOnFailedAllocation();
    korvan::MoverValues values;
    korvan::RunSequence(run, values);
  });
}
