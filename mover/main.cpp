#include "host/Host.h"
#include "mover/Mover.h"

namespace {
// The fatal report of a failed allocation, made ahead: making it then could fail too.
constexpr std::string_view kOutOfMemoryReport = "\r\nOut of memory\r\n";
constexpr int kFatalExitCode = 1;
}  // namespace

int main(int argc, char** argv, char** envp) {
  korvan::host::EndOnFailedAllocation(kOutOfMemoryReport, kFatalExitCode);
  korvan::host::Host host(argc, argv, envp);
  return korvan::RunProgram(host, [](korvan::Runtime& run) {
    // The run's failure reports exist: memory running out is a failure of the run.
    korvan::host::RaiseOnFailedAllocation();
    korvan::MoverValues values;
    korvan::RunSequence(run, values);
  });
}
