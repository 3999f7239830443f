#include <cstdio>
#include <vector>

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
  // Asked for the usage or the version, or refused: answered before anything else is
  // touched.
  const korvan::CommandLine line = korvan::ReadCommandLine(argc, argv);
  if (line.request == korvan::CommandLineRequest::kRefused) {
    std::fputs(korvan::RefusalLine(line).c_str(), stderr);
    return korvan::kUsageExitCode;
  }
  if (line.request != korvan::CommandLineRequest::kRun) {
    std::fputs(korvan::RequestAnswer(line.request), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // The configuration name is made of the words after the options.
  std::vector<char*> words(argv, argv + (argc > 0 ? 1 : 0));
  for (int word = line.firstOperand; word < argc; ++word) words.push_back(argv[word]);
  korvan::host::Host host(
      static_cast<int>(words.size()), words.data(), envp,
      line.dryRun ? korvan::host::ScreenUse::kNone : korvan::host::ScreenUse::kDrawn);
  const korvan::RunOptions options{line.dryRun, line.verbose};
  // The values outlive the main line: the end of a failed run still reads them.
  korvan::MoverValues values;
  return korvan::RunProgram(
      host,
      [&values](korvan::Runtime& run) {
        // The run's failure reports exist: memory running out is a failure of the run.
        korvan::host::RaiseOnFailedAllocation();
        korvan::RunSequence(run, values);
      },
      options);
}
